import type { DialogFilter } from '../api';
import { translate } from '../i18n';
import type { ThemeManager } from './theme-manager';

export const THEME_STORAGE_KEY = 'quillary.theme';
export const THEME_MODE_STORAGE_KEY = 'quillary.themeMode';
export const CUSTOM_THEMES_STORAGE_KEY = 'quillary.customThemes';

export const THEME_MENU_IDS = ['theme_dark', 'theme_light', 'theme_load_custom'] as const;
export type ThemeMenuId = (typeof THEME_MENU_IDS)[number];

const JSON_FILTERS: readonly DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

/** What loading a custom theme needs of the command client. */
export interface ThemeFileAccess {
  openFileDialog(filters?: readonly DialogFilter[]): Promise<string | string[] | null>;
  readFile(path: string): Promise<string>;
}

export interface ThemeMenuContext {
  manager: ThemeManager;
  api: ThemeFileAccess;
  storage?: Storage | undefined;
  /** The page's alert; the native message dialog stands in for it. */
  alert?: (text: string) => void;
}

function defaultStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function isThemeMenuId(id: unknown): id is ThemeMenuId {
  return typeof id === 'string' && (THEME_MENU_IDS as readonly string[]).includes(id);
}

/** Light or dark at start: the stored mode wins, else whether the stored theme says light. */
export function chooseStartupTheme(
  mode: string | null | undefined,
  theme: string | null | undefined,
): 'dark' | 'light' {
  if (mode) return mode === 'light' ? 'light' : 'dark';
  return (theme ?? 'dark').includes('light') ? 'light' : 'dark';
}

/** Applies the stored light or dark theme; custom themes are not restored. */
export function applyStartupTheme(
  manager: ThemeManager,
  storage: Storage | undefined = defaultStorage(),
): void {
  let mode: string | null | undefined;
  let theme: string | null | undefined;
  try {
    mode = storage?.getItem(THEME_MODE_STORAGE_KEY);
    theme = storage?.getItem(THEME_STORAGE_KEY);
  } catch (error) {
    console.warn('Failed to read the stored theme:', error);
  }
  manager.setTheme(chooseStartupTheme(mode, theme));
}

function storeBuiltIn(storage: Storage | undefined, theme: 'dark' | 'light'): void {
  try {
    storage?.setItem(THEME_STORAGE_KEY, theme);
    storage?.setItem(THEME_MODE_STORAGE_KEY, theme);
  } catch (error) {
    console.warn('Failed to store the theme:', error);
  }
}

/** Applies a built-in light or dark theme and remembers it. */
export function chooseBuiltInTheme(
  manager: ThemeManager,
  theme: 'dark' | 'light',
  storage: Storage | undefined = defaultStorage(),
): void {
  manager.setTheme(theme);
  storeBuiltIn(storage, theme);
}

function parseStoredObject(text: string | null): Record<string, unknown> {
  if (!text) return {};
  const value: unknown = JSON.parse(text);
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

/** Theme > Load Custom…: a JSON file from the open dialog becomes the current theme. */
export async function loadCustomThemeFromFile(context: ThemeMenuContext): Promise<void> {
  const { manager, api, storage = defaultStorage() } = context;
  const alert = context.alert ?? ((text: string) => window.alert(text));
  try {
    const answer = await api.openFileDialog(JSON_FILTERS);
    const path = Array.isArray(answer) ? answer[0] : answer;
    if (!path) return;
    const file: unknown = JSON.parse(await api.readFile(path));
    const id = manager.loadCustomTheme(file);
    manager.setTheme(id);
    const { name, isDark } = manager.getCurrentTheme();
    if (!storage) return;
    const saved = parseStoredObject(storage.getItem(CUSTOM_THEMES_STORAGE_KEY));
    saved[name] = file;
    storage.setItem(CUSTOM_THEMES_STORAGE_KEY, JSON.stringify(saved));
    storage.setItem(THEME_STORAGE_KEY, `custom:${name}`);
    storage.setItem(THEME_MODE_STORAGE_KEY, isDark ? 'dark' : 'light');
  } catch (error) {
    console.error('Failed to load custom theme:', error);
    alert(translate('alert.failedToLoadCustomTheme'));
  }
}

/** Routes the Theme items of the native menu. */
export async function handleThemeMenu(id: ThemeMenuId, context: ThemeMenuContext): Promise<void> {
  switch (id) {
    case 'theme_dark':
    case 'theme_light':
      chooseBuiltInTheme(context.manager, id === 'theme_dark' ? 'dark' : 'light', context.storage);
      return;
    case 'theme_load_custom':
      await loadCustomThemeFromFile(context);
  }
}
