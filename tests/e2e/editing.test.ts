import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  App,
  Pointer,
  editorText,
  pressKeys,
  sleep,
  typeText,
  waitFor,
  waitForEditorFocus,
  waitForTabs,
  watchedAppPerTest,
} from './harness';

const start = watchedAppPerTest();

async function open(target: App, files: Record<string, string>): Promise<string[]> {
  const paths = Object.entries(files).map(([name, text]) => {
    const path = join(target.home, name);
    writeFileSync(path, text);
    return path;
  });
  await target.secondLaunch(paths);
  await waitForTabs(target, paths.length);
  return paths;
}

/** Sets the active editor's selections: [startLine, startColumn, endLine, endColumn] each. */
async function select(target: App, ...ranges: [number, number, number, number][]): Promise<void> {
  await target.execute(
    `const editor = window.quillary.tabs.getActiveTab().editor;
     editor.setSelections(arguments[0].map(([a, b, c, d]) => ({
       selectionStartLineNumber: a, selectionStartColumn: b, positionLineNumber: c, positionColumn: d,
     })));`,
    ranges,
  );
}

function cursors(target: App): Promise<[number, number][]> {
  return target.execute<[number, number][]>(
    `return window.quillary.tabs.getActiveTab().editor.getSelections()
       .map((s) => [s.positionLineNumber, s.positionColumn]);`,
  );
}

