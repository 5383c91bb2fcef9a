import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { App, closeWindow, dialogWindow, waitFor } from './harness';

const execFileAsync = promisify(execFile);

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function keys(windowId: string, ...sequence: string[]): Promise<void> {
  await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
  for (const key of sequence) {
    await execFileAsync('xdotool', ['key', '--clearmodifiers', key]);
  }
}

/** Starts a page call that waits on a dialog; its answer lands in window.__answer. */
async function startCall(target: App, body: string): Promise<void> {
  await target.execute(
    `window.__answer = undefined;
     (async () => { ${body} })().then((v) => (window.__answer = { value: v }),
                                       (e) => (window.__answer = { error: String(e) }));
     return null;`,
  );
}

async function answer<T>(target: App): Promise<T> {
  const result = await waitFor('the dialog answer', () =>
    target.execute<{ value: T } | null>('return window.__answer ?? null;').then((r) => r ?? false),
  );
  return result.value;
}

describe('native dialogs', () => {
  it('answers confirm() with a Promise: Yes gives true, closing gives false', async () => {
    app = await App.start();
    await startCall(app, 'return await window.confirm("Restore the drafts?");');
    await keys(await dialogWindow('^Quillary$'), 'alt+y');
    expect(await answer<boolean>(app)).toBe(true);

    await startCall(app, 'return await window.confirm("Restore the drafts?");');
    await closeWindow(await dialogWindow('^Quillary$'));
    expect(await answer<boolean>(app)).toBe(false);
  });

  it('shows alert() as a native message that does not block the page', async () => {
    app = await App.start();
    expect(await app.execute<string>('window.alert("Saved."); return "page still runs";')).toBe(
      'page still runs',
    );
    const dialog = await dialogWindow('^Quillary$');
    await keys(dialog, 'Return');
    await waitFor('the message to close', async () => {
      const { stdout } = await execFileAsync('xdotool', [
        'search',
        '--onlyvisible',
        '--name',
        '^Quillary$',
      ]).catch(() => ({ stdout: '' }));
      return stdout.trim() === '';
    });
  });

  it('opens the save dialog on the default path and returns the chosen path', async () => {
    app = await App.start();
    const dir = join(app.home, 'notes');
    mkdirSync(dir);
    await startCall(
      app,
      `return await window.quillaryApi.saveDialog({ defaultPath: ${JSON.stringify(join(dir, 'todo.md'))} });`,
    );
    await keys(await dialogWindow('^Save File$'), 'Return');
    expect(await answer<string | null>(app)).toBe(join(dir, 'todo.md'));
  });

  it('returns the file typed into the open dialog, and null when cancelled', async () => {
    app = await App.start();
    const file = join(app.home, 'readme.txt');
    writeFileSync(file, 'hello');
    await startCall(app, 'return await window.quillaryApi.openDialog({});');
    const dialog = await dialogWindow('^Open File$');
    await keys(dialog, 'ctrl+l');
    await execFileAsync('xdotool', ['type', '--delay', '20', file]);
    await keys(dialog, 'Return');
    expect(await answer<string | null>(app)).toBe(file);

    await startCall(app, 'return await window.quillaryApi.openDialog({ directory: true });');
    await keys(await dialogWindow('^Open Folder$'), 'Escape');
    expect(await answer<string | null>(app)).toBeNull();
  });
});
