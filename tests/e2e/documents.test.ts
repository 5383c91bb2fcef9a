import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import {
  App,
  answerFileChooser,
  dialogWindow,
  editorText,
  pressKeys,
  sleep,
  tabStrip,
  typeText,
  waitFor,
  waitForEditorFocus,
  waitForTabs,
  watchedAppPerTest,
} from './harness';

const start = watchedAppPerTest();

async function mainWindow(target: App): Promise<string> {
  return waitFor('the window', () => target.visibleWindow());
}

/** Types at the cursor of the active tab's editor, for real, and waits until it arrived. */
async function typeInEditor(target: App, text: string): Promise<void> {
  await waitForEditorFocus(target);
  const tabId = await target.execute<string>('return window.quillary.tabs.getActiveTab().id;');
  await typeText(await mainWindow(target), text);
  await waitFor('the typed text', async () => (await editorText(target, tabId)).includes(text));
}

function unsavedDialog(target: App): Promise<string | null> {
  return target.execute<string | null>(`
    const overlay = document.querySelector('.modal-overlay.show');
    return overlay ? overlay.querySelector('.modal p').textContent : null;`);
}

async function waitForUnsavedDialog(target: App): Promise<string> {
  return waitFor('the unsaved-changes dialog', () =>
    unsavedDialog(target).then((text) => text ?? undefined),
  );
}

async function answerUnsaved(target: App, answer: 'save' | 'discard' | 'cancel'): Promise<void> {
  await waitForUnsavedDialog(target);
  await target.execute(
    'document.querySelector(`.modal-overlay.show button[data-answer="${arguments[0]}"]`).click();',
    answer,
  );
}

async function dirtyMarks(target: App): Promise<string[]> {
  return (await tabStrip(target)).map((tab) => tab.label);
}

