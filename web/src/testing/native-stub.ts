import { vi } from 'vitest';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Respond = (call: Call) => unknown;

const okNull: Respond = () => JSON.stringify({ ok: true, value: null });

/**
 * Stands in for the native message handler. Each call is recorded; the reply
 * is whatever `respond` returns (a JSON string for a well-behaved native side).
 * Undo with vi.unstubAllGlobals().
 */
export function stubNative(respond: Respond = okNull): Call[] {
  const calls: Call[] = [];
  vi.stubGlobal('webkit', {
    messageHandlers: {
      quillary: {
        postMessage(message: string): Promise<unknown> {
          const call = JSON.parse(message) as Call;
          calls.push(call);
          return Promise.resolve().then(() => respond(call));
        },
      },
    },
  });
  return calls;
}
