import { describe, expect, it, vi } from 'vitest';
import { Store } from './store';
import { TabsStore, type Tab, type TabEditor } from './tabs';

// The store only disposes editors and removes decorations from them.
function fakeEditor(onDispose: () => void = () => undefined) {
  const removed: string[][] = [];
  const editor = {
    dispose: onDispose,
    removeDecorations: (ids: string[]) => removed.push(ids),
  };
  return { editor: editor as unknown as TabEditor, removed };
}

function storeWith(count: number, activeIndex?: number): TabsStore {
  const store = new TabsStore();
  for (let i = 1; i <= count; i++) store.createTab(`file${i}.txt`, `/docs/file${i}.txt`);
  if (activeIndex !== undefined) store.setActiveTab(`tab-${activeIndex}`);
  return store;
}

const ids = (store: TabsStore) => store.getState().tabs.map((tab) => tab.id);

describe('Store', () => {
  it('replaces the state on every change and notifies in subscription order', () => {
    const store = new Store({ a: 1, b: 'x' });
    const before = store.getState();
    const seen: string[] = [];
    store.subscribe((s) => seen.push(`first ${s.a}`));
    const off = store.subscribe((s) => seen.push(`second ${s.a}`));
    store.setState({ a: 2 });
    store.setState({});
    off();
    store.setState({ a: 3 });
    expect(before).toEqual({ a: 1, b: 'x' });
    expect(store.getState()).toEqual({ a: 3, b: 'x' });
    expect(store.select((s) => s.b)).toBe('x');
    expect(seen).toEqual(['first 2', 'second 2', 'first 2', 'second 2', 'first 3']);
  });

  it('lets a listener change the store again; everyone ends on the newest state', () => {
    const store = new Store({ n: 0 });
    const seen: string[] = [];
    store.subscribe((s) => {
      seen.push(`bump ${s.n}`);
      if (s.n === 1) store.setState({ n: 2 });
    });
    store.subscribe((s) => seen.push(`watch ${s.n}`));
    store.setState({ n: 1 });
    expect(seen).toEqual(['bump 1', 'bump 2', 'watch 2', 'watch 2']);
  });

  it('keeps notifying when one listener throws', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const store = new Store({ n: 0 });
    const later = vi.fn();
    store.subscribe(() => {
      throw new Error('broken');
    });
    store.subscribe(later);
    store.setState({ n: 1 });
    expect(later).toHaveBeenCalledWith({ n: 1 });
    expect(error).toHaveBeenCalledWith('Store listener failed:', expect.any(Error));
    error.mockRestore();
  });
});