describe('editing', () => {
  it('duplicates selections in the focused editor as one undo step', async () => {
    const target = await start();
    await open(target, {
      'first.txt': 'alpha\nbeta\n    foo bar\n',
      'second.txt': 'ab cd\n',
    });
    const window = await waitFor('the window', () => target.visibleWindow());
    // Both tabs have editors; the first one is shown and focused again, so a
    // binding that acted on the editor created last would show here.
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    await editorText(target, 'tab-2');
    await waitForEditorFocus(target);

    await select(target, [3, 5, 3, 8]);
    await pressKeys(window, 'ctrl+shift+d');
    await waitFor('the copy', async () => (await editorText(target)).includes('foofoo'));
    expect(await editorText(target)).toBe('alpha\nbeta\n    foofoo bar\n');
    expect(await cursors(target)).toEqual([[3, 11]]);
    expect(await editorText(target, 'tab-2')).toBe('ab cd\n');
    await pressKeys(window, 'ctrl+z');
    await waitFor(
      'the undo',
      async () => (await editorText(target)) === 'alpha\nbeta\n    foo bar\n',
    );

    // Several selections, and a selection over a line break.
    await target.execute('window.quillary.tabs.setActiveTab("tab-2");');
    await waitForEditorFocus(target);
    await select(target, [1, 1, 1, 3], [1, 4, 1, 6]);
    await pressKeys(window, 'ctrl+shift+d');
    await waitFor('the copies', async () => (await editorText(target)) === 'abab cdcd\n');
    expect((await cursors(target)).sort()).toEqual([
      [1, 10],
      [1, 5],
    ]);
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    await waitForEditorFocus(target);
    await select(target, [1, 3, 2, 3]);
    await pressKeys(window, 'ctrl+shift+d');
    await waitFor(
      'the copy',
      async () => (await editorText(target)) !== 'alpha\nbeta\n    foo bar\n',
    );
    expect(await editorText(target)).toBe('alpha\nbepha\nbeta\n    foo bar\n');
    expect(await cursors(target)).toEqual([[3, 3]]);

    // Only empty selections: nothing changes and no undo step is added.
    await select(target, [1, 2, 1, 2]);
    await pressKeys(window, 'ctrl+shift+d', 'ctrl+z');
    await waitFor(
      'the undo',
      async () => (await editorText(target)) === 'alpha\nbeta\n    foo bar\n',
    );
  });

  it('runs editor keys from outside the editor and never reloads the page', async () => {
    const target = await start();
    await open(target, { 'list.txt': 'one\ntwo\nthree\n' });
    const window = await waitFor('the window', () => target.visibleWindow());
    await editorText(target);
    await waitForEditorFocus(target);
    await target.execute(`
      const editor = window.quillary.tabs.getActiveTab().editor;
      editor.setPosition({ lineNumber: 2, column: 2 });
      document.activeElement.blur();
      window.__marker = 'still here';`);
    expect(await target.execute('return document.activeElement === document.body;')).toBe(true);
    await pressKeys(window, 'ctrl+shift+k');
    await waitFor('the line to go', async () => (await editorText(target)) === 'one\nthree\n');

    // Outside and inside an editor alike.
    await pressKeys(window, 'F5', 'ctrl+r', 'ctrl+shift+r');
    await target.execute('window.quillary.tabs.getActiveTab().editor.focus();');
    await pressKeys(window, 'F5', 'ctrl+r', 'ctrl+shift+r');
    // The editor's own find keys leave its find widget closed.
    await pressKeys(window, 'F3', 'shift+F3', 'ctrl+F3');
    await sleep(1000);
    expect(await target.execute('return window.__marker;')).toBe('still here');
    expect(
      await target.execute(
        'return !!document.querySelector(".monaco-editor .find-widget.visible");',
      ),
    ).toBe(false);
  });

  it("runs the Edit menu's Undo, Redo, Cut, Copy and Paste in the focused editor", async () => {
    const target = await start();
    await open(target, { 'notes.txt': 'one\n' });
    const window = await waitFor('the window', () => target.visibleWindow());
    await editorText(target);
    await waitForEditorFocus(target);
    await target.execute(
      'window.quillary.tabs.getActiveTab().editor.setPosition({ lineNumber: 1, column: 4 });',
    );
    await typeText(window, ' two');
    await waitFor('the typing', async () => (await editorText(target)) === 'one two\n');

    await target.activate('edit', 'undo');
    await waitFor('the undo', async () => (await editorText(target)) === 'one\n');
    await target.activate('edit', 'redo');
    await waitFor('the redo', async () => (await editorText(target)) === 'one two\n');

    await select(target, [1, 5, 1, 8]);
    await target.activate('edit', 'cut');
    await waitFor('the cut', async () => (await editorText(target)) === 'one \n');
    await target.activate('edit', 'paste');
    await waitFor('the paste', async () => (await editorText(target)) === 'one two\n');
    await select(target, [1, 1, 1, 4]);
    await target.activate('edit', 'copy');
    await select(target, [1, 8, 1, 8]);
    await target.activate('edit', 'paste');
    await waitFor('the copy', async () => (await editorText(target)) === 'one twoone\n');
    // An edit the editor made itself, not through typing, is undone as well.
    await select(target, [1, 1, 1, 4]);
    await pressKeys(window, 'ctrl+shift+d');
    await waitFor('the copy', async () => (await editorText(target)) === 'oneone twoone\n');
    await target.activate('edit', 'undo');
    await waitFor('its undo', async () => (await editorText(target)) === 'one twoone\n');
    await select(target, [1, 11, 1, 11]);
    // The typed keys still reach the editor after a menu choice.
    await typeText(window, '!');
    await waitFor('more typing', async () => (await editorText(target)) === 'one twoone!\n');
  });

  it('keeps the web view menu away outside editors', async () => {
    const target = await start();
    const prevented = (selector: string) =>
      target.execute<boolean>(
        `const el = document.querySelector(arguments[0]);
         const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
         return !el.dispatchEvent(event);`,
        selector,
      );
    expect(await prevented('.welcome-card')).toBe(true);
    expect(await prevented('#tabs')).toBe(true);
    await open(target, { 'a.txt': 'text\n' });
    await editorText(target);
    // Inside an editor the page leaves the event to Monaco's own menu.
    const pointer = await Pointer.calibrate(target);
    await pointer.clickOn(target, '#editor-container .view-lines', 3);
    await waitFor('the editor menu', () =>
      target.execute<boolean>(
        'return !!document.querySelector(".shadow-root-host")?.shadowRoot?.querySelector(".monaco-menu");',
      ),
    );
    await pressKeys(await waitFor('the window', () => target.visibleWindow()), 'Escape');
  });

  it('runs the language services in workers from the page assets', async () => {
    const target = await start();
    await open(target, {
      'broken.json': '{ "a": 1,, }\n',
      'code.ts': 'const x: number = "text";\n',
    });
    // Validation runs in the JSON and TypeScript workers and comes back as
    // error squiggles in the editor.
    await waitFor(
      'the TypeScript diagnostics',
      () =>
        target.execute<boolean>(
          'return !!document.querySelector("#editor-tab-2 .squiggly-error");',
        ),
      20000,
    );
    await target.execute('window.quillary.tabs.setActiveTab("tab-1");');
    await waitFor(
      'the JSON diagnostics',
      () =>
        target.execute<boolean>(
          'return !!document.querySelector("#editor-tab-1 .squiggly-error");',
        ),
      20000,
    );
  });
});
