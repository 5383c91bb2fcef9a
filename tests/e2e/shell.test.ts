import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import {
  App,
  PageError,
  appBinary,
  closeWindow,
  homeEnv,
  makeHome,
  tabStrip,
  waitFor,
  windowGeometry,
} from './harness';

const execFileAsync = promisify(execFile);

// A 1x1 transparent PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

// The app may end before WebDriver hears back, so the call is made later.
async function quitFromPage(target: App): Promise<void> {
  await target.execute(
    'setTimeout(() => window.quillaryApi.invoke("quit_app"), 100); return null;',
  );
}

// A tab's tooltip is its file's path.
async function openedPaths(target: App): Promise<string[]> {
  return (await tabStrip(target)).map((tab) => tab.title);
}

describe('application shell', () => {
  it('opens the window "main" and runs the page script', async () => {
    app = await App.start();
    const windowId = await waitFor('the window', () => app!.visibleWindow());
    const { width, height } = await windowGeometry(windowId);
    // The page gets 1200 x 800; the menu bar above it adds to the window.
    expect(await app.execute('return [window.innerWidth, window.innerHeight];')).toEqual([
      1200, 800,
    ]);
    expect(width).toBe(1200);
    expect(height).toBeGreaterThan(800);
    expect(await app.execute<string>('return location.href;')).toBe('app://main/index.html');
    expect(await app.invoke<string[]>('startup_paths')).toEqual([]);
  });

  it('reads and writes files through the real bridge with exact results and errors', async () => {
    app = await App.start();
    const dir = join(app.home, 'docs');
    mkdirSync(dir);
    const file = join(dir, 'note.txt');
    const text = 'línea 1\r\nline "2" \\ \u2713\n';

    expect(await app.invoke('write_file', { path: file, content: text })).toBeNull();
    expect(readFileSync(file, 'utf8')).toBe(text);
    expect(await app.invoke('read_file', { path: file })).toBe(text);

    const failures: [string, Record<string, unknown>, string][] = [
      ['read_file', { path: join(dir, 'missing.txt') }, 'No such file or directory (os error 2)'],
      ['read_file', { path: dir }, 'Is a directory (os error 21)'],
      [
        'read_file',
        { path: 42 },
        "Invalid argument 'path' for command 'read_file': expected a string, found number",
      ],
      [
        'write_file',
        { path: file },
        "Invalid argument 'content' for command 'write_file': missing required string",
      ],
      ['Read_File', { path: file }, 'Command Read_File not found'],
    ];
    for (const [cmd, args, message] of failures) {
      await expect(app.invoke(cmd, args)).rejects.toEqual(new PageError(message));
    }
    const entries = await app.invoke<{ name: string; is_dir: boolean }[]>('read_dir', {
      path: dir,
    });
    expect(entries).toEqual([{ name: 'note.txt', path: file, is_dir: false }]);
  });

  it('hands files of a second launch to the page as "open-paths", as data', async () => {
    app = await App.start();
    const dir = join(app.home, 'My Files');
    mkdirSync(dir);
    const hostile = join(dir, "');alert(1);'\u2713 100%.md");
    writeFileSync(hostile, '');
    writeFileSync(join(dir, 'relative name.txt'), 'relative');
    await app.secondLaunch([hostile, 'relative name.txt', 'https://example.com/x'], dir);
    await waitFor('open-paths', async () => (await openedPaths(app!)).length === 2);
    expect(await openedPaths(app)).toEqual([hostile, join(dir, 'relative name.txt')]);
  });

  it("delivers the first launch's own files once the page listens", async () => {
    const home = makeHome();
    const file = join(home, 'first launch.md');
    writeFileSync(file, '# hi\n');
    app = await App.start({ home, args: [file] });
    await waitFor('open-paths', async () => (await openedPaths(app!)).length > 0);
    expect(await openedPaths(app)).toEqual([file]);
  });

  it('hides the window on close and shows it again, page intact, on a second launch', async () => {
    app = await App.start();
    await app.execute('window.__marker = "still here";');
    const windowId = await waitFor('the window', () => app!.visibleWindow());
    await closeWindow(windowId);
    await waitFor('the window to hide', async () => (await app!.visibleWindow()) === undefined);
    expect(app.exitStatus()).toBeUndefined();

    await app.secondLaunch();
    await waitFor('the window to show', () => app!.visibleWindow());
    expect(await app.execute<string>('return window.__marker;')).toBe('still here');
  });

  it('ends with status 0 on quit_app', async () => {
    app = await App.start();
    await quitFromPage(app);
    expect(await waitFor('the exit status', () => app!.exitStatus())).toBe(0);
  });

  it('ends at once on SIGTERM', async () => {
    app = await App.start();
    const { stdout } = await execFileAsync('pgrep', ['-f', '--', 'quillary --automation']);
    for (const pid of stdout.trim().split('\n')) process.kill(Number(pid), 'SIGTERM');
    expect(await waitFor('the exit status', () => app!.exitStatus())).toBe(0);
  });

  it('refuses the automation switch on a normal launch', async () => {
    const home = makeHome();
    const run = execFileAsync('dbus-run-session', ['--', appBinary, '--automation'], {
      env: homeEnv(home),
      timeout: 15000,
    });
    await expect(run).rejects.toMatchObject({ code: 1 });
    await run.catch((error: { stderr: string }) => {
      expect(error.stderr).toContain('--automation');
    });
  });

  it('keeps local storage across a restart', async () => {
    const home = makeHome();
    app = await App.start({ home });
    await app.execute('localStorage.setItem("quillary.e2e", "kept"); return null;');
    await quitFromPage(app);
    await waitFor('the exit status', () => app!.exitStatus() !== undefined);
    await app.stop();
    app = await App.start({ home });
    expect(await app.execute<string | null>('return localStorage.getItem("quillary.e2e");')).toBe(
      'kept',
    );
  });

  it('stays on its own origin and serves local images only', async () => {
    app = await App.start();
    const image = join(app.home, 'pixel one.png');
    const text = join(app.home, 'secret.txt');
    writeFileSync(image, PNG);
    writeFileSync(text, 'secret');
    const load = (path: string) =>
      app!.evaluate<boolean>(
        `const img = new Image();
         img.src = window.quillaryApi.localFileUrl(args[0]);
         return await new Promise((r) => { img.onload = () => r(true); img.onerror = () => r(false); });`,
        path,
      );
    expect(await load(image)).toBe(true);
    expect(await load(text)).toBe(false);
    rmSync(text);

    await app.execute('location.href = "https://example.com/"; return null;');
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.execute<string>('return location.href;')).toBe('app://main/index.html');
  });
});
