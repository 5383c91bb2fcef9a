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
  // Installed by the api layer; the native Edit menu's Undo and Redo call it.
  var __quillaryHistory: ((command: string) => boolean) | undefined;

  interface Window {
    readonly quillaryApi: typeof api;
    // Hooks through which components reach the application controller.
    createNewFile?: () => Promise<void>;
    openFile?: () => Promise<void>;
    saveActiveFile?: () => Promise<void>;
    showFind?: () => void;
    requestCloseTab?: (tabId: string) => Promise<void>;
    requestCloseAll?: () => Promise<void>;
    requestCloseOthers?: (tabId: string) => Promise<void>;
    requestCloseRight?: (tabId: string) => Promise<void>;
  }
}
