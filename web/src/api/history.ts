// The native Edit menu's Undo and Redo ask the page first: an editor keeps a
// history of its own that the web view's editing commands cannot reach.

export type HistoryCommand = 'undo' | 'redo';

/** Runs the command and says whether it was handled. */
export type HistoryHandler = (command: HistoryCommand) => boolean;

let current: HistoryHandler | null = null;

/** Installs the page's handler; the returned function removes it again. */
export function handleHistoryCommands(handler: HistoryHandler): () => void {
  current = handler;
  return () => {
    if (current === handler) current = null;
  };
}

function run(command: unknown): boolean {
  if ((command !== 'undo' && command !== 'redo') || !current) return false;
  try {
    return current(command);
  } catch (error) {
    console.error(`The page's ${command} failed:`, error);
    return false;
  }
}

Object.defineProperty(globalThis, '__quillaryHistory', {
  value: run,
  enumerable: false,
  writable: false,
});