describe('TabsStore', () => {
  it('creates clean, active tabs with ids that are never reused', () => {
    const store = storeWith(3);
    expect(store.getState().activeTabId).toBe('tab-3');
    expect(store.getTab('tab-1')).toEqual({
      id: 'tab-1',
      name: 'file1.txt',
      path: '/docs/file1.txt',
      isDirty: false,
      originalContent: '',
    });
    store.closeTab('tab-2');
    const created = store.createTab('Untitled-1');
    expect(created).toMatchObject({ id: 'tab-4', path: '', originalContent: '' });
    expect(ids(store)).toEqual(['tab-1', 'tab-3', 'tab-4']);
    store.closeAllTabs();
    expect(store.createTab('again').id).toBe('tab-5');
  });

  it.each([
    ['the active middle tab: its right-hand neighbour', 2, 'tab-2', 'tab-3'],
    ['the active last tab: the new last tab', 3, 'tab-3', 'tab-2'],
    ['an inactive tab: the active one stays', 2, 'tab-1', 'tab-2'],
    ['an inactive tab left of the active one', 3, 'tab-1', 'tab-3'],
  ])('closing %s becomes active', (_, active, closed, expected) => {
    const store = storeWith(3, active);
    store.closeTab(closed);
    expect(store.getState().activeTabId).toBe(expected);
  });

  it('closing the only tab leaves no active tab', () => {
    const store = storeWith(1);
    store.closeTab('tab-1');
    expect(store.getState()).toMatchObject({ tabs: [], activeTabId: null, nextTabId: 2 });
    expect(store.getActiveTab()).toBeUndefined();
  });

  it('disposes the closed tab editor, and closes the tab even when that fails', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = storeWith(2);
    const dispose = vi.fn(() => {
      throw new Error('already gone');
    });
    store.setTabEditor('tab-1', fakeEditor(dispose).editor);
    store.closeTab('tab-1');
    expect(dispose).toHaveBeenCalledOnce();
    expect(ids(store)).toEqual(['tab-2']);
    warn.mockRestore();
  });

  it('notifies for an unknown id on close and update, but not on activation', () => {
    const store = storeWith(2);
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getState();
    store.setActiveTab('tab-9');
    expect(listener).not.toHaveBeenCalled();
    store.closeTab('tab-9');
    store.updateTab('tab-9', { name: 'x' });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(store.getState().tabs).toEqual(before.tabs);
    expect(store.getState().activeTabId).toBe('tab-2');
  });

  it('replaces only the updated record; kept records show the tab as it was', () => {
    const store = storeWith(2);
    const [first, second] = store.getState().tabs as [Tab, Tab];
    store.updateTab('tab-1', { name: 'renamed.txt' });
    const [newFirst, newSecond] = store.getState().tabs;
    expect(first.name).toBe('file1.txt');
    expect(newFirst).not.toBe(first);
    expect(newFirst?.name).toBe('renamed.txt');
    expect(newSecond).toBe(second);
    expect(() => {
      (newFirst as { name: string }).name = 'mutated';
    }).toThrow(TypeError);
  });

  it('tracks dirtiness against the baseline, so undoing to it makes the tab clean', () => {
    const store = new TabsStore();
    const { id } = store.createTab('notes.md', '/notes.md', 'hello');
    store.setTabContent(id, 'hello!');
    expect(store.getTab(id)?.isDirty).toBe(true);
    expect(store.hasUnsavedTabs()).toBe(true);
    store.setTabContent(id, 'hello');
    expect(store.getTab(id)?.isDirty).toBe(false);

    store.setTabContent(id, 'saved text');
    store.saveTab(id, 'saved text');
    expect(store.getTab(id)).toMatchObject({ isDirty: false, originalContent: 'saved text' });
    store.setTabContent(id, 'hello');
    expect(store.getTab(id)?.isDirty).toBe(true);
    store.markTabDirty(id, false);
    expect(store.hasUnsavedTabs()).toBe(false);
    store.markTabDirty(id);
    expect(store.getTab(id)?.isDirty).toBe(true);
  });

  it('finds tabs by exact path', () => {
    const store = storeWith(2);
    store.createTab('file1.txt', '/docs/file1.txt');
    expect(store.getTabByPath('/docs/file1.txt')?.id).toBe('tab-1');
    expect(store.getTabByPath('/docs/FILE1.txt')).toBeUndefined();
    expect(store.getTabByPath('')).toBeUndefined();
  });

  it('clears search highlights only from a tab with an editor and a list', () => {
    const store = storeWith(2);
    const { editor, removed } = fakeEditor();
    store.setSearchDecorations('tab-2', ['d1']);
    store.clearSearchDecorations('tab-2');
    expect(store.getTab('tab-2')?.searchDecorationIds).toEqual(['d1']);

    store.setTabEditor('tab-1', editor);
    store.clearSearchDecorations('tab-1');
    expect(removed).toEqual([]);
    store.setSearchDecorations('tab-1', ['d1', 'd2']);
    store.clearSearchDecorations('tab-1');
    expect(removed).toEqual([['d1', 'd2']]);
    expect(store.getTab('tab-1')?.searchDecorationIds).toEqual([]);
  });

  describe('bulk closes', () => {
    it('closeAllTabs disposes every editor and keeps the id counter', () => {
      const store = storeWith(2);
      const disposed: string[] = [];
      for (const id of ['tab-1', 'tab-2']) {
        store.setTabEditor(id, fakeEditor(() => disposed.push(id)).editor);
      }
      store.closeAllTabs();
      expect(disposed).toEqual(['tab-1', 'tab-2']);
      expect(store.getState()).toMatchObject({ tabs: [], activeTabId: null, nextTabId: 3 });
    });

    it('closeOtherTabs keeps and activates the tab, or does nothing for an unknown id', () => {
      const store = storeWith(3, 1);
      const disposed: string[] = [];
      store.setTabEditor('tab-1', fakeEditor(() => disposed.push('tab-1')).editor);
      store.setTabEditor('tab-2', fakeEditor(() => disposed.push('tab-2')).editor);
      const listener = vi.fn();
      store.subscribe(listener);
      store.closeOtherTabs('tab-7');
      expect(listener).not.toHaveBeenCalled();
      store.closeOtherTabs('tab-2');
      expect(ids(store)).toEqual(['tab-2']);
      expect(store.getState().activeTabId).toBe('tab-2');
      expect(disposed).toEqual(['tab-1']);
    });

    it.each([
      ['the last tab was active: the given tab', 'tab-1', 'tab-3', 'tab-1'],
      ['the given tab was active: it stays', 'tab-1', 'tab-1', 'tab-1'],
      ['a kept tab was active: it stays', 'tab-2', 'tab-1', 'tab-1'],
    ])('closeTabsToRight, when %s', (_, given, active, expected) => {
      const store = storeWith(3, Number(active.slice(4)));
      store.closeTabsToRight(given);
      expect(ids(store)).toEqual(['tab-1', 'tab-2', 'tab-3'].slice(0, Number(given.slice(4))));
      expect(store.getState().activeTabId).toBe(expected);
    });

    it('closeTabsToRight activates the given tab when none was active and survives a failing dispose', () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const store = storeWith(3);
      store.setState({ activeTabId: null });
      store.setTabEditor(
        'tab-2',
        fakeEditor(() => {
          throw new Error('boom');
        }).editor,
      );
      store.closeTabsToRight('tab-1');
      expect(ids(store)).toEqual(['tab-1']);
      expect(store.getState().activeTabId).toBe('tab-1');
      warn.mockRestore();
    });
  });
});
