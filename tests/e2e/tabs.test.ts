import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { describe, expect, it } from 'vitest';
import {
  App,
  Pointer,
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

/** Opens text files named `names` in the app's home, in that order. */
async function openFiles(target: App, names: string[]): Promise<string[]> {
  const paths = names.map((name) => join(target.home, name));
  for (const path of paths) writeFileSync(path, `${path}\n`);
  await target.secondLaunch(paths);
  await waitForTabs(target, names.length);
  return paths;
}

async function makeDirty(target: App, tabId: string): Promise<void> {
  await target.execute('window.quillary.tabs.setActiveTab(arguments[0]);', tabId);
  await editorText(target, tabId);
  await waitForEditorFocus(target);
  await typeText(await waitFor('the window', () => target.visibleWindow()), '~');
  await waitFor('the dirty mark', async () =>
    (await tabStrip(target)).some((tab) => tab.id === tabId && tab.label.endsWith(' •')),
  );
}

function tabSelector(tabId: string, part = ''): string {
  return `#tabs .tab[data-tab-id="${tabId}"] ${part}`;
}

interface MenuView {
  actions: (string | null)[];
  texts: string[];
  left: number;
  top: number;
}

function contextMenu(target: App): Promise<MenuView | undefined> {
  return target
    .execute<MenuView | null>(
      `
    const menus = document.querySelectorAll('.tab-context-menu');
    if (menus.length !== 1) return menus.length === 0 ? null : { count: menus.length };
    const menu = menus[0];
    const rect = menu.getBoundingClientRect();
    return {
      actions: [...menu.children].map((item) => item.dataset.action ?? null),
      texts: [...menu.querySelectorAll('.context-menu-item')].map((item) => item.textContent),
      left: rect.left,
      top: rect.top,
    };`,
    )
    .then((menu) => menu ?? undefined);
}

async function unsavedQuestion(target: App): Promise<string> {
  return waitFor('the unsaved-changes dialog', () =>
    target
      .execute<string | null>(
        `return document.querySelector('.modal-overlay.show .modal p')?.textContent ?? null;`,
      )
      .then((text) => text ?? undefined),
  );
}

async function answer(target: App, choice: 'save' | 'discard' | 'cancel'): Promise<void> {
  await target.execute(
    'document.querySelector(`.modal-overlay.show button[data-answer="${arguments[0]}"]`).click();',
    choice,
  );
}

describe('tab strip', () => {
  it('offers the context menu entries and runs them', async () => {
    const target = await start();
    const [a, b] = await openFiles(target, ['a.txt', 'b.txt', 'c.txt']);
    await target.activate('menu', 'new_file');
    await waitForTabs(target, 4);
    const pointer = await Pointer.calibrate(target);

    // A document without a path gets no "Show in Explorer".
    await pointer.clickOn(target, tabSelector('tab-4', '.tab-label'), 3);
    const menu = await waitFor('the context menu', () => contextMenu(target));
    // Its top-left corner is where the pointer was.
    const [x, y] = await target.execute<[number, number]>(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
      tabSelector('tab-4', '.tab-label'),
    );
    expect([Math.round(menu.left), Math.round(menu.top)]).toEqual([x, y]);
    expect(menu.actions).toEqual([
      'close',
      'close-others',
      'close-right',
      'close-all',
      null,
      'rename',
      null,
      'copy-path',
    ]);
    expect(menu.texts).toEqual([
      'Close',
      'Close Others',
      'Close Tabs to the Right',
      'Close All',
      'Rename',
      'Copy Path',
    ]);

    // Clicking elsewhere removes the menu; a file's menu has the extra entry.
    await pointer.clickOn(target, '#editor-container');
    await waitFor('the menu to go', async () => (await contextMenu(target)) === undefined);
    await pointer.clickOn(target, tabSelector('tab-2', '.tab-label'), 3);
    const fileMenu = await waitFor('the context menu', () => contextMenu(target));
    expect(fileMenu.actions).toContain('reveal');
    expect(fileMenu.texts).toContain('Show in Explorer');

    // "Show in Explorer" asks the desktop's file manager to show the file.
    const fileManager = await target.startFakeFileManager();
    try {
      await pointer.clickOn(target, '.tab-context-menu [data-action="reveal"]');
      await waitFor('the file manager', () => readFileSync(fileManager.shown, 'utf8') !== '');
      expect(readFileSync(fileManager.shown, 'utf8')).toBe(`${pathToFileURL(b!).href}\n`);
    } finally {
      fileManager.stop();
    }
    await waitFor('the menu to go', async () => (await contextMenu(target)) === undefined);
    await pointer.clickOn(target, tabSelector('tab-2', '.tab-label'), 3);
    await waitFor('the context menu', () => contextMenu(target));

    // Copy Path puts the path on the clipboard, for a real paste.
    await pointer.clickOn(target, '.tab-context-menu [data-action="copy-path"]');
    await waitFor('the menu to go', async () => (await contextMenu(target)) === undefined);
    await pointer.clickOn(target, '#editor-tab-4 .view-lines');
    await waitForEditorFocus(target);
    const window = await waitFor('the window', () => target.visibleWindow());
    await pressKeys(window, 'ctrl+v');
    await waitFor('the pasted path', async () => (await editorText(target)) === b);

    // Close Others asks about each dirty tab in strip order; Cancel keeps
    // that one and the next is still asked about.
    await makeDirty(target, 'tab-1');
    await makeDirty(target, 'tab-3');
    await pointer.clickOn(target, tabSelector('tab-4', '.tab-label'), 3);
    await waitFor('the context menu', () => contextMenu(target));
    await pointer.clickOn(target, '.tab-context-menu [data-action="close-others"]');
    expect(await unsavedQuestion(target)).toBe('Save changes to "a.txt"?');
    await answer(target, 'cancel');
    expect(await unsavedQuestion(target)).toBe('Save changes to "c.txt"?');
    await answer(target, 'discard');
    const left = await waitForTabs(target, 2);
    expect(left.map((tab) => tab.id)).toEqual(['tab-1', 'tab-4']);
    expect(readFileSync(a!, 'utf8')).toBe(`${a}\n`);
  });

  it('renames a tab in place without touching the file', async () => {
    const target = await start();
    const [file] = await openFiles(target, ['draft.md']);
    const pointer = await Pointer.calibrate(target);
    const window = await waitFor('the window', () => target.visibleWindow());
    const input = () =>
      target
        .execute<{ value: string; selected: string } | null>(
          `
        const input = document.querySelector('#tabs .tab-rename-input');
        return input && document.activeElement === input
          ? { value: input.value, selected: input.value.slice(input.selectionStart, input.selectionEnd) }
          : null;`,
        )
        .then((field) => field ?? undefined);

    await pointer.clickOn(target, tabSelector('tab-1', '.tab-label'), 1, 2);
    expect(await waitFor('the rename field', input)).toEqual({
      value: 'draft.md',
      selected: 'draft.md',
    });
    await typeText(window, 'final notes.md');
    await waitFor('the typed name', async () => (await input())?.value === 'final notes.md');
    await pressKeys(window, 'Return');
    await waitFor(
      'the new name',
      async () => (await tabStrip(target))[0]?.label === 'final notes.md',
    );
    expect(await tabStrip(target)).toEqual([expect.objectContaining({ title: file })]);
    expect(readFileSync(file!, 'utf8')).toBe(`${file}\n`);

    // Escape, and a name of blanks, keep the name.
    for (const keys of [
      ['x', 'Escape'],
      ['ctrl+a', 'space', 'space', 'Return'],
    ]) {
      // Clicks closer together than the double-click time would count on as a triple click.
      await sleep(600);
      await pointer.clickOn(target, tabSelector('tab-1', '.tab-label'), 1, 2);
      await waitFor('the rename field', input);
      await pressKeys(window, ...keys);
      await waitFor('the field to go', async () => (await input()) === undefined);
      expect((await tabStrip(target))[0]?.label).toBe('final notes.md');
    }
  });

  it('closes a clean tab on a middle click and asks first for a dirty one', async () => {
    const target = await start();
    await openFiles(target, ['one.txt', 'two.txt', 'three.txt']);
    const pointer = await Pointer.calibrate(target);

    await pointer.clickOn(target, tabSelector('tab-1'), 2);
    expect((await waitForTabs(target, 2)).map((tab) => tab.id)).toEqual(['tab-2', 'tab-3']);

    await makeDirty(target, 'tab-2');
    await pointer.clickOn(target, tabSelector('tab-2'), 2);
    const question = await dialogWindow('^Quillary$');
    await sleep(300);
    expect(await tabStrip(target)).toHaveLength(2);
    await pressKeys(question, 'alt+n');
    await sleep(500);
    expect(await tabStrip(target)).toHaveLength(2);

    await pointer.clickOn(target, tabSelector('tab-2'), 2);
    await pressKeys(await dialogWindow('^Quillary$'), 'alt+y');
    expect((await waitForTabs(target, 1)).map((tab) => tab.id)).toEqual(['tab-3']);
    // The close mark of the remaining clean tab closes it without a question.
    await pointer.clickOn(target, tabSelector('tab-3', '.close'));
    await waitForTabs(target, 0);
  });

  it('lists every tab in the overflow menu and scrolls the strip with the wheel', async () => {
    const target = await start();
    const names = Array.from({ length: 12 }, (_, i) => `file-number-${i + 1}.txt`);
    await openFiles(target, names);
    const pointer = await Pointer.calibrate(target);
    const strip = () =>
      target.execute<{ scrollLeft: number; overflows: boolean }>(`
        const strip = document.getElementById('tabs');
        return { scrollLeft: strip.scrollLeft, overflows: strip.scrollWidth > strip.clientWidth };`);
    expect(await strip()).toMatchObject({ overflows: true });

    await target.execute('document.getElementById("tabs").scrollLeft = 0;');
    await pointer.clickOn(target, tabSelector('tab-2'), 5);
    await waitFor('the strip to scroll', async () => (await strip()).scrollLeft > 0);
    // The rule itself: a vertical turn without Shift scrolls the strip by
    // its delta; with Shift, or a purely sideways turn, the web view's own
    // scrolling applies (what the X server's wheel sends varies).
    const turn = (init: WheelEventInit) =>
      target.execute<[boolean, number]>(
        `const strip = document.getElementById('tabs');
         strip.scrollLeft = 10;
         const event = new WheelEvent('wheel', { ...arguments[0], bubbles: true, cancelable: true });
         strip.dispatchEvent(event);
         return [event.defaultPrevented, strip.scrollLeft];`,
        init,
      );
    expect(await turn({ deltaY: 40 })).toEqual([true, 50]);
    expect(await turn({ deltaY: -5 })).toEqual([true, 5]);
    expect(await turn({ deltaY: 40, shiftKey: true })).toEqual([false, 10]);
    expect(await turn({ deltaX: 40 })).toEqual([false, 10]);

    const overflow = () =>
      target
        .execute<{
          labels: string[];
          right: number;
          top: number;
          expectedTop: number;
          width: number;
        } | null>(
          `
        const menu = document.getElementById('tabs-overflow-menu');
        if (menu.classList.contains('hidden')) return null;
        const rect = menu.getBoundingClientRect();
        const button = document.getElementById('tabs-overflow-btn').getBoundingClientRect();
        return {
          labels: [...menu.children].map((entry) => entry.firstChild.textContent),
          right: rect.right,
          top: rect.top,
          expectedTop: button.bottom + 4,
          width: window.innerWidth,
        };`,
        )
        .then((menu) => menu ?? undefined);
    await pointer.clickOn(target, '#tabs-overflow-btn');
    const menu = await waitFor('the overflow menu', overflow);
    expect(menu.labels).toEqual(names);
    // Opened at the button near the right edge, it is moved to end 4 px inside.
    expect(menu.right).toBe(menu.width - 4);
    expect(menu.top).toBe(menu.expectedTop);

    await pointer.clickOn(target, '#tabs-overflow-menu [data-tab-id="tab-1"]');
    await waitFor('the menu to close', async () => (await overflow()) === undefined);
    expect((await tabStrip(target)).find((tab) => tab.active)?.id).toBe('tab-1');

    await pointer.clickOn(target, '#tabs-overflow-btn');
    await waitFor('the overflow menu', overflow);
    await pointer.clickOn(target, '#tabs-overflow-menu [data-tab-id="tab-5"] span');
    await waitFor('the refilled menu', async () => (await overflow())?.labels.length === 11);
    expect((await overflow())?.labels).not.toContain('file-number-5.txt');
    await waitForTabs(target, 11);
  });
});
