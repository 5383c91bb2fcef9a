import type * as Monaco from 'monaco-editor';

export type EditorThemeData = Monaco.editor.IStandaloneThemeData;

/** What the manager needs of Monaco's editor namespace, once the editor has loaded. */
export type EditorThemeApi = Pick<typeof Monaco.editor, 'setTheme' | 'defineTheme'>;

export interface ThemeRecord {
  readonly name: string;
  /** Selects the dark or the light page palette. */
  readonly isDark: boolean;
  /** The Monaco theme every editor uses while this theme is applied. */
  readonly editorTheme: string;
  readonly cssClassName?: string;
}

export const THEME_COLOR_DARK = '#1e1e1e';
export const THEME_COLOR_LIGHT = '#ffffff';

const BUILT_IN_THEMES: readonly (readonly [string, ThemeRecord])[] = [
  ['dark', { name: 'Dark', isDark: true, editorTheme: 'vs-dark', cssClassName: 'theme-dark' }],
  ['light', { name: 'Light', isDark: false, editorTheme: 'vs', cssClassName: 'theme-light' }],
  [
    'hc-dark',
    {
      name: 'High Contrast Dark',
      isDark: true,
      editorTheme: 'hc-black',
      cssClassName: 'theme-hc-dark',
    },
  ],
];

export class InvalidThemeError extends Error {
  constructor() {
    super('Invalid theme format');
    this.name = 'InvalidThemeError';
  }
}

const EDITOR_BASES: readonly string[] = ['vs', 'vs-dark', 'hc-black', 'hc-light'];
// What the editor accepts: token colours are six or eight hex digits (the
// "#" optional); other colours are CSS hex colours. The editor's own
// foreground and background also become token colours.
const TOKEN_COLOR = /^#?(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;
const CSS_TOKEN_COLOR = /^#(?:[0-9a-f]{6}|[0-9a-f]{8})$/i;
const CSS_COLOR = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const TOKEN_COLOR_KEYS: readonly string[] = ['editor.foreground', 'editor.background'];

function matches(pattern: RegExp, color: unknown): boolean {
  return typeof color === 'string' && pattern.test(color);
}
const FONT_STYLE = /^(?:\s*(?:italic|bold|underline|strikethrough)\s*)*$/;
// Only classes of the theme family: they are removed again at the next
// theme change, and none of them carries styles.
const THEME_CLASS = /^theme-[A-Za-z0-9_-]+$/;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isOptionalString(value: unknown, pattern?: RegExp): boolean {
  return value === undefined || (typeof value === 'string' && (!pattern || pattern.test(value)));
}

function isTokenRule(rule: unknown): boolean {
  return (
    isPlainObject(rule) &&
    typeof rule.token === 'string' &&
    isOptionalString(rule.foreground, TOKEN_COLOR) &&
    isOptionalString(rule.background, TOKEN_COLOR) &&
    isOptionalString(rule.fontStyle, FONT_STYLE)
  );
}

/** Theme data goes to the editor only in the shape Monaco documents, colours as hex. */
export function isEditorThemeData(value: unknown): value is EditorThemeData {
  if (!isPlainObject(value)) return false;
  const { base, inherit, rules, colors, encodedTokensColors } = value;
  return (
    typeof base === 'string' &&
    EDITOR_BASES.includes(base) &&
    typeof inherit === 'boolean' &&
    Array.isArray(rules) &&
    rules.every(isTokenRule) &&
    isPlainObject(colors) &&
    Object.entries(colors).every(([key, color]) =>
      matches(TOKEN_COLOR_KEYS.includes(key) ? CSS_TOKEN_COLOR : CSS_COLOR, color),
    ) &&
    (encodedTokensColors === undefined ||
      (Array.isArray(encodedTokensColors) &&
        encodedTokensColors.every((color) => matches(CSS_TOKEN_COLOR, color))))
  );
}

/** A parsed custom theme file that passed validation. */
export interface CustomThemeFile {
  readonly name: string;
  readonly isDark: boolean;
  readonly editorTheme?: string;
  readonly cssClassName?: string;
  readonly monacoTheme?: EditorThemeData;
  readonly [member: string]: unknown;
}

export function isCustomThemeFile(value: unknown): value is CustomThemeFile {
  return (
    isPlainObject(value) &&
    typeof value.name === 'string' &&
    value.name !== '' &&
    typeof value.isDark === 'boolean' &&
    (value.editorTheme === undefined ||
      (typeof value.editorTheme === 'string' && value.editorTheme !== '')) &&
    isOptionalString(value.cssClassName, THEME_CLASS) &&
    (value.monacoTheme === undefined || isEditorThemeData(value.monacoTheme))
  );
}

/**
 * The page's one theme manager: the built-in and custom themes, the page
 * palette (through `data-theme` on the body) and the editors' Monaco theme.
 */
