// End-to-end harness: starts the real application under WebKitWebDriver on
// the current X display, with a private HOME and session bus per app, and
// gives tests a small WebDriver client plus ways to act on the app from
// outside (second launches, the X window).
import { afterEach, expect } from 'vitest';
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import {
  mkdtempSync,
  mkdirSync,
  existsSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const buildDir = resolve(process.env.QUILLARY_BUILD_DIR ?? join(repoRoot, 'build'));
export const appBinary = join(buildDir, 'quillary');
const launcher = join(repoRoot, 'tests/e2e/launch-app.sh');

export const sleep = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it returns a value other than undefined/false. */
export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined | false> | T | undefined | false,
  timeoutMs = 15000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(100);
  }
  const cause = lastError instanceof Error ? `: ${lastError.message}` : '';
  throw new Error(`Timed out waiting for ${what}${cause}`);
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => {
        if (address && typeof address === 'object') resolvePort(address.port);
        else reject(new Error('no port'));
      });
    });
  });
}

/** A private home with the XDG folders inside it, so runs never share state. */
export function makeHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'quillary-e2e-'));
  for (const dir of ['.local/share', '.cache', '.config', 'run']) {
    mkdirSync(join(home, dir), { recursive: true, mode: 0o700 });
  }
  return home;
}

export function homeEnv(home: string): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_CACHE_HOME;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  env.XDG_RUNTIME_DIR = join(home, 'run');
  env.NO_AT_BRIDGE = '1';
  return env;
}

/**
 * Environment that makes the web view report `locale` (such as "de_AT") as
 * its browser language. WebKit takes navigator.language from the C library
 * locale of its web process, so the locale must exist: it is compiled into
 * a private folder, which the web process sees only outside its sandbox.
 */
export async function webViewLocaleEnv(locale: string): Promise<Record<string, string>> {
  const dir = join(tmpdir(), 'quillary-e2e-locales');
  const name = `${locale}.UTF-8`;
  if (!existsSync(join(dir, name))) {
    mkdirSync(dir, { recursive: true });
    // Built aside and renamed, so an interrupted run leaves no half locale.
    const partial = join(dir, `${name}.${process.pid}`);
    await execFileAsync('localedef', ['-i', locale, '-f', 'UTF-8', partial], { timeout: 60000 });
    renameSync(partial, join(dir, name));
  }
  return {
    LOCPATH: dir,
    LANG: name,
    LC_ALL: name,
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
  };
}

interface WebDriverReply {
  value: unknown;
}

export interface StartOptions {
  /** Reuse a home (and so the data folder) from an earlier run. */
  home?: string;
  /** Extra command-line arguments for the first launch. */
  args?: string[];
  env?: Record<string, string>;
}

/** A running app on its own session bus, however it was started. */
abstract class Instance {
  protected constructor(
    readonly home: string,
    readonly workDir: string,
  ) {}

  /** The D-Bus session bus the app runs on. */
  busAddress(): string {
    return readFileSync(join(this.workDir, 'bus'), 'utf8');
  }

  /** Starts `quillary ARGS` as a second instance, which hands over to this one. */
  async secondLaunch(args: string[] = [], cwd?: string): Promise<void> {
    await execFileAsync(appBinary, args, {
      env: this.busEnv(),
      timeout: 15000,
      ...(cwd ? { cwd } : {}),
    });
  }

  protected busEnv(): NodeJS.ProcessEnv {
    return { ...homeEnv(this.home), DBUS_SESSION_BUS_ADDRESS: this.busAddress() };
  }

  /** The menu bar as the app exports it on the bus, one line per entry. */
  async menuOutline(): Promise<string> {
    const { stdout } = await execFileAsync(
      join(buildDir, 'tests/menu-dump'),
      ['dev.quillary.Editor', '/dev/quillary/Editor/menus/menubar'],
      { env: this.busEnv(), timeout: 15000 },
    );
    return stdout;
  }

