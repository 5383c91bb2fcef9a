import { afterEach, describe, expect, it, vi } from 'vitest';
import { handleHistoryCommands } from './history';

const run = (command: unknown) => globalThis.__quillaryHistory?.(command as string);

describe('history commands from the native menu', () => {
  let remove: (() => void) | undefined;
  afterEach(() => remove?.());

  it('reaches the installed handler and reports its answer', () => {
    expect(run('undo')).toBe(false);
    const handler = vi.fn((command: string) => command === 'undo');
    remove = handleHistoryCommands(handler);
    expect([run('undo'), run('redo'), run('selectAll'), run(42)]).toEqual([
      true,
      false,
      false,
      false,
    ]);
    expect(handler.mock.calls).toEqual([['undo'], ['redo']]);
    remove();
    expect(run('undo')).toBe(false);
  });

  it('answers false when the handler throws, so the web view takes over', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    remove = handleHistoryCommands(() => {
      throw new Error('boom');
    });
    expect(run('redo')).toBe(false);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});
