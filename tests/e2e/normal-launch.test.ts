import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { PlainApp, makeHome, pressKeys, sleep, typeText, waitFor, windowGeometry } from './harness';

// Without WebDriver the page cannot be asked anything: a file counts as open
// when typing into the window and pressing Ctrl+S changes it on disk.

let app: PlainApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

/** Types `mark` and saves until the file shows it; keys sent early go nowhere. */
async function editAndSave(target: PlainApp, path: string, mark: string, text: string) {
  const window = await waitFor('the window', () => target.visibleWindow(), 20000);
  await waitFor(
    `${path} to take the typing`,
    async () => {
      await typeText(window, mark);
      await pressKeys(window, 'ctrl+s');
      await sleep(500);
      return new RegExp(`^(${mark})+${text}$`).test(readFileSync(path, 'utf8'));
    },
    30000,
  );
}

describe('a normal launch', () => {
  it('opens the files it is started with, and those of a second launch', async () => {
    const home = makeHome();
    // A file handed over at start, as Open With on a closed app does.
    const first = join(home, 'first.txt');
    const second = join(home, 'second notes.md');
    writeFileSync(first, 'one\n');
    writeFileSync(second, 'two\n');
    app = await PlainApp.start([first], home);
    // The page gets 1200 x 800; the menu bar above it adds to the window.
    const geometry = await windowGeometry(await waitFor('the window', () => app!.visibleWindow()));
    expect(geometry.width).toBe(1200);
    expect(geometry.height).toBeGreaterThan(800);
    await editAndSave(app, first, 'A', 'one\n');

    // A second launch with a file, as Open With on a running app does.
    await app.secondLaunch([`file://${second.replace(/ /g, '%20')}`]);
    await editAndSave(app, second, 'B', 'two\n');
    expect(readFileSync(first, 'utf8')).toMatch(/^A+one\n$/);
  });
});
