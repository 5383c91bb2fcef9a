import { translate, type TranslationKey } from '../i18n';
import type { Tab, TabsStore } from '../state';

/** What a tab needs from outside the strip. */
export interface TabContext {
  readonly tabs: TabsStore;
  /** The native yes/no question; true only on yes. */
  ask(text: string): Promise<boolean>;
  copyText(text: string): Promise<void>;
  showInFolder(path: string): Promise<void>;
}

/** The label of a tab or an overflow entry: the name, marked when unsaved. */
export function tabLabel(tab: Pick<Tab, 'name' | 'isDirty'>): string {
  return tab.isDirty ? `${tab.name} •` : tab.name;
}

/** Removes an open tab context menu and its outside-click listener. */
let dismissOpenMenu: (() => void) | null = null;

type MenuEntry = { action: string; key: TranslationKey; run: () => void } | 'separator';

/** One tab in the strip. Components are rebuilt at every redraw of the strip. */
export class TabComponent {
  readonly element: HTMLDivElement;
  data: Tab;
  private readonly label: HTMLSpanElement;

  constructor(
    tab: Tab,
    strip: HTMLElement,
    private readonly context: TabContext,
  ) {
    this.data = tab;
    this.element = document.createElement('div');
    this.element.className = 'tab';
    this.element.dataset.tabId = tab.id;
    this.label = document.createElement('span');
    this.label.className = 'tab-label';
    const close = document.createElement('span');
    close.className = 'close';
    close.textContent = '✕';
    this.element.append(this.label, close);
    strip.append(this.element);

    this.element.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.target instanceof Node && close.contains(event.target)) return;
      this.context.tabs.setActiveTab(this.data.id);
    });
    close.addEventListener('click', (event) => {
      event.preventDefault();
      event.stopPropagation();
      void this.requestClose('requestCloseTab');
    });
    this.element.addEventListener('mousedown', (event) => {
      if (event.button !== 1) return;
      event.preventDefault();
      void this.closeTab();
    });
    this.element.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      this.showContextMenu(event);
    });
    this.label.addEventListener('dblclick', () => this.startRename());
  }

  updateDisplay(): void {
    const tab = this.context.tabs.getTab(this.data.id);
    if (!tab) return;
    this.data = tab;
    this.label.textContent = tabLabel(tab);
    this.label.title = tab.path || tab.name;
    this.element.classList.toggle('active', this.context.tabs.getState().activeTabId === tab.id);
  }

  /** Closes through the controller's hooks, which ask about unsaved changes. */
  private async requestClose(
    hook: 'requestCloseTab' | 'requestCloseOthers' | 'requestCloseRight' | 'requestCloseAll',
  ): Promise<void> {
    const { tabs } = this.context;
    const id = this.data.id;
    switch (hook) {
      case 'requestCloseTab':
        return window.requestCloseTab ? window.requestCloseTab(id) : tabs.closeTab(id);
      case 'requestCloseOthers':
        return window.requestCloseOthers ? window.requestCloseOthers(id) : tabs.closeOtherTabs(id);
      case 'requestCloseRight':
        return window.requestCloseRight ? window.requestCloseRight(id) : tabs.closeTabsToRight(id);
      case 'requestCloseAll':
        return window.requestCloseAll ? window.requestCloseAll() : tabs.closeAllTabs();
    }
  }

  /** The middle-click close: a yes/no question for unsaved text, no save offered. */
  async closeTab(): Promise<void> {
    try {
      const tab = this.context.tabs.getTab(this.data.id);
      if (!tab) return;
      if (tab.isDirty) {
        const yes = await this.context.ask(`File "${tab.name}" has unsaved changes. Close anyway?`);
        if (!yes) return;
      }
      this.context.tabs.closeTab(tab.id);
    } catch (error) {
      console.error('Failed to close tab:', error);
    }
  }

  showContextMenu(event: MouseEvent): void {
    dismissOpenMenu?.();
    const menu = document.createElement('div');
    menu.className = 'context-menu tab-context-menu';
    menu.style.left = `${event.clientX}px`;
    menu.style.top = `${event.clientY}px`;
    const path = this.data.path;
    const entries: MenuEntry[] = [
      {
        action: 'close',
        key: 'context.close',
        run: () => void this.requestClose('requestCloseTab'),
      },
      {
        action: 'close-others',
        key: 'context.closeOthers',
        run: () => void this.requestClose('requestCloseOthers'),
      },
      {
        action: 'close-right',
        key: 'context.closeRight',
        run: () => void this.requestClose('requestCloseRight'),
      },
      {
        action: 'close-all',
        key: 'context.closeAll',
        run: () => void this.requestClose('requestCloseAll'),
      },
      'separator',
      { action: 'rename', key: 'context.rename', run: () => this.startRename() },
    ];
    if (path) {
      entries.push({
        action: 'reveal',
        key: 'context.revealInExplorer',
        run: () => {
          this.context.showInFolder(path).catch((error: unknown) => {
            console.error('Failed to show the file in its folder:', error);
          });
        },
      });
    }
    entries.push('separator', {
      action: 'copy-path',
      key: 'context.copyPath',
      run: () => {
        this.context.copyText(path).catch((error: unknown) => {
          console.error('Failed to copy the path:', error);
        });
      },
    });

    const actions = new Map<string, () => void>();
    for (const entry of entries) {
      const item = document.createElement('div');
      if (entry === 'separator') {
        item.className = 'context-menu-separator';
      } else {
        item.className = 'context-menu-item';
        item.dataset.action = entry.action;
        item.textContent = translate(entry.key);
        actions.set(entry.action, entry.run);
      }
      menu.append(item);
    }

    let outsideClick: (() => void) | null = null;
    const dismiss = () => {
      menu.remove();
      if (outsideClick) document.removeEventListener('click', outsideClick);
      if (dismissOpenMenu === dismiss) dismissOpenMenu = null;
    };
    menu.addEventListener('click', (click) => {
      const item =
        click.target instanceof Element ? click.target.closest<HTMLElement>('[data-action]') : null;
      const run = item?.dataset.action ? actions.get(item.dataset.action) : undefined;
      run?.();
      dismiss();
    });
    document.body.append(menu);
    dismissOpenMenu = dismiss;
    // Added on the next turn, so the click that opened nothing yet cannot close it.
    setTimeout(() => {
      if (!menu.isConnected) return;
      outsideClick = dismiss;
      document.addEventListener('click', outsideClick);
    }, 0);
  }

  startRename(): void {
    const { tabs } = this.context;
    const original = this.data.name;
    const input = document.createElement('input');
    input.type = 'text';
    input.className = 'tab-rename-input';
    input.value = original;
    this.label.style.display = 'none';
    this.element.insertBefore(input, this.label);

    let finished = false;
    const finish = (commit: boolean) => {
      if (finished) return;
      finished = true;
      const name = input.value.trim();
      input.remove();
      this.label.style.display = '';
      if (commit && name !== '' && name !== original && tabs.getTab(this.data.id)) {
        tabs.updateTab(this.data.id, { name });
        this.updateDisplay();
      }
    };
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        finish(true);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        finish(false);
      }
    });
    input.addEventListener('blur', () => finish(true));
    // Clicks in the input must neither activate the tab nor start a drag.
    input.addEventListener('click', (event) => event.stopPropagation());
    input.focus();
    input.select();
  }

  getElement(): HTMLDivElement {
    return this.element;
  }

  getData(): Tab {
    return this.data;
  }

  destroy(): void {
    this.element.remove();
  }
}
