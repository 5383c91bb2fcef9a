// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as monaco from 'monaco-editor/esm/vs/editor/editor.api.js';
import { registerDictionaries, setLocale } from '../i18n';
import {
  ThemeManager,
  applyStartupTheme,
  chooseStartupTheme,
  handleThemeMenu,
  isCustomThemeFile,
  type EditorThemeApi,
} from './index';
import { ApiClient } from '../api';
import { stubNative, type Call } from '../testing/native-stub';

// Real Monaco, with a record of what the manager asked of it.
function recordingEditor() {
  const themes: string[] = [];
  const defined: string[] = [];
  const api: EditorThemeApi = {
    setTheme: (name) => {
      themes.push(name);
      monaco.editor.setTheme(name);
    },
    defineTheme: (name, data) => {
      monaco.editor.defineTheme(name, data);
      defined.push(name);
    },
  };
  return { api, themes, defined };
}

const MONACO_THEME = {
  base: 'vs-dark',
  inherit: true,
  rules: [{ token: 'comment', foreground: '7f848e', fontStyle: 'italic' }],
  colors: { 'editor.background': '#1b1d23' },
};

let errors: ReturnType<typeof vi.spyOn>;
let warnings: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  document.head.innerHTML = '';
  document.body.className = 'keep-me';
  delete document.body.dataset.theme;
  localStorage.clear();
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const themeColor = () =>
  document.head.querySelector<HTMLMetaElement>('meta[name="theme-color"]')?.content;
const bodyClasses = () => [...document.body.classList];

describe('ThemeManager', () => {
  it('has the three built-in themes, dark current at creation', () => {
    const manager = new ThemeManager();
    expect(manager.getAvailableThemes()).toEqual([
      { name: 'Dark', isDark: true, editorTheme: 'vs-dark', cssClassName: 'theme-dark' },
      { name: 'Light', isDark: false, editorTheme: 'vs', cssClassName: 'theme-light' },
      {
        name: 'High Contrast Dark',
        isDark: true,
        editorTheme: 'hc-black',
        cssClassName: 'theme-hc-dark',
      },
    ]);
    expect(manager.getCurrentThemeId()).toBe('dark');
  });

  it('applies palette, body classes, theme colour and the editor theme', () => {
    const editor = recordingEditor();
    const manager = new ThemeManager();
    manager.connectEditor(editor.api);
    manager.setTheme('light');
    expect(document.body.dataset.theme).toBe('light');
    expect(bodyClasses()).toEqual(['keep-me', 'theme-light']);
    expect(themeColor()).toBe('#ffffff');
    manager.setTheme('hc-dark');
    expect(document.body.dataset.theme).toBe('dark');
    expect(bodyClasses()).toEqual(['keep-me', 'theme-hc-dark']);
    expect(themeColor()).toBe('#1e1e1e');
    expect(document.head.querySelectorAll('meta[name="theme-color"]')).toHaveLength(1);
    expect(editor.themes).toEqual(['vs-dark', 'vs', 'hc-black']);
  });

  it('ignores an unknown id with a warning', () => {
    const manager = new ThemeManager();
    manager.setTheme('light');
    manager.setTheme('solarized');
    expect(manager.getCurrentThemeId()).toBe('light');
    expect(warnings).toHaveBeenCalledWith("Theme 'solarized' not found");
  });

  it('keeps custom editor themes until Monaco is there, then defines and applies them', () => {
    const manager = new ThemeManager();
    const id = manager.loadCustomTheme({
      name: 'One Dark',
      isDark: true,
      monacoTheme: MONACO_THEME,
    });
    manager.setTheme(id);
    expect(manager.getCurrentTheme()).toEqual({ name: 'One Dark', isDark: true, editorTheme: id });
    const editor = recordingEditor();
    manager.connectEditor(editor.api);
    expect(editor.defined).toEqual([id]);
    expect(editor.themes).toEqual([id]);
  });

  it('registers a new theme at every load, even of the same file', () => {
    const manager = new ThemeManager();
    const file = { name: 'Paper light', isDark: false };
    const first = manager.loadCustomTheme(file);
    const second = manager.loadCustomTheme(file);
    expect(first).toMatch(/^custom-\d+/);
    expect(second).not.toBe(first);
    expect(manager.getAvailableThemes()).toHaveLength(5);
    // Without editorTheme or monacoTheme a light file uses Monaco's "vs".
    manager.setTheme(second);
    expect(manager.getCurrentTheme().editorTheme).toBe('vs');
    expect(document.body.dataset.theme).toBe('light');
  });
});

