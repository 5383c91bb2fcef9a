import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  App,
  captureConsole,
  consoleProblems,
  dialogWindow,
  pressKeys,
  sleep,
  tabStrip,
  waitFor,
} from './harness';

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

const SETTINGS = {
  'quillary-settings': '{"theme":"light","locale":"de","openFolders":[],"aiOverrides":{}}',
  'quillary.shortcuts': '{"save":"Mod+Alt+S"}',
  'quillary.cleanExit': 'true',
  'quillary.projectRoots': '["/tmp"]',
  'other.app': 'kept',
};

function storedKeys(target: App): Promise<string[]> {
  return target.execute<string[]>('return Object.keys(localStorage).sort();');
}

describe('application controller', () => {
  it('resets all settings after a yes, and keeps them after a no', async () => {
    app = await App.start();
    await captureConsole(app);
    const target = app;
    await target.execute(
      'for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);',
      SETTINGS,
    );
    await target.activate('menu', 'theme_light');
    await target.activate('menu', 'language_de');
    await waitFor('German', () =>
      target.execute<boolean>('return document.documentElement.lang === "de";'),
    );
    const before = await storedKeys(target);

    await target.activate('menu', 'reset_settings');
    await pressKeys(await dialogWindow('^Quillary$'), 'alt+n');
    await sleep(500);
    expect(await storedKeys(target)).toEqual(before);

    await target.activate('menu', 'reset_settings');
    await pressKeys(await dialogWindow('^Quillary$'), 'alt+y');
    await waitFor('English', () =>
      target.execute<boolean>('return document.documentElement.lang === "en";'),
    );
    expect(await storedKeys(target)).toEqual([
      'other.app',
      'quillary.locale',
      'quillary.theme',
      'quillary.themeMode',
    ]);
    expect(
      await target.execute(
        'return [document.body.dataset.theme, localStorage.getItem("quillary.theme"), localStorage.getItem("quillary.themeMode"), localStorage.getItem("quillary.locale"), document.title];',
      ),
    ).toEqual(['dark', 'dark', 'dark', 'en', 'Quillary - Text Editor']);
    await waitFor('the English menu', async () =>
      (await target.menuOutline()).startsWith('[File]\n  new_file New File'),
    );
    expect(await consoleProblems(target)).toEqual([]);
  });

  it('tells the user when a file cannot be opened and opens no tab', async () => {
    app = await App.start();
    await captureConsole(app);
    const missing = join(app.home, 'gone.txt');
    await app.secondLaunch([missing]);
    // The native message dialog stands in for the page's alert.
    await pressKeys(await dialogWindow('^Quillary$'), 'Return');
    expect(await tabStrip(app)).toEqual([]);
    expect(await consoleProblems(app)).toEqual([
      'error: Failed to open file: No such file or directory (os error 2)',
    ]);
    expect(
      await app.execute('return getComputedStyle(document.getElementById("welcome")).display;'),
    ).toBe('flex');
  });
});