describe('documents', () => {
  it('opens files handed over by a second launch and from the open dialog', async () => {
    const target = await start();
    const docs = join(target.home, 'docs');
    mkdirSync(docs);
    const rust = join(docs, 'main.RS');
    const notes = join(docs, 'notes.md');
    writeFileSync(rust, 'fn main() {}\n');
    writeFileSync(notes, '# Notes\r\nline two\r\n');

    const shown = () =>
      target.execute<string[]>(
        'return ["welcome", "editor-container"].map((id) => getComputedStyle(document.getElementById(id)).display);',
      );
    expect(await shown()).toEqual(['flex', 'none']);
    await target.execute('document.getElementById("welcome-open-file").click();');
    await answerFileChooser('^Open File$', notes);
    expect(await waitForTabs(target, 1)).toEqual([
      expect.objectContaining({ label: 'notes.md', title: notes, active: true }),
    ]);
    expect(await editorText(target)).toBe('# Notes\r\nline two\r\n');
    expect(await shown()).toEqual(['none', 'block']);

    await target.secondLaunch([rust]);
    const tabs = await waitForTabs(target, 2);
    expect(tabs.map((tab) => [tab.label, tab.active])).toEqual([
      ['notes.md', false],
      ['main.RS', true],
    ]);
    expect(await editorText(target)).toBe('fn main() {}\n');
    expect(
      await target.execute(
        'return window.quillary.tabs.getActiveTab().editor.getModel().getLanguageId()',
      ),
    ).toBe('rust');

    // A cancelled open dialog changes nothing.
    await target.activate('menu', 'open_file');
    await pressKeys(await dialogWindow('^Open File$'), 'Escape');
    await sleep(300);
    expect(await tabStrip(target)).toHaveLength(2);

    // Opening an open file again only activates its tab.
    writeFileSync(rust, 'changed on disk\n');
    await target.secondLaunch([rust]);
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    await target.secondLaunch([rust]);
    await waitFor('main.RS to be active', async () => (await tabStrip(target))[1]?.active);
    expect(await tabStrip(target)).toHaveLength(2);
    expect(await editorText(target)).toBe('fn main() {}\n');
  });

  it('marks a typed-in tab dirty and saves exactly its text to disk', async () => {
    const target = await start();
    const file = join(target.home, 'todo.txt');
    writeFileSync(file, 'milk\r\neggs\r\n');
    await target.secondLaunch([file]);
    await waitForTabs(target, 1);
    await editorText(target);
    await typeInEditor(target, 'bread ');
    await waitFor('the dirty mark', async () => (await dirtyMarks(target))[0] === 'todo.txt •');
    expect(await tabStrip(target)).toEqual([
      expect.objectContaining({ label: 'todo.txt •', title: file }),
    ]);

    await target.activate('menu', 'save');
    await waitFor('the file to be written', () => readFileSync(file, 'utf8').startsWith('bread'));
    expect(readFileSync(file, 'utf8')).toBe('bread milk\r\neggs\r\n');
    await waitFor('the tab to be clean', async () => (await dirtyMarks(target))[0] === 'todo.txt');

    // Editing back to the saved text makes the tab clean again.
    await typeInEditor(target, 'x');
    await waitFor('dirty again', async () => (await dirtyMarks(target))[0] === 'todo.txt •');
    await pressKeys(await mainWindow(target), 'BackSpace');
    await waitFor('clean again', async () => (await dirtyMarks(target))[0] === 'todo.txt');
  });

  it('saves a new document with ".txt" appended, while Save As keeps the name as typed', async () => {
    const target = await start();
    const dir = join(target.home, 'out');
    mkdirSync(dir);

    await target.activate('menu', 'new_file');
    const [created] = await waitForTabs(target, 1);
    expect(created?.label).toMatch(/^Untitled-\d+\.txt$/);
    expect(created?.title).toBe(created?.label);
    await typeInEditor(target, 'first draft');

    // Cancelling the dialog leaves the tab as it was.
    await target.activate('menu', 'save');
    await pressKeys(await dialogWindow('^Save File$'), 'Escape');
    await sleep(300);
    expect(await tabStrip(target)).toEqual([
      expect.objectContaining({ label: `${created!.label} •`, title: created!.label }),
    ]);

    await target.activate('menu', 'save');
    await answerSaveDialog(join(dir, 'notes'));
    await waitFor('notes.txt', () => existsSync(join(dir, 'notes.txt')));
    expect(readFileSync(join(dir, 'notes.txt'), 'utf8')).toBe('first draft');
    await waitFor('the saved tab', async () => (await tabStrip(target))[0]?.label === 'notes.txt');
    expect((await tabStrip(target))[0]?.title).toBe(join(dir, 'notes.txt'));

    await target.activate('menu', 'save_as');
    await answerSaveDialog(join(dir, 'copy'));
    await waitFor('copy', () => existsSync(join(dir, 'copy')));
    expect(readFileSync(join(dir, 'copy'), 'utf8')).toBe('first draft');
    expect(existsSync(join(dir, 'copy.txt'))).toBe(false);
    await waitFor('the renamed tab', async () => (await tabStrip(target))[0]?.label === 'copy');
    expect((await tabStrip(target))[0]?.title).toBe(join(dir, 'copy'));
    // A new document keeps the language it started with.
    expect(
      await target.execute(
        'return window.quillary.tabs.getActiveTab().editor.getModel().getLanguageId()',
      ),
    ).toBe('plaintext');
  });

  it('asks before closing a dirty tab and does what each answer says', async () => {
    const target = await start();
    const files = ['a.txt', 'b.txt', 'c.txt'].map((name) => join(target.home, name));
    for (const file of files) writeFileSync(file, `${file}\n`);
    await target.secondLaunch(files);
    await waitForTabs(target, 3);
    // Make every tab dirty; the last one opened is active.
    for (const id of ['tab-3', 'tab-2', 'tab-1']) {
      await target.execute('window.quillary.tabs.setActiveTab(arguments[0]);', id);
      await editorText(target, id);
      await typeInEditor(target, '+');
    }
    await waitFor('three dirty tabs', async () =>
      (await dirtyMarks(target)).every((label) => label.endsWith(' •')),
    );

    // Cancel, Escape and a click beside the dialog all keep the tab.
    await target.activate('menu', 'close_tab');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes to "a.txt"?');
    await answerUnsaved(target, 'cancel');
    await target.activate('menu', 'close_tab');
    await waitForUnsavedDialog(target);
    await pressKeys(await mainWindow(target), 'Escape');
    await waitFor('the dialog to close', async () => (await unsavedDialog(target)) === null);
    await target.activate('menu', 'close_tab');
    await waitForUnsavedDialog(target);
    await clickBesideDialog(await mainWindow(target));
    await waitFor('the dialog to close', async () => (await unsavedDialog(target)) === null);
    expect(await tabStrip(target)).toHaveLength(3);

    // A second question takes the dialog; the first is answered Cancel.
    await target.execute('window.requestCloseTab("tab-1"); window.requestCloseTab("tab-2");');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes to "b.txt"?');
    await answerUnsaved(target, 'discard');
    await waitForTabs(target, 2);
    expect((await tabStrip(target)).map((tab) => tab.id)).toEqual(['tab-1', 'tab-3']);
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');

    // Save on an inactive tab saves that tab first, then closes it.
    expect((await tabStrip(target)).map((tab) => tab.active)).toEqual([true, false]);
    await target.execute('window.requestCloseTab("tab-3");');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes to "c.txt"?');
    await answerUnsaved(target, 'save');
    await waitForTabs(target, 1);
    expect(readFileSync(files[2]!, 'utf8')).toBe(`+${files[2]}\n`);
    expect(await tabStrip(target)).toEqual([expect.objectContaining({ label: 'a.txt •' })]);

    // Don't Save closes without writing.
    await target.activate('menu', 'close_tab');
    await answerUnsaved(target, 'discard');
    await waitForTabs(target, 0);
    expect(readFileSync(files[0]!, 'utf8')).toBe(`${files[0]}\n`);
    expect(readFileSync(files[1]!, 'utf8')).toBe(`${files[1]}\n`);
  });

  it('closes all tabs one question at a time, the dialog keeping the keyboard', async () => {
    const target = await start();
    const files = ['a.txt', 'b.txt', 'c.txt'].map((name) => join(target.home, name));
    for (const file of files) writeFileSync(file, 'text\n');
    await target.secondLaunch(files);
    await waitForTabs(target, 3);
    for (const id of ['tab-1', 'tab-2']) {
      await target.execute('window.quillary.tabs.setActiveTab(arguments[0]);', id);
      await editorText(target, id);
      await typeInEditor(target, '+');
    }

    await target.execute('void window.requestCloseAll();');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes to "a.txt"?');
    await answerUnsaved(target, 'discard');
    // The next question comes while the editor area redraws behind it.
    await waitFor('the next question', async () =>
      (await unsavedDialog(target))?.includes('b.txt'),
    );
    await sleep(300);
    expect(
      await target.execute<boolean>('return !!document.activeElement?.closest(".modal");'),
    ).toBe(true);
    await typeText(await mainWindow(target), 'z');
    await answerUnsaved(target, 'cancel');
    // Cancel keeps that tab; the clean one after it still closes.
    await waitForTabs(target, 1);
    expect(await dirtyMarks(target)).toEqual(['b.txt •']);
    expect(await editorText(target, 'tab-2')).toBe('+text\n');
    expect(files.map((file) => readFileSync(file, 'utf8'))).toEqual(['text\n', 'text\n', 'text\n']);
  });

  it('quits at once when nothing is unsaved', async () => {
    const target = await start();
    const file = join(target.home, 'clean.txt');
    writeFileSync(file, 'clean');
    await target.secondLaunch([file]);
    await waitForTabs(target, 1);
    await target.activate('menu', 'quit_app');
    expect(await waitFor('the exit status', () => target.exitStatus())).toBe(0);
  });

  it('asks before quitting with unsaved tabs: Cancel stays, Save writes all and quits', async () => {
    const target = await start();
    const files = ['one.txt', 'two.txt'].map((name) => join(target.home, name));
    for (const file of files) writeFileSync(file, 'text');
    await target.secondLaunch(files);
    await waitForTabs(target, 2);
    for (const id of ['tab-1', 'tab-2']) {
      await target.execute('window.quillary.tabs.setActiveTab(arguments[0]);', id);
      await editorText(target, id);
      await typeInEditor(target, `${id} `);
    }
    await target.activate('menu', 'new_file');
    await waitForTabs(target, 3);
    await typeInEditor(target, 'scratch');

    await target.activate('menu', 'quit_app');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes in 3 tabs before closing?');
    await answerUnsaved(target, 'cancel');
    await sleep(500);
    expect(target.exitStatus()).toBeUndefined();

    // The new document comes last: its cancelled save dialog stops the quit
    // after the two files are written.
    await target.activate('menu', 'quit_app');
    await answerUnsaved(target, 'save');
    await pressKeys(await dialogWindow('^Save File$'), 'Escape');
    await waitFor('both files to be saved', () =>
      files.every((file, i) => readFileSync(file, 'utf8') === `tab-${i + 1} text`),
    );
    await sleep(500);
    expect(target.exitStatus()).toBeUndefined();
    expect(await dirtyMarks(target)).toEqual(['one.txt', 'two.txt', expect.stringMatching(/•$/)]);

    await target.execute('window.requestCloseTab("tab-3");');
    await answerUnsaved(target, 'discard');
    await waitForTabs(target, 2);
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    await typeInEditor(target, 'more ');
    await target.activate('menu', 'quit_app');
    expect(await waitForUnsavedDialog(target)).toBe('Save changes in 1 tabs before closing?');
    await answerUnsaved(target, 'save');
    expect(await waitFor('the exit status', () => target.exitStatus())).toBe(0);
    expect(readFileSync(files[0]!, 'utf8')).toBe('tab-1 more text');
  });

  it('shows an image tab in the image viewer and keeps the text tab as it was', async () => {
    const target = await start();
    const image = join(target.home, 'picture.png');
    writeFileSync(image, PNG_4x3);
    const text = join(target.home, 'story.md');
    writeFileSync(text, 'once upon\n');
    await target.secondLaunch([text]);
    await waitForTabs(target, 1);
    await editorText(target);
    await typeInEditor(target, 'Hello, ');

    await target.secondLaunch([image]);
    await waitForTabs(target, 2);
    const viewer = await waitFor('the image', () =>
      target.execute<{ width: number; alt: string; src: string; editors: number } | null>(`
        const img = document.querySelector('#editor-container .image-viewer img');
        if (!img || !img.complete || img.naturalWidth === 0) return null;
        return {
          width: img.naturalWidth,
          alt: img.alt,
          src: img.src,
          editors: document.querySelectorAll('#editor-container .monaco-editor').length,
        };`),
    );
    expect(viewer).toEqual({
      width: 4,
      alt: 'picture.png',
      src: `quillary-file://localhost${image}`,
      editors: 0,
    });
    // An image tab cannot be saved.
    await target.activate('menu', 'save_as');
    await sleep(500);
    await expect(dialogWindow('^Save File$', 1000)).rejects.toThrow();

    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    expect(await editorText(target)).toBe('Hello, once upon\n');
    expect(
      await target.execute(`
        const editor = window.quillary.tabs.getActiveTab().editor;
        const { lineNumber, column } = editor.getPosition();
        return [lineNumber, column, document.querySelector('#editor-container .image-viewer')?.style.display];`),
    ).toEqual([1, 8, 'none']);
    await waitForEditorFocus(target);
    await pressKeys(await mainWindow(target), 'ctrl+z');
    // The undo history survived: the last typed word piece goes first.
    await waitFor('the undo', async () => (await editorText(target)) === 'Hello,once upon\n');

    // A text tab that comes and goes in front of the picture leaves it showing.
    await target.execute('window.quillary.tabs.setActiveTab("tab-2");');
    await target.activate('menu', 'new_file');
    await waitForTabs(target, 3);
    await editorText(target, 'tab-3');
    await target.execute('void window.requestCloseTab("tab-3");');
    await waitForTabs(target, 2);
    await waitFor('the picture again', () =>
      target.execute<boolean>(`
        const tabs = window.quillary.tabs.getState();
        const img = document.querySelector('#editor-container .image-viewer img');
        return tabs.activeTabId === 'tab-2' && !!img && img.offsetWidth > 0;`),
    );
  });
});

// A 4x3 PNG.
const PNG_4x3 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGP4z8AARww4OQD1MQv1NXv7ggAAAABJRU5ErkJggg==',
  'base64',
);

/** Types a full path into the GTK save dialog's name field. */
async function answerSaveDialog(path: string): Promise<void> {
  const dialog = await dialogWindow('^Save File$');
  await pressKeys(dialog, 'ctrl+a');
  await typeText(dialog, path);
  await pressKeys(dialog, 'Return');
}

async function clickBesideDialog(windowId: string): Promise<void> {
  await promisify(execFile)('xdotool', [
    'mousemove',
    '--window',
    windowId,
    '600',
    '700',
    'click',
    '1',
  ]);
}