  /**
   * Starts a stand-in for the desktop's file manager on the app's bus; the
   * URIs it is asked to show are appended to the returned file.
   */
  async startFakeFileManager(): Promise<{ shown: string; stop: () => void }> {
    const shown = join(this.workDir, 'file-manager-shown');
    writeFileSync(shown, '');
    const child = spawn(join(buildDir, 'tests/fake-file-manager'), [shown], {
      env: this.busEnv(),
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    await new Promise<void>((ready, fail) => {
      child.stdout?.on('data', (chunk: Buffer) => {
        if (chunk.toString().includes('ready')) ready();
      });
      child.on('exit', () => fail(new Error('fake-file-manager ended early')));
    });
    return { shown, stop: () => child.kill() };
  }

  /** Activates an application action over the bus, as a menu choice does. */
  async activate(action: string, target: string): Promise<void> {
    await execFileAsync(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'dev.quillary.Editor',
        '--object-path',
        '/dev/quillary/Editor',
        '--method',
        'org.gtk.Actions.Activate',
        action,
        `[<${JSON.stringify(target).replace(/"/g, "'")}>]`,
        '{}',
      ],
      { env: this.busEnv(), timeout: 15000 },
    );
  }

  /** The app's exit status once it has ended, or undefined while it runs. */
  exitStatus(): number | undefined {
    const file = join(this.workDir, 'exit-status');
    return existsSync(file) ? Number(readFileSync(file, 'utf8')) : undefined;
  }

  /** The X window id of the window "main", or undefined while it is not mapped. */
  async visibleWindow(): Promise<string | undefined> {
    try {
      const { stdout } = await execFileAsync('xdotool', [
        'search',
        '--onlyvisible',
        '--name',
        '^Quillary - Text editor$',
      ]);
      return stdout.trim().split('\n')[0] || undefined;
    } catch {
      return undefined;
    }
  }

  abstract stop(): Promise<void>;
}

/** The app under WebDriver: the page can be inspected and scripted. */
export class App extends Instance {
  private constructor(
    home: string,
    workDir: string,
    private readonly driver: ChildProcess,
    private readonly base: string,
    private readonly sessionId: string,
  ) {
    super(home, workDir);
  }

  static async start(options: StartOptions = {}): Promise<App> {
    if (!existsSync(appBinary)) throw new Error(`${appBinary} is missing: build first`);
    const home = options.home ?? makeHome();
    const workDir = mkdtempSync(join(tmpdir(), 'quillary-e2e-run-'));
    const port = await freePort();
    const env = {
      ...homeEnv(home),
      ...options.env,
      QUILLARY_BINARY: appBinary,
      QUILLARY_E2E_DIR: workDir,
    };
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let driverLog = '';
    driver.stderr?.on('data', (chunk: Buffer) => (driverLog += chunk.toString()));
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 10000);
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': {
              binary: launcher,
              args: ['--automation', ...(options.args ?? [])],
            },
          },
        },
      }),
    });
    const body = (await response.json()) as { value: { sessionId?: string; message?: string } };
    if (!body.value.sessionId) {
      driver.kill();
      throw new Error(`Could not start a session: ${JSON.stringify(body)} ${driverLog}`);
    }
    const app = new App(home, workDir, driver, base, body.value.sessionId);
    await waitFor('the page to be ready', () =>
      app.execute<boolean>('return document.documentElement.dataset.ready === "true";'),
    );
    return app;
  }

  private async command(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(`${this.base}/session/${this.sessionId}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    const reply = (await response.json()) as WebDriverReply;
    if (!response.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  /** Runs a function body in the page; `arguments` holds `args`. */
  async execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return (await this.command('POST', '/execute/sync', { script, args })) as T;
  }

  /** Runs an async function body in the page and returns what it resolves to. */
  async evaluate<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`;
    const result = (await this.command('POST', '/execute/async', { script, args })) as {
      ok: boolean;
      value: T;
      error: unknown;
    };
    if (!result.ok) throw new PageError(result.error);
    return result.value;
  }

  /** Calls a native command through the page's own bridge layer. */
  invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.evaluate<T>('return await window.quillaryApi.invoke(args[0], args[1]);', cmd, args);
  }

  async screenshot(path: string): Promise<void> {
    const png = (await this.command('GET', '/screenshot')) as string;
    writeFileSync(path, Buffer.from(png, 'base64'));
  }

  /** Starts recording the payloads of a page event into window.__events[name]. */
  async recordEvents(name: string): Promise<void> {
    await this.execute(
      `const name = arguments[0];
       window.__events = window.__events ?? {};
       window.__events[name] = [];
       window.quillaryApi.listen(name, (payload) => window.__events[name].push(payload));
       return null;`,
      name,
    );
  }

  recordedEvents<T = unknown>(name: string): Promise<T[]> {
    return this.execute<T[]>('return window.__events[arguments[0]];', name);
  }

  async stop(): Promise<void> {
    try {
      if (this.exitStatus() === undefined) await this.command('DELETE', '');
    } catch {
      // The app may have ended by itself.
    }
    this.driver.kill();
    await waitFor('the app to end', () => this.exitStatus() !== undefined, 10000).catch(() => {});
    rmSync(this.workDir, { recursive: true, force: true });
  }
}

/**
 * The app started as a user starts it: no WebDriver and no automation, so the
 * page's own timing is what a user sees. It is seen only from outside: its
 * window, its bus and the files it writes.
 */
