import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import { App, closeWindow, sleep, waitFor } from './harness';

const execFileAsync = promisify(execFile);

const ENGLISH_MENU = `[File]
  new_file New File <Primary>n
  open_file Open File... <Primary>o
  open_folder Open Folder...
  ---
  save Save <Primary>s
  save_as Save As… <Primary><Shift>s
  ---
  close_tab Close Tab <Primary>w
  ---
  quit_app Quit Quillary <Primary>q
[Edit]
  (undo) Undo <Primary>z
  (redo) Redo <Primary><Shift>z
  ---
  (cut) Cut <Primary>x
  (copy) Copy <Primary>c
  (paste) Paste <Primary>v
  ---
  find Find <Primary>f
  replace Replace <Primary>h
  ---
  select_all_occurrences Select All Occurrences <Primary><Shift>l
[View]
  [Theme]
    theme_dark Dark
    theme_light Light
    ---
    theme_load_custom Load Custom…
[AI]
  ai_settings Reasoning Settings
  ai_manage_templates Manage Templates
[Settings]
  [Language]
    language_en English
    language_uk Українська
    language_es Español
    language_fr Français
    language_ja 日本語
    language_de Deutsch
  ---
  reset_settings Reset All Settings
[Window]
  show_window Show Window
`;

const GERMAN: Record<string, string> = {
  'menu.file': 'Datei',
  'menu.edit': 'Bearbeiten',
  'menu.view': 'Ansicht',
  'menu.theme': 'Design',
  'menu.ai': 'KI',
  'menu.settings': 'Einstellungen',
  'menu.language': 'Sprache',
  'menu.window': 'Fenster',
  'menu.item.newFile': 'Neue Datei',
  'menu.item.openFile': 'Datei öffnen...',
  'menu.item.openFolder': 'Ordner öffnen...',
  'menu.item.save': 'Speichern',
  'menu.item.saveAs': 'Speichern unter…',
  'menu.item.closeTab': 'Tab schließen',
  'menu.item.quit': 'Quillary beenden',
  'menu.item.undo': 'Rückgängig',
  'menu.item.redo': 'Wiederholen',
  'menu.item.cut': 'Ausschneiden',
  'menu.item.copy': 'Kopieren',
  'menu.item.paste': 'Einfügen',
  'menu.item.find': 'Suchen',
  'menu.item.replace': 'Ersetzen',
  'menu.item.selectAllOccurrences': 'Alle Vorkommen auswählen',
  'menu.item.theme.dark': 'Dunkel',
  'menu.item.theme.light': 'Hell',
  'menu.item.theme.loadCustom': 'Eigenes laden',
  'menu.item.lang.en': 'English',
  'menu.item.lang.uk': 'Українська',
  'menu.item.lang.es': 'Español',
  'menu.item.lang.fr': 'Français',
  'menu.item.lang.ja': '日本語',
  'menu.item.lang.de': 'Deutsch',
  'menu.item.resetSettings': 'Alle Einstellungen zurücksetzen',
  'menu.item.window.show': 'Fenster anzeigen',
  'menu.ai.reasoning': 'Denkeinstellungen',
  'menu.ai.manageTemplates': 'Vorlagen verwalten',
};

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('native menu bar', () => {
  it('exports the English menu after start, labelled by the page', async () => {
    app = await App.start();
    // The built-in labels show until the page's own texts arrive.
    await waitFor('the page labels', async () => (await app!.menuOutline()) === ENGLISH_MENU);
  });

  it('reports chosen items to the page; Show Window only shows the window', async () => {
    app = await App.start();
    await app.recordEvents('menu-event');
    // Choices that do nothing visible with no tab open (Quit and Reset act at once).
    for (const id of ['save', 'close_tab', 'language_ja', 'replace']) {
      await app.activate('menu', id);
    }
    await waitFor(
      'four menu events',
      async () => (await app!.recordedEvents('menu-event')).length === 4,
    );
    expect(await app.recordedEvents('menu-event')).toEqual([
      'save',
      'close_tab',
      'language_ja',
      'replace',
    ]);
    expect(app.exitStatus()).toBeUndefined();

    // Hidden, the window comes back for Show Window, which the page never hears of.
    await closeWindow(await waitFor('the window', () => app!.visibleWindow()));
    await waitFor('the window to hide', async () => (await app!.visibleWindow()) === undefined);
    await app.activate('menu', 'show_window');
    await waitFor('the window to show', () => app!.visibleWindow());
    await sleep(300);
    expect(await app.recordedEvents('menu-event')).toHaveLength(4);

    // Any other choice shows a hidden window too, then reaches the page.
    await closeWindow(await waitFor('the window', () => app!.visibleWindow()));
    await waitFor('the window to hide', async () => (await app!.visibleWindow()) === undefined);
    await app.activate('menu', 'find');
    await waitFor('the window to show', () => app!.visibleWindow());
    await waitFor(
      'the find event',
      async () => (await app!.recordedEvents('menu-event')).at(-1) === 'find',
    );
  });

  it('sends the same event for an accelerator', async () => {
    app = await App.start();
    await app.recordEvents('menu-event');
    const windowId = await waitFor('the window', () => app!.visibleWindow());
    await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
    await execFileAsync('xdotool', ['key', '--clearmodifiers', 'ctrl+s', 'ctrl+shift+l', 'ctrl+w']);
    await waitFor(
      'three menu events',
      async () => (await app!.recordedEvents('menu-event')).length === 3,
    );
    expect(await app.recordedEvents('menu-event')).toEqual([
      'save',
      'select_all_occurrences',
      'close_tab',
    ]);
    expect(app.exitStatus()).toBeUndefined();
  });

  it('keeps typing in the page after a choice with the mouse', async () => {
    app = await App.start();
    await app.recordEvents('menu-event');
    await app.execute(
      `const input = document.createElement('input');
       input.id = 'field';
       document.body.append(input);
       input.focus();
       return null;`,
    );
    const windowId = await waitFor('the window', () => app!.visibleWindow());
    // File, then Save: where the bar and its first menu draw them.
    await execFileAsync('xdotool', ['mousemove', '--window', windowId, '20', '12', 'click', '1']);
    await sleep(500);
    await execFileAsync('xdotool', ['mousemove', '--window', windowId, '40', '148', 'click', '1']);
    await waitFor(
      'the save event',
      async () => (await app!.recordedEvents('menu-event'))[0] === 'save',
    );
    await execFileAsync('xdotool', ['type', '--delay', '30', 'abc']);
    await waitFor('typed text in the page', () =>
      app!.execute<boolean>('return document.getElementById("field").value === "abc";'),
    );
  });

  it('relabels the whole bar from the page, keeping ids, order and accelerators', async () => {
    app = await App.start();
    expect(await app.invoke('rebuild_menu', { labels: GERMAN })).toBeNull();
    const english = ENGLISH_MENU.split('\n');
    const german = (await app.menuOutline()).split('\n');
    expect(german).toHaveLength(english.length);
    expect(german[0]).toBe('[Datei]');
    expect(german[6]).toBe('  save_as Speichern unter… <Primary><Shift>s');
    expect(german[12]).toBe('  (undo) Rückgängig <Primary>z');
    // Only the texts change: the structure, ids and accelerators are the same.
    const shape = (line: string) =>
      line.replace(/^(\s*)\[.*\]$/, '$1[]').replace(/^(\s*)(\S+) .*?( <\S+>)?$/, '$1$2$3');
    expect(german.map(shape)).toEqual(english.map(shape));

    // A map without a key shows the key; bad arguments are refused.
    const withoutSave = { ...GERMAN };
    delete withoutSave['menu.item.save'];
    await app.invoke('rebuild_menu', { labels: withoutSave });
    expect((await app.menuOutline()).split('\n')[5]).toBe('  save menu.item.save <Primary>s');
    await expect(app.invoke('rebuild_menu', { labels: { 'menu.file': 3 } })).rejects.toThrow();
  });

  it('runs Undo, Redo, Cut, Copy and Paste on the focused field of the page', async () => {
    app = await App.start();
    await app.execute(
      `const input = document.createElement('input');
       input.id = 'field';
       document.body.append(input);
       input.value = 'hello';
       input.focus();
       input.select();
       return null;`,
    );
    const value = () => app!.execute<string>('return document.getElementById("field").value;');
    const select = () =>
      app!.execute(
        'const f = document.getElementById("field"); f.focus(); f.select(); return null;',
      );

    await app.activate('edit', 'cut');
    await waitFor('cut', async () => (await value()) === '');
    await app.activate('edit', 'paste');
    await waitFor('paste', async () => (await value()) === 'hello');
    await select();
    await app.activate('edit', 'copy');
    await app.execute(
      'const f = document.getElementById("field"); f.setSelectionRange(5, 5); return null;',
    );
    await app.activate('edit', 'paste');
    await waitFor('paste of the copy', async () => (await value()) === 'hellohello');
    await app.activate('edit', 'undo');
    await waitFor('undo', async () => (await value()) === 'hello');
    await app.activate('edit', 'redo');
    await waitFor('redo', async () => (await value()) === 'hellohello');
  });
});
