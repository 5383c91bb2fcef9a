// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsStore } from './settings';

const KEY = 'quillary-settings';
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const persisted = ['theme', 'locale', 'openFolders', 'aiOverrides'];
const stored = (): unknown => JSON.parse(localStorage.getItem(KEY) ?? 'null');

describe('SettingsStore', () => {
  it('starts with the defaults when nothing is stored', () => {
    expect(new SettingsStore().getState()).toEqual({
      theme: 'dark',
      locale: 'en',
      openFolders: [],
      aiOverrides: {},
      isLoading: false,
      error: null,
      sidebarVisible: true,
      searchPanelVisible: false,
    });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('persists exactly the four fields, in order, on each persisted change', () => {
    const store = new SettingsStore();
    store.setTheme('light');
    store.setLocale('ja');
    store.addFolder('/work/a');
    store.addFolder('/work/b');
    store.setAIOverrides({ effort: 'high' });
    store.showSearchPanel();
    store.toggleSidebar();
    expect(localStorage.getItem(KEY)).toBe(
      '{"theme":"light","locale":"ja","openFolders":["/work/a","/work/b"],"aiOverrides":{"effort":"high"}}',
    );
    expect(Object.keys(stored() as object)).toEqual(persisted);
    expect(new SettingsStore().getState()).toMatchObject({
      theme: 'light',
      locale: 'ja',
      openFolders: ['/work/a', '/work/b'],
      aiOverrides: { effort: 'high' },
      sidebarVisible: true,
      searchPanelVisible: false,
    });
  });

  it('adds a folder once, and removes it', () => {
    const store = new SettingsStore();
    const listener = vi.fn();
    store.subscribe(listener);
    store.addFolder('/p');
    store.addFolder('/p');
    expect(listener).toHaveBeenCalledOnce();
    store.addFolder('/q');
    store.removeFolder('/p');
    expect(store.getState().openFolders).toEqual(['/q']);
    expect(stored()).toMatchObject({ openFolders: ['/q'] });
  });

  it('keeps panel flags and loading state out of storage', () => {
    const store = new SettingsStore();
    store.toggleSidebar();
    store.toggleSearchPanel();
    store.setLoading(true);
    store.setError('oops');
    expect(store.getState()).toMatchObject({
      sidebarVisible: false,
      searchPanelVisible: true,
      isLoading: true,
      error: 'oops',
    });
    store.hideSearchPanel();
    expect(store.getState().searchPanelVisible).toBe(false);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['an empty theme and absent fields', { theme: '' }, {}],
    ['null and false values', { theme: null, locale: false, openFolders: null }, {}],
    ['values of the wrong type', { locale: 7, openFolders: 'abc', aiOverrides: [1] }, {}],
    [
      'a folder list with duplicates and non-paths',
      { theme: 'light', openFolders: ['/a', 3, '/b', '/a'] },
      { theme: 'light', openFolders: ['/a', '/b'] },
    ],
  ])('loads defaults for %s', (_, value, expected) => {
    localStorage.setItem(KEY, JSON.stringify(value));
    expect(new SettingsStore().getState()).toMatchObject({
      theme: 'dark',
      locale: 'en',
      openFolders: [],
      aiOverrides: {},
      ...expected,
    });
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ['text that is not JSON', '{theme: light'],
    ['JSON that is not an object', 'null'],
  ])('keeps all defaults and warns for %s', (_, text) => {
    localStorage.setItem(KEY, text);
    const store = new SettingsStore();
    expect(store.getState()).toMatchObject({ theme: 'dark', locale: 'en', openFolders: [] });
    expect(warn).toHaveBeenCalledWith(
      'Failed to load app settings from storage:',
      expect.anything(),
    );
  });

  it('keeps the setting in memory when storage refuses to save', () => {
    const full: Pick<Storage, 'getItem' | 'setItem'> = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    const store = new SettingsStore(full as Storage);
    store.setTheme('light');
    expect(store.getState().theme).toBe('light');
    expect(warn).toHaveBeenCalledWith('Failed to save app settings to storage:', expect.any(Error));
  });
});