export class PlainApp extends Instance {
  private constructor(
    home: string,
    workDir: string,
    private readonly child: ChildProcess,
  ) {
    super(home, workDir);
  }

  static async start(args: string[] = [], home = makeHome()): Promise<PlainApp> {
    if (!existsSync(appBinary)) throw new Error(`${appBinary} is missing: build first`);
    const workDir = mkdtempSync(join(tmpdir(), 'quillary-e2e-run-'));
    // A group of its own, so that stopping it also ends its bus.
    const child = spawn(launcher, args, {
      env: { ...homeEnv(home), QUILLARY_BINARY: appBinary, QUILLARY_E2E_DIR: workDir },
      stdio: 'ignore',
      detached: true,
    });
    const app = new PlainApp(home, workDir, child);
    await waitFor('the bus', () => existsSync(join(workDir, 'bus')), 10000);
    return app;
  }

  async stop(): Promise<void> {
    const ended = new Promise<void>((done) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) done();
      else this.child.once('exit', () => done());
    });
    try {
      if (this.child.pid !== undefined) process.kill(-this.child.pid, 'SIGTERM');
    } catch {
      // Already gone.
    }
    await Promise.race([ended, sleep(10000)]);
    rmSync(this.workDir, { recursive: true, force: true });
  }
}

export class PageError extends Error {
  constructor(readonly value: unknown) {
    super(`page rejected with ${JSON.stringify(value)}`);
  }
}

/** Asks an X window to close, as a click on its close button does. */
export async function closeWindow(windowId: string): Promise<void> {
  await execFileAsync(join(buildDir, 'tests/x11-close-window'), [windowId]);
}

export async function windowGeometry(windowId: string): Promise<{ width: number; height: number }> {
  const { stdout } = await execFileAsync('xdotool', ['getwindowgeometry', '--shell', windowId]);
  const value = (key: string) => Number(/^KEY=(\d+)/m.exec(stdout.replace(key, 'KEY'))?.[1]);
  return { width: value('WIDTH'), height: value('HEIGHT') };
}

/** The id of a visible window whose title matches, once it is shown. */
export async function dialogWindow(title: string, timeoutMs = 15000): Promise<string> {
  return waitFor(
    `a "${title}" window`,
    async () => {
      try {
        const { stdout } = await execFileAsync('xdotool', [
          'search',
          '--onlyvisible',
          '--name',
          title,
        ]);
        return stdout.trim().split('\n')[0] || undefined;
      } catch {
        return undefined;
      }
    },
    timeoutMs,
  );
}

/** Focuses an X window and presses keys in it, one xdotool key name each. */
export async function pressKeys(windowId: string, ...sequence: string[]): Promise<void> {
  await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
  for (const key of sequence) {
    await execFileAsync('xdotool', ['key', '--clearmodifiers', key]);
  }
}

/** Types text for real into whatever has the keyboard focus in an X window. */
export async function typeText(windowId: string, text: string): Promise<void> {
  await execFileAsync('xdotool', ['windowfocus', '--sync', windowId]);
  await execFileAsync('xdotool', ['type', '--delay', '20', '--', text]);
}

/** Answers the GTK file chooser titled `title` with `path`, as a user types it. */
export async function answerFileChooser(title: string, path: string): Promise<void> {
  const chooser = await dialogWindow(title);
  await pressKeys(chooser, 'ctrl+l');
  await typeText(chooser, path);
  await pressKeys(chooser, 'Return');
}

/**
 * Starts collecting the page's console errors and warnings, uncaught errors
 * and unhandled rejections into window.__consoleProblems.
 */
/**
 * One app per test with its page console watched: after each test the app is
 * stopped, and if it still ran, its page must not have logged a problem.
 */
export function watchedAppPerTest(): (options?: StartOptions) => Promise<App> {
  let app: App | undefined;
  afterEach(async () => {
    try {
      if (app && app.exitStatus() === undefined) {
        expect(await consoleProblems(app)).toEqual([]);
      }
    } finally {
      await app?.stop();
      app = undefined;
    }
  });
  return async (options) => {
    app = await App.start(options);
    await captureConsole(app);
    return app;
  };
}

export async function captureConsole(app: App): Promise<void> {
  await app.execute(`
    if (window.__consoleProblems) return null;
    const problems = (window.__consoleProblems = []);
    const describe = (value) => {
      if (value instanceof Error) return value.name + ': ' + value.message;
      try { return typeof value === 'string' ? value : JSON.stringify(value); }
      catch { return String(value); }
    };
    for (const level of ['error', 'warn']) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        problems.push(level + ': ' + args.map(describe).join(' '));
        original(...args);
      };
    }
    window.addEventListener('error', (e) => problems.push('uncaught: ' + describe(e.error ?? e.message)));
    window.addEventListener('unhandledrejection', (e) => problems.push('unhandled: ' + describe(e.reason)));
    return null;`);
}