describe('custom theme files', () => {
  it.each<[string, unknown, boolean]>([
    ['a minimal file', { name: 'A', isDark: false }, true],
    [
      'other members and a theme class',
      { name: 'A', isDark: true, cssClassName: 'theme-a', x: 1 },
      true,
    ],
    ['an editor theme definition', { name: 'A', isDark: true, monacoTheme: MONACO_THEME }, true],
    ['isDark as the text "true"', { name: 'A', isDark: 'true' }, false],
    ['no name', { isDark: true }, false],
    ['an empty name', { name: '', isDark: true }, false],
    ['a name that is not text', { name: { a: 1 }, isDark: true }, false],
    ['an editorTheme that is not text', { name: 'A', isDark: true, editorTheme: 3 }, false],
    [
      'a class that would outlive the theme',
      { name: 'A', isDark: true, cssClassName: 'hidden' },
      false,
    ],
    ['a class list', { name: 'A', isDark: true, cssClassName: 'theme-a evil' }, false],
    [
      'a colour that is not a colour',
      { name: 'A', isDark: true, monacoTheme: { ...MONACO_THEME, colors: { x: 'red;}body{' } } },
      false,
    ],
    [
      'short colours where the editor allows them',
      {
        name: 'A',
        isDark: true,
        monacoTheme: { ...MONACO_THEME, colors: { 'editorCursor.foreground': '#fff' } },
      },
      true,
    ],
    ...(
      [
        ['a short token colour', { rules: [{ token: 'x', foreground: 'fff' }] }],
        ['a short editor foreground', { colors: { 'editor.foreground': '#fff' } }],
        ['a colour without "#"', { colors: { 'editor.background': '1b1d23' } }],
        ['a short encoded token colour', { encodedTokensColors: ['#abc'] }],
      ] as [string, object][]
    ).map(([label, change]): [string, unknown, boolean] => [
      label,
      { name: 'A', isDark: true, monacoTheme: { ...MONACO_THEME, ...change } },
      false,
    ]),
    [
      'a rule without a token',
      { name: 'A', isDark: true, monacoTheme: { ...MONACO_THEME, rules: [{ foreground: 'fff' }] } },
      false,
    ],
    [
      'an unknown editor base',
      { name: 'A', isDark: true, monacoTheme: { ...MONACO_THEME, base: 'x' } },
      false,
    ],
    ['an array', [{ name: 'A', isDark: true }], false],
    ['null', null, false],
  ])('%s: accepted %s', (_, file, accepted) => {
    expect(isCustomThemeFile(file)).toBe(accepted);
    if (!accepted) {
      expect(() => new ThemeManager().loadCustomTheme(file)).toThrow('Invalid theme format');
    }
  });
});

describe('start-up choice', () => {
  it.each([
    [null, null, 'dark'],
    [null, 'light', 'light'],
    [null, 'custom:Solarized light', 'light'],
    [null, 'custom:Monokai', 'dark'],
    ['dark', 'light', 'dark'],
    ['light', 'dark', 'light'],
    ['', 'light', 'light'],
    ['sepia', 'light', 'dark'],
  ])('mode %j and theme %j start %s', (mode, theme, expected) => {
    expect(chooseStartupTheme(mode, theme)).toBe(expected);
  });

  it('with nothing stored, starts dark everywhere', () => {
    const editor = recordingEditor();
    const manager = new ThemeManager();
    manager.connectEditor(editor.api);
    applyStartupTheme(manager);
    expect(editor.themes.at(-1)).toBe('vs-dark');
    expect(document.body.dataset.theme).toBe('dark');
    expect(bodyClasses()).toContain('theme-dark');
    expect(themeColor()).toBe('#1e1e1e');
  });

  it('after a custom dark theme was stored, starts with the built-in dark theme', () => {
    localStorage.setItem('quillary.theme', 'custom:Night light');
    localStorage.setItem('quillary.themeMode', 'dark');
    const manager = new ThemeManager();
    applyStartupTheme(manager);
    expect(manager.getCurrentThemeId()).toBe('dark');
  });
});

