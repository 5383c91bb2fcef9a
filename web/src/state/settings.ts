import { Store } from './store';

export const SETTINGS_STORAGE_KEY = 'quillary-settings';

export type AiOverrides = Readonly<Record<string, unknown>>;

export interface SettingsState {
  readonly theme: string;
  readonly locale: string;
  /** Project folder paths, no duplicates. */
  readonly openFolders: readonly string[];
  readonly aiOverrides: AiOverrides;
  readonly isLoading: boolean;
  readonly error: unknown;
  readonly sidebarVisible: boolean;
  readonly searchPanelVisible: boolean;
}

const DEFAULTS: SettingsState = {
  theme: 'dark',
  locale: 'en',
  openFolders: [],
  aiOverrides: {},
  isLoading: false,
  error: null,
  sidebarVisible: true,
  searchPanelVisible: false,
};

function defaultStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

// A hand-edited or foreign value must not break addFolder's no-duplicates rule.
function folderList(value: unknown): readonly string[] {
  if (!Array.isArray(value)) return [];
  const paths = value.filter((path): path is string => typeof path === 'string');
  return [...new Set(paths)];
}

/** Application settings; theme, locale, folders and AI overrides persist. */
export class SettingsStore extends Store<SettingsState> {
  constructor(private readonly storage: Storage | undefined = defaultStorage()) {
    super(DEFAULTS);
    this.loadFromStorage();
  }

  setTheme(theme: string): void {
    this.setState({ theme });
    this.saveToStorage();
  }

  setLocale(locale: string): void {
    this.setState({ locale });
    this.saveToStorage();
  }

  setAIOverrides(aiOverrides: AiOverrides): void {
    this.setState({ aiOverrides });
    this.saveToStorage();
  }

  addFolder(path: string): void {
    const { openFolders } = this.getState();
    if (openFolders.includes(path)) return;
    this.setState({ openFolders: [...openFolders, path] });
    this.saveToStorage();
  }

  removeFolder(path: string): void {
    this.setState({ openFolders: this.getState().openFolders.filter((p) => p !== path) });
    this.saveToStorage();
  }

  toggleSidebar(): void {
    this.setState({ sidebarVisible: !this.getState().sidebarVisible });
  }

  toggleSearchPanel(): void {
    this.setState({ searchPanelVisible: !this.getState().searchPanelVisible });
  }

  showSearchPanel(): void {
    this.setState({ searchPanelVisible: true });
  }

  hideSearchPanel(): void {
    this.setState({ searchPanelVisible: false });
  }

  setLoading(isLoading: boolean): void {
    this.setState({ isLoading });
  }

  setError(error: unknown): void {
    this.setState({ error });
  }

  saveToStorage(): void {
    const { theme, locale, openFolders, aiOverrides } = this.getState();
    try {
      this.storage?.setItem(
        SETTINGS_STORAGE_KEY,
        JSON.stringify({ theme, locale, openFolders, aiOverrides }),
      );
    } catch (error) {
      // A full or unavailable storage must not break the setting in memory.
      console.warn('Failed to save app settings to storage:', error);
    }
  }

  loadFromStorage(): void {
    try {
      const text = this.storage?.getItem(SETTINGS_STORAGE_KEY);
      if (text === null || text === undefined) return;
      const stored: unknown = JSON.parse(text);
      if (!isPlainObject(stored)) throw new TypeError('stored settings are not an object');
      this.setState({
        theme: textOr(stored.theme, DEFAULTS.theme),
        locale: textOr(stored.locale, DEFAULTS.locale),
        openFolders: folderList(stored.openFolders),
        aiOverrides: isPlainObject(stored.aiOverrides) ? stored.aiOverrides : {},
      });
    } catch (error) {
      console.warn('Failed to load app settings from storage:', error);
    }
  }
}