/** What captureConsole has collected so far. */
export function consoleProblems(app: App): Promise<string[]> {
  return app.execute<string[]>('return window.__consoleProblems ?? [];');
}

export interface TabView {
  id: string;
  label: string;
  title: string;
  active: boolean;
}

/** The tab strip as the user sees it. */
export function tabStrip(app: App): Promise<TabView[]> {
  return app.execute<TabView[]>(`
    return [...document.querySelectorAll('#tabs .tab')].map((tab) => ({
      id: tab.dataset.tabId,
      label: tab.querySelector('.tab-label').textContent,
      title: tab.querySelector('.tab-label').title,
      active: tab.classList.contains('active'),
    }));`);
}

/** Waits until the strip shows `count` tabs and returns them. */
export async function waitForTabs(app: App, count: number): Promise<TabView[]> {
  return waitFor(`${count} tabs`, async () => {
    const tabs = await tabStrip(app);
    return tabs.length === count ? tabs : undefined;
  });
}

/** The whole text of a tab's editor (the active tab's by default), once it has one. */
export function editorText(app: App, tabId?: string): Promise<string> {
  return waitFor('the editor', () =>
    app
      .execute<string | null>(
        `const { tabs } = window.quillary;
       const tab = arguments[0] ? tabs.getTab(arguments[0]) : tabs.getActiveTab();
       return tab?.editor?.getModel()?.getValue() ?? null;`,
        tabId ?? null,
      )
      .then((text) => text ?? undefined),
  );
}

/** Waits until the active tab's editor is shown and has the keyboard focus. */
export async function waitForEditorFocus(app: App): Promise<void> {
  await waitFor('a focused editor', () =>
    app.execute<boolean>('return !!window.quillary.tabs.getActiveTab()?.editor?.hasTextFocus();'),
  );
}

/**
 * Real mouse input at page coordinates. The page sits below the native menu
 * bar, so the offset between the X window and the page is measured once by
 * moving the pointer and reading where the page saw it.
 */
export class Pointer {
  private constructor(
    private readonly windowId: string,
    private readonly dx: number,
    private readonly dy: number,
  ) {}

  static async calibrate(app: App): Promise<Pointer> {
    const windowId = await waitFor('the window', () => app.visibleWindow());
    await app.execute(`
      window.__pointer = null;
      document.addEventListener('mousemove', (e) => (window.__pointer = [e.clientX, e.clientY]));
      return null;`);
    const probe = [400, 300];
    for (const [x, y] of [probe, [probe[0]! + 1, probe[1]! + 1], probe]) {
      await execFileAsync('xdotool', ['mousemove', '--window', windowId, String(x), String(y)]);
    }
    const seen = await waitFor('the pointer to reach the page', () =>
      app.execute<[number, number] | null>('return window.__pointer;').then((p) => p ?? undefined),
    );
    return new Pointer(windowId, probe[0]! - seen[0], probe[1]! - seen[1]);
  }

  /** Clicks a mouse button (1 left, 2 middle, 3 right, 4/5 wheel) at page coordinates. */
  async click(
    x: number,
    y: number,
    button = 1,
    repeat = 1,
    modifiers: string[] = [],
  ): Promise<void> {
    await execFileAsync('xdotool', ['windowfocus', '--sync', this.windowId]);
    await execFileAsync('xdotool', [
      'mousemove',
      '--window',
      this.windowId,
      String(Math.round(x + this.dx)),
      String(Math.round(y + this.dy)),
    ]);
    for (const key of modifiers) await execFileAsync('xdotool', ['keydown', key]);
    try {
      await execFileAsync('xdotool', [
        'click',
        '--repeat',
        String(repeat),
        '--delay',
        '80',
        String(button),
      ]);
    } finally {
      for (const key of modifiers) await execFileAsync('xdotool', ['keyup', key]);
    }
  }

  /** Clicks the middle of the first element matching a selector. */
  async clickOn(
    app: App,
    selector: string,
    button = 1,
    repeat = 1,
    modifiers: string[] = [],
  ): Promise<void> {
    const rect = await app.execute<{ x: number; y: number } | null>(
      `const el = document.querySelector(arguments[0]);
       if (!el) return null;
       const r = el.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      selector,
    );
    if (!rect) throw new Error(`Nothing matches ${selector}`);
    await this.click(rect.x, rect.y, button, repeat, modifiers);
  }
}