describe('Theme menu', () => {
  let alerts: string[];
  let files: Record<string, string>;
  let dialogAnswer: string | null;
  let dialogFilters: unknown[];

  // The real command client over a stand-in for the native side.
  function answer(call: Call): string {
    if (call.cmd === 'shell:open_dialog') {
      dialogFilters.push(call.args.filters);
      return JSON.stringify({ ok: true, value: dialogAnswer });
    }
    const path = String(call.args.path);
    return call.cmd === 'read_file' && path in files
      ? JSON.stringify({ ok: true, value: files[path] })
      : JSON.stringify({ ok: false, error: 'No such file or directory (os error 2)' });
  }

  beforeEach(() => {
    registerDictionaries();
    setLocale('en');
    localStorage.clear();
    alerts = [];
    files = {};
    dialogAnswer = '/themes/night.json';
    dialogFilters = [];
    stubNative(answer);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const context = (manager: ThemeManager) => ({
    manager,
    api: new ApiClient(),
    alert: (text: string) => alerts.push(text),
  });

  it('Dark and Light apply and store the theme under both keys', async () => {
    const manager = new ThemeManager();
    await handleThemeMenu('theme_light', context(manager));
    expect(document.body.dataset.theme).toBe('light');
    expect(localStorage.getItem('quillary.theme')).toBe('light');
    expect(localStorage.getItem('quillary.themeMode')).toBe('light');
    await handleThemeMenu('theme_dark', context(manager));
    expect(document.body.dataset.theme).toBe('dark');
    expect(localStorage.getItem('quillary.theme')).toBe('dark');
    expect(localStorage.getItem('quillary.themeMode')).toBe('dark');
  });

  it('Load Custom applies the file and remembers it by name', async () => {
    const manager = new ThemeManager();
    const file = { name: 'Night', isDark: false, cssClassName: 'theme-night', author: 'me' };
    files['/themes/night.json'] = JSON.stringify(file);
    localStorage.setItem('quillary.customThemes', JSON.stringify({ Other: { name: 'Other' } }));
    await handleThemeMenu('theme_load_custom', context(manager));
    await handleThemeMenu('theme_load_custom', context(manager));
    expect(manager.getCurrentTheme()).toEqual({
      name: 'Night',
      isDark: false,
      editorTheme: 'vs',
      cssClassName: 'theme-night',
    });
    expect(bodyClasses()).toEqual(['keep-me', 'theme-night']);
    expect(document.body.dataset.theme).toBe('light');
    expect(JSON.parse(localStorage.getItem('quillary.customThemes')!)).toEqual({
      Other: { name: 'Other' },
      Night: file,
    });
    expect(localStorage.getItem('quillary.theme')).toBe('custom:Night');
    expect(localStorage.getItem('quillary.themeMode')).toBe('light');
    expect(alerts).toEqual([]);
    expect(dialogFilters).toEqual([
      [{ name: 'JSON', extensions: ['json'] }],
      [{ name: 'JSON', extensions: ['json'] }],
    ]);
  });

  it('a cancelled dialog does nothing', async () => {
    dialogAnswer = null;
    const manager = new ThemeManager();
    await handleThemeMenu('theme_load_custom', context(manager));
    expect(manager.getAvailableThemes()).toHaveLength(3);
    expect(alerts).toEqual([]);
    expect(localStorage.length).toBe(0);
  });

  it.each([
    ['unreadable', undefined],
    ['not JSON', '{ name: Night'],
    ['invalid', JSON.stringify({ name: 'Night', isDark: 'true' })],
  ])('an %s file keeps the current theme, stores nothing, logs and alerts', async (_, text) => {
    if (text !== undefined) files['/themes/night.json'] = text;
    const manager = new ThemeManager();
    manager.setTheme('light');
    await handleThemeMenu('theme_load_custom', context(manager));
    expect(manager.getCurrentThemeId()).toBe('light');
    expect(localStorage.length).toBe(0);
    expect(errors).toHaveBeenCalledWith('Failed to load custom theme:', expect.anything());
    expect(alerts).toEqual(['Failed to load custom theme. Please check JSON format.']);
  });
});