export class ThemeManager {
  private readonly themes = new Map<string, ThemeRecord>();
  /** Monaco definitions of custom themes, kept to define them once the editor loads. */
  private readonly editorThemes = new Map<string, EditorThemeData>();
  private currentTheme = 'dark';
  private editorApi: EditorThemeApi | undefined;

  constructor(private readonly doc: Document = document) {
    this.initializeDefaultThemes();
  }

  private initializeDefaultThemes(): void {
    for (const [id, record] of BUILT_IN_THEMES) this.registerTheme(id, record);
  }

  /**
   * Hands the manager Monaco's editor namespace once it has loaded: custom
   * definitions made before are defined now, and the current theme applies.
   */
  connectEditor(api: EditorThemeApi): void {
    this.editorApi = api;
    for (const [id, data] of this.editorThemes) {
      try {
        api.defineTheme(id, data);
      } catch (error) {
        console.error('Failed to define editor theme:', id, error);
      }
    }
    this.applyEditorTheme(this.getCurrentTheme().editorTheme);
  }

  getCurrentThemeId(): string {
    return this.currentTheme;
  }

  getCurrentTheme(): ThemeRecord {
    // The current id is always registered: it starts as "dark" and changes
    // only to registered ids.
    return this.themes.get(this.currentTheme)!;
  }

  setTheme(id: string): void {
    const record = this.themes.get(id);
    if (!record) {
      console.warn(`Theme '${id}' not found`);
      return;
    }
    this.currentTheme = id;
    this.applyTheme(record);
  }

  applyTheme(record: ThemeRecord): void {
    this.applyEditorTheme(record.editorTheme);
    const body = this.doc.body;
    try {
      body.dataset.theme = record.isDark ? 'dark' : 'light';
    } catch {
      // Without a body there is no palette to switch; the rest still applies.
    }
    try {
      for (const name of [...body.classList]) {
        if (name.startsWith('theme-')) body.classList.remove(name);
      }
      if (record.cssClassName) body.classList.add(record.cssClassName);
    } catch {
      // As above.
    }
    this.updateMetaThemeColor(record.isDark);
  }

  private applyEditorTheme(editorTheme: string): void {
    try {
      this.editorApi?.setTheme(editorTheme);
    } catch (error) {
      console.error('Failed to set the editor theme:', error);
    }
  }

  updateMetaThemeColor(isDark: boolean): void {
    let meta = this.doc.head.querySelector<HTMLMetaElement>('meta[name="theme-color"]');
    if (!meta) {
      meta = this.doc.createElement('meta');
      meta.name = 'theme-color';
      this.doc.head.append(meta);
    }
    meta.content = isDark ? THEME_COLOR_DARK : THEME_COLOR_LIGHT;
  }

  getAvailableThemes(): ThemeRecord[] {
    return [...this.themes.values()];
  }

  registerTheme(id: string, record: ThemeRecord): void {
    this.themes.set(id, Object.freeze({ ...record }));
  }

  /** Registers a custom theme file under a new id and returns the id; does not apply it. */
  loadCustomTheme(file: unknown): string {
    try {
      if (!isCustomThemeFile(file)) throw new InvalidThemeError();
      const id = this.newCustomId();
      let editorTheme = file.editorTheme ?? (file.isDark ? 'vs-dark' : 'vs');
      if (file.monacoTheme) {
        // Monaco may still refuse it; then nothing is registered.
        this.editorApi?.defineTheme(id, file.monacoTheme);
        this.editorThemes.set(id, file.monacoTheme);
        editorTheme = id;
      }
      this.registerTheme(id, {
        name: file.name,
        isDark: file.isDark,
        editorTheme,
        ...(file.cssClassName ? { cssClassName: file.cssClassName } : {}),
      });
      return id;
    } catch (error) {
      console.error('Failed to load custom theme:', error);
      throw error;
    }
  }

  // Two loads within one millisecond must still get two ids.
  private newCustomId(): string {
    const base = `custom-${Date.now()}`;
    let id = base;
    for (let n = 2; this.themes.has(id); n++) id = `${base}-${n}`;
    return id;
  }

  getSystemTheme(): 'dark' | 'light' {
    return this.darkQuery()?.matches ? 'dark' : 'light';
  }

  onSystemThemeChange(callback: (isDark: boolean) => void): () => void {
    const query = this.darkQuery();
    if (!query) return () => undefined;
    const listener = (event: MediaQueryListEvent) => callback(event.matches);
    query.addEventListener('change', listener);
    return () => query.removeEventListener('change', listener);
  }

  /** Follows the platform's dark preference from now on; returns the stop function. */
  enableAutoTheme(): () => void {
    this.setTheme(this.getSystemTheme());
    return this.onSystemThemeChange((isDark) => this.setTheme(isDark ? 'dark' : 'light'));
  }

  private darkQuery(): MediaQueryList | undefined {
    const view = this.doc.defaultView;
    return typeof view?.matchMedia === 'function'
      ? view.matchMedia('(prefers-color-scheme: dark)')
      : undefined;
  }
}
