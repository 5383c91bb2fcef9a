import type * as api from './api';

declare global {
  // Present only when the page runs inside the application.
  var webkit:
    | {
        messageHandlers?: {
          quillary?: { postMessage(message: string): Promise<unknown> };
        };
      }
    | undefined;

  // Installed by the api layer; the native side calls it to deliver events.
  var __quillaryReceive: ((batch: string) => void) | undefined;

  interface Window {
    readonly quillaryApi: typeof api;
  }
}
