import type * as Monaco from 'monaco-editor';
import { Store } from './store';

export type TabEditor = Monaco.editor.IStandaloneCodeEditor;

/** One open tab. Records are replaced on every update, never changed in place. */
export interface Tab {
  readonly id: string;
  readonly name: string;
  /** Empty for a document never saved to a file. */
  readonly path: string;
  readonly isDirty: boolean;
  /** The text last read from or written to the file, or given at creation. */
  readonly originalContent: string;
  readonly editor?: TabEditor;
  readonly searchDecorationIds?: readonly string[];
}

export type TabChanges = Partial<Omit<Tab, 'id'>>;

export interface TabsState {
  readonly tabs: readonly Tab[];
  /** Null exactly when no tab is active. */
  readonly activeTabId: string | null;
  /** Only ever grows, so ids are never reused within one page load. */
  readonly nextTabId: number;
}

function freezeTabs(tabs: Tab[]): readonly Tab[] {
  return Object.freeze(tabs);
}

function disposeEditor(tab: Tab): void {
  if (!tab.editor) return;
  try {
    tab.editor.dispose();
  } catch (error) {
    // The tab goes away regardless; a broken editor must not keep it open.
    console.warn('Failed to dispose editor:', error);
  }
}

export class TabsStore extends Store<TabsState> {
  constructor() {
    super({ tabs: freezeTabs([]), activeTabId: null, nextTabId: 1 });
  }

  createTab(name: string, path = '', originalContent = ''): Tab {
    const { tabs, nextTabId } = this.getState();
    const tab: Tab = Object.freeze({
      id: `tab-${nextTabId}`,
      name,
      path,
      isDirty: false,
      originalContent,
    });
    this.setState({
      tabs: freezeTabs([...tabs, tab]),
      activeTabId: tab.id,
      nextTabId: nextTabId + 1,
    });
    return tab;
  }

  closeTab(tabId: string): void {
    const { tabs, activeTabId } = this.getState();
    const index = tabs.findIndex((tab) => tab.id === tabId);
    if (index === -1) {
      this.setState({});
      return;
    }
    const remaining = tabs.filter((tab) => tab.id !== tabId);
    let nextActive = activeTabId;
    if (activeTabId === tabId) {
      // The right-hand neighbour moves into the closed tab's place.
      nextActive = remaining[Math.min(index, remaining.length - 1)]?.id ?? null;
    }
    disposeEditor(tabs[index]!);
    this.setState({ tabs: freezeTabs(remaining), activeTabId: nextActive });
  }

  /** Does nothing, and notifies nobody, for an unknown id. */
  setActiveTab(tabId: string): void {
    if (!this.getTab(tabId)) return;
    this.setState({ activeTabId: tabId });
  }

  updateTab(tabId: string, changes: TabChanges): void {
    const tabs = this.getState().tabs.map((tab) =>
      tab.id === tabId ? Object.freeze({ ...tab, ...changes }) : tab,
    );
    this.setState({ tabs: freezeTabs(tabs) });
  }

  markTabDirty(tabId: string, isDirty = true): void {
    this.updateTab(tabId, { isDirty });
  }

  setTabEditor(tabId: string, editor: TabEditor): void {
    this.updateTab(tabId, { editor });
  }

  /**
   * Compares the whole text with the baseline, so undoing back to it makes
   * the tab clean again. The text itself is not kept.
   */
  setTabContent(tabId: string, content: string): void {
    const tab = this.getTab(tabId);
    if (!tab) return;
    this.updateTab(tabId, { isDirty: content !== (tab.originalContent ?? '') });
  }

  saveTab(tabId: string, content: string): void {
    this.updateTab(tabId, { isDirty: false, originalContent: content });
  }

  getTab(tabId: string): Tab | undefined {
    return this.getState().tabs.find((tab) => tab.id === tabId);
  }

  getActiveTab(): Tab | undefined {
    const { activeTabId } = this.getState();
    return activeTabId === null ? undefined : this.getTab(activeTabId);
  }

  getTabByPath(path: string): Tab | undefined {
    return this.getState().tabs.find((tab) => tab.path === path);
  }

  hasUnsavedTabs(): boolean {
    return this.getState().tabs.some((tab) => tab.isDirty);
  }

  setSearchDecorations(tabId: string, decorationIds: readonly string[]): void {
    this.updateTab(tabId, { searchDecorationIds: Object.freeze([...decorationIds]) });
  }

  clearSearchDecorations(tabId: string): void {
    const tab = this.getTab(tabId);
    if (!tab?.editor || !tab.searchDecorationIds) return;
    tab.editor.removeDecorations([...tab.searchDecorationIds]);
    this.updateTab(tabId, { searchDecorationIds: Object.freeze([]) });
  }

  closeAllTabs(): void {
    this.getState().tabs.forEach(disposeEditor);
    this.setState({ tabs: freezeTabs([]), activeTabId: null });
  }

  closeOtherTabs(tabId: string): void {
    const keep = this.getTab(tabId);
    if (!keep) return;
    for (const tab of this.getState().tabs) {
      if (tab !== keep) disposeEditor(tab);
    }
    this.setState({ tabs: freezeTabs([keep]), activeTabId: tabId });
  }

  closeTabsToRight(tabId: string): void {
    const { tabs, activeTabId } = this.getState();
    const index = tabs.findIndex((tab) => tab.id === tabId);
    if (index === -1) return;
    const kept = tabs.slice(0, index + 1);
    tabs.slice(index + 1).forEach(disposeEditor);
    const activeKept = activeTabId !== null && kept.some((tab) => tab.id === activeTabId);
    this.setState({ tabs: freezeTabs(kept), activeTabId: activeKept ? activeTabId : tabId });
  }
}
