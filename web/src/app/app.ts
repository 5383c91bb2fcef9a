import {
  ask,
  handleHistoryCommands,
  listen,
  localFileUrl,
  message,
  showInFolder,
  type ApiClient,
} from '../api';
import { EditorManager, editorText, runEditorAction, type Editor } from '../editor/editor-manager';
import {
  applyTranslations,
  initLocale,
  isLocale,
  registerDictionaries,
  setLocale,
  switchLanguage,
  translate,
  updateNativeMenuLabels,
} from '../i18n';
import { matchesShortcut, shortcutKeys, type ShortcutTable, loadShortcuts } from '../shortcuts';
import type { SettingsStore, Tab, TabsStore } from '../state';
import { copyText } from '../tabs/clipboard';
import { placeMenu, setupWheelScrolling } from '../tabs/overflow-menu';
import { TabComponent, tabLabel, type TabContext } from '../tabs/tab-component';
import {
  applyStartupTheme,
  chooseBuiltInTheme,
  handleThemeMenu,
  isThemeMenuId,
  type ThemeManager,
} from '../theme';
import {
  basename,
  computeTabsRenderSignature,
  hasExtension,
  isImagePath,
  suggestedSaveName,
} from './paths';

export type UnsavedAnswer = 'save' | 'discard' | 'cancel';

/** The search panel, as the controller drives it. */
export interface SearchPanelHost {
  show(): void;
  hide(): void;
}

/** The projects sidebar, as the controller drives it. */
export interface FileExplorerHost {
  openFolder(): Promise<void>;
  removeAllFolders(): void;
}

export interface AppContext {
  readonly tabs: TabsStore;
  readonly settings: SettingsStore;
  readonly api: ApiClient;
  readonly themes: ThemeManager;
}

const CLEAN_EXIT_KEY = 'quillary.cleanExit';

function element<T extends HTMLElement = HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The page has no #${id}`);
  return found as T;
}

function isInside(target: EventTarget | null, selector: string): boolean {
  return target instanceof Element && target.closest(selector) !== null;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** The page's root: builds the components and routes native input, keys and hooks. */
export class App {
  readonly tabsContainer: HTMLElement;
  readonly welcomeContainer: HTMLElement;
  readonly editorContainer: HTMLElement;
  readonly tabsOverflowBtn: HTMLElement;
  readonly tabsOverflowMenu: HTMLElement;
  readonly editor: EditorManager;
  searchPanel: SearchPanelHost | null = null;
  fileExplorer: FileExplorerHost | null = null;
  readonly tabComponents = new Map<string, TabComponent>();
  prevTabsSignature = '';
  /** Known once drafts are prepared; until then drafts are neither removed nor cleared. */
  draftsDir: string | null = null;
  confirmOverlay: HTMLDivElement | null = null;
  confirmMessageEl: HTMLParagraphElement | null = null;
  confirmResolve: ((answer: UnsavedAnswer) => void) | null = null;
  /** Where the keyboard focus was before the dialog took it. */
  private focusBeforeConfirm: Element | null = null;

  private readonly tabs: TabsStore;
  private readonly settings: SettingsStore;
  private readonly api: ApiClient;
  private readonly themes: ThemeManager;
  private readonly tabContext: TabContext;

  constructor(context: AppContext) {
    this.tabs = context.tabs;
    this.settings = context.settings;
    this.api = context.api;
    this.themes = context.themes;
    this.tabContext = { tabs: this.tabs, ask: (text) => ask(text), copyText, showInFolder };
    this.tabsContainer = element('tabs');
    this.welcomeContainer = element('welcome');
    this.editorContainer = element('editor-container');
    this.tabsOverflowBtn = element('tabs-overflow-btn');
    this.tabsOverflowMenu = element('tabs-overflow-menu');

    registerDictionaries();
    initLocale();
    applyTranslations();
    void updateNativeMenuLabels(this.api);
    applyStartupTheme(this.themes);

    this.editor = new EditorManager(this.editorContainer, {
      tabs: this.tabs,
      settings: this.settings,
      api: this.api,
      themes: this.themes,
    });

    element('welcome-open-file').addEventListener('click', () => void this.openFile());
    element('welcome-new-file').addEventListener('click', () => void this.createNewFile());

    handleHistoryCommands((command) => this.editor.runHistoryCommand(command));
    this.setupShortcuts();
    this.setupMenuListeners();
    this.setupOpenWithListener();
    void this.openStartupPaths();
    this.setupTabsOverflowMenu();
    setupWheelScrolling(this.tabsContainer);

    // Only the editors keep a context menu; the web view's own menu (with
    // Reload and Inspect) never shows.
    document.addEventListener('contextmenu', (event) => {
      if (isInside(event.target, '.monaco-editor')) return;
      event.preventDefault();
      event.stopPropagation();
    });

    this.subscribeToTabs();
    this.updateWelcomeState();
    this.initConfirmModal();
  }

  /** Starts loading the editor after start-up, so the welcome card never waits for it. */
  preloadEditor(): void {
    setTimeout(() => void this.editor.load(), 0);
  }

  // ---- Start-up wiring -------------------------------------------------

  setupShortcuts(): void {
    const table: ShortcutTable = loadShortcuts();
    const first = (action: keyof ShortcutTable) => shortcutKeys(table[action])[0];
    const editorActions: readonly [string, (editor: Editor) => void][] = [
      [
        'addCursorToNextMatch',
        (e) => runEditorAction(e, 'editor.action.addSelectionToNextFindMatch'),
      ],
      ['selectAllOccurrences', (e) => runEditorAction(e, 'editor.action.selectHighlights')],
      ['deleteLine', (e) => runEditorAction(e, 'editor.action.deleteLines')],
      ['toggleLineComment', (e) => runEditorAction(e, 'editor.action.commentLine')],
      ['duplicateSelection', (e) => this.editor.duplicateSelectionsAfterCursor(e)],
    ];
    document.addEventListener(
      'keydown',
      (event) => {
        if (isInside(event.target, '.modal')) return;
        const stop = () => {
          event.preventDefault();
          event.stopPropagation();
        };
        if (shortcutKeys(table.preventReload).some((key) => matchesShortcut(event, key))) {
          stop();
          return;
        }
        if (matchesShortcut(event, first('saveAs'))) {
          stop();
          void this.saveActiveFileAs();
          return;
        }
        if (matchesShortcut(event, first('save'))) {
          stop();
          void this.saveActiveFile();
          return;
        }
        if (matchesShortcut(event, first('find'))) {
          // A focused editor still gets the key and closes its own find widget.
          event.preventDefault();
          this.showFindPanel();
          return;
        }
        if (!isInside(event.target, '.monaco-editor') && !isInside(event.target, '#search-panel')) {
          const editor = this.tabs.getActiveTab()?.editor;
          if (editor) {
            for (const [action, run] of editorActions) {
              if (matchesShortcut(event, first(action))) {
                event.preventDefault();
                run(editor);
                return;
              }
            }
          }
        }
        if (event.key === 'Escape' && this.settings.getState().searchPanelVisible) {
          stop();
          this.hideFindPanel();
        }
      },
      true,
    );
  }

  setupMenuListeners(): void {
    listen<unknown>('menu-event', (id) => {
      this.handleMenuEvent(id).catch((error: unknown) => {
        console.error('Failed to handle menu event:', error);
      });
    });
  }

  private async handleMenuEvent(id: unknown): Promise<void> {
    if (typeof id !== 'string') return;
    switch (id) {
      case 'new_file':
        return this.createNewFile();
      case 'open_file':
        return this.openFile();
      case 'open_folder':
        if (this.fileExplorer) await this.fileExplorer.openFolder();
        else console.info('Projects sidebar not available yet:', id);
        return;
      case 'save':
        return this.saveActiveFile();
      case 'save_as':
        return this.saveActiveFileAs();
      case 'close_tab': {
        const active = this.tabs.getActiveTab();
        if (active) await this.closeTab(active.id);
        return;
      }
      case 'find':
      case 'replace':
        this.showFindPanel();
        return;
      case 'select_all_occurrences': {
        const editor = this.tabs.getActiveTab()?.editor;
        if (editor) runEditorAction(editor, 'editor.action.selectHighlights');
        return;
      }
      case 'quit_app':
        return this.handleQuitRequest();
      case 'reset_settings':
        return this.resetAllSettings();
      case 'ai_settings':
      case 'ai_manage_templates':
        console.info('AI settings not available yet:', id);
        return;
    }
    if (isThemeMenuId(id)) {
      await handleThemeMenu(id, { manager: this.themes, api: this.api });
      return;
    }
    const code = id.startsWith('language_') ? id.slice('language_'.length) : undefined;
    if (isLocale(code)) await switchLanguage(code, this.api);
  }

  setupOpenWithListener(): void {
    listen<unknown>('open-paths', (payload) => {
      this.openPaths(payload).catch((error: unknown) => {
        console.error('Failed to handle open-paths event', error);
      });
    });
  }

  private async openPaths(payload: unknown): Promise<void> {
    let paths: unknown = payload;
    if (typeof payload === 'object' && payload !== null && !Array.isArray(payload)) {
      paths = (payload as { paths?: unknown }).paths;
    }
    if (!Array.isArray(paths)) return;
    for (const path of paths as unknown[]) {
      if (typeof path === 'string') await this.openFileByPath(path, basename(path));
    }
  }

  async openStartupPaths(): Promise<void> {
    try {
      for (const path of await this.api.getStartupPaths()) {
        await this.openFileByPath(path, basename(path));
      }
    } catch (error) {
      console.warn('No startup paths or failed to process:', error);
    }
  }

  // ---- Redraw ----------------------------------------------------------

  subscribeToTabs(): void {
    this.tabs.subscribe((state) => {
      const signature = computeTabsRenderSignature(state);
      if (signature === this.prevTabsSignature) return;
      this.prevTabsSignature = signature;
      this.renderTabs();
    });
  }

  computeTabsRenderSignature(): string {
    return computeTabsRenderSignature(this.tabs.getState());
  }

  renderTabs(): void {
    const { tabs } = this.tabs.getState();
    this.tabsContainer.replaceChildren();
    this.tabComponents.clear();
    for (const tab of tabs) {
      const component = new TabComponent(tab, this.tabsContainer, this.tabContext);
      this.tabComponents.set(tab.id, component);
      component.updateDisplay();
    }
    this.removeOrphanedEditorWrappers(tabs);
    const active = this.tabs.getActiveTab();
    if (active && isImagePath(active.path)) {
      this.showImage(active);
    } else if (active) {
      this.editor.switchToTab(active);
    }
    this.updateWelcomeState();
  }

  // A tab closed straight through the store (the middle click) leaves its
  // empty wrapper behind.
  private removeOrphanedEditorWrappers(tabs: readonly Tab[]): void {
    const open = new Set(tabs.map((tab) => `editor-${tab.id}`));
    for (const child of [...this.editorContainer.children]) {
      if (child.id.startsWith('editor-') && !open.has(child.id)) child.remove();
    }
  }

  private showImage(tab: Tab): void {
    const url = localFileUrl(tab.path);
    const shown = this.editorContainer.firstElementChild;
    const shownImage = shown?.classList.contains('image-viewer')
      ? shown.querySelector('img')
      : null;
    // A redraw for another reason keeps the picture instead of reloading it.
    if (this.editorContainer.childElementCount === 1 && shownImage?.getAttribute('src') === url) {
      shownImage.alt = tab.name;
      // Showing a text tab in the meantime may have hidden it.
      (shown as HTMLElement).style.display = '';
      return;
    }
    // Detaching the editor wrappers keeps their editors alive; showing a
    // text tab again puts its wrapper back.
    this.editorContainer.replaceChildren();
    const viewer = document.createElement('div');
    viewer.className = 'image-viewer';
    viewer.style.width = '100%';
    viewer.style.height = '100%';
    const image = document.createElement('img');
    image.src = url;
    image.alt = tab.name;
    viewer.append(image);
    this.editorContainer.append(viewer);
  }

  updateWelcomeState(): void {
    const hasTabs = this.tabs.getState().tabs.length > 0;
    this.welcomeContainer.classList.toggle('hidden', hasTabs);
    this.editorContainer.style.display = hasTabs ? 'block' : 'none';
  }

  // ---- Overflow menu ---------------------------------------------------

  setupTabsOverflowMenu(): void {
    this.tabsOverflowBtn.addEventListener('click', (event) => {
      event.stopPropagation();
      this.populateTabsOverflowMenu();
      const rect = this.tabsOverflowBtn.getBoundingClientRect();
      this.showTabsOverflowMenu(rect.left, rect.bottom + 4);
    });
    document.addEventListener('click', () => this.hideTabsOverflowMenu());
    window.addEventListener('blur', () => this.hideTabsOverflowMenu());
    window.addEventListener('resize', () => this.hideTabsOverflowMenu());
  }

  populateTabsOverflowMenu(): void {
    this.tabsOverflowMenu.replaceChildren();
    for (const tab of this.tabs.getState().tabs) {
      const entry = document.createElement('div');
      entry.className = 'context-menu-item';
      entry.textContent = tabLabel(tab);
      entry.title = tab.path;
      entry.dataset.tabId = tab.id;
      const close = document.createElement('span');
      close.className = 'overflow-close';
      close.textContent = '✕';
      close.style.float = 'right';
      close.style.opacity = '0.8';
      close.style.marginLeft = '8px';
      entry.append(close);
      close.addEventListener('click', (event) => {
        event.stopPropagation();
        void this.closeTab(tab.id).then(() => this.populateTabsOverflowMenu());
      });
      entry.addEventListener('click', (event) => {
        event.stopPropagation();
        this.tabs.setActiveTab(tab.id);
        this.hideTabsOverflowMenu();
      });
      this.tabsOverflowMenu.append(entry);
    }
  }

  showTabsOverflowMenu(x: number, y: number): void {
    const menu = this.tabsOverflowMenu;
    menu.classList.remove('hidden');
    const { left, top } = placeMenu(
      x,
      y,
      { width: menu.offsetWidth, height: menu.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    );
    menu.style.left = `${left}px`;
    menu.style.top = `${top}px`;
  }

  hideTabsOverflowMenu(): void {
    this.tabsOverflowMenu.classList.add('hidden');
  }

  // ---- Search panel ----------------------------------------------------

  showFindPanel(): void {
    this.searchPanel?.show();
  }

  private hideFindPanel(): void {
    if (this.searchPanel) this.searchPanel.hide();
    else this.settings.hideSearchPanel();
  }

  // ---- Documents -------------------------------------------------------

  async createNewFile(): Promise<void> {
    try {
      let name = await this.api.createNewFile();
      if (!name) name = translate('common.untitled');
      if (!hasExtension(name)) name += '.txt';
      this.tabs.createTab(name, '', '');
    } catch (error) {
      console.error('createNewFile failed', error);
    }
  }

  async openFile(): Promise<void> {
    let path: string | null;
    try {
      path = await this.api.openFileDialog();
    } catch (error) {
      console.error('openFile failed', error);
      return;
    }
    if (path) await this.openFileByPath(path, basename(path));
  }

  async openFileByPath(path: string, name: string): Promise<void> {
    try {
      const open = this.tabs.getTabByPath(path);
      if (open) {
        this.tabs.setActiveTab(open.id);
        return;
      }
      if (isImagePath(path)) {
        this.tabs.createTab(name, path, '');
        return;
      }
      const text = await this.api.readFile(path);
      // The same file may have been opened another way while it was read.
      const opened = this.tabs.getTabByPath(path);
      if (opened) this.tabs.setActiveTab(opened.id);
      else this.tabs.createTab(name, path, text);
    } catch (error) {
      console.error('Failed to open file:', error);
      const reason = error instanceof Error ? error.message : String(error);
      // Awaited like an alert, so that several failures come one at a time.
      await message(translate('alert.failedToOpenFile', { error: reason }), {
        kind: 'error',
      }).catch((failure: unknown) => console.error('Failed to show the alert:', failure));
    }
  }

  async saveActiveFile(): Promise<void> {
    try {
      const tab = this.tabs.getActiveTab();
      if (!tab?.editor) return;
      let path = tab.path;
      if (!path) {
        const chosen = await this.api.saveFileDialog(
          suggestedSaveName(tab.name, translate('common.untitled')),
        );
        if (!chosen) return;
        path = hasExtension(chosen) ? chosen : `${chosen}.txt`;
        this.tabs.updateTab(tab.id, { path, name: basename(path) });
      }
      await this.writeTab(tab.id, path);
    } catch (error) {
      console.error('saveActiveFile failed', error);
    }
  }

  async saveActiveFileAs(): Promise<void> {
    try {
      const tab = this.tabs.getActiveTab();
      if (!tab?.editor) return;
      const path = await this.api.saveFileDialog(
        suggestedSaveName(tab.name, translate('common.untitled')),
      );
      if (!path) return;
      await this.writeTab(tab.id, path);
      this.tabs.updateTab(tab.id, { path, name: basename(path) });
    } catch (error) {
      console.error('saveActiveFileAs failed', error);
    }
  }

  private async writeTab(tabId: string, path: string): Promise<void> {
    const editor = this.tabs.getTab(tabId)?.editor;
    if (!editor) throw new Error('The tab has no editor');
    const text = editorText(editor);
    await this.api.writeFile(path, text);
    this.editor.markSaved(tabId, text);
    await this.removeDraft(tabId);
  }

  private async removeDraft(tabId: string): Promise<void> {
    if (this.draftsDir === null) return;
    try {
      await this.api.removeFile(`${this.draftsDir}/${tabId}.json`);
    } catch {
      // A draft left behind is harmless; it must not stop a save or close.
    }
  }

  private async clearDrafts(): Promise<void> {
    if (this.draftsDir === null) return;
    try {
      await this.api.clearDir(this.draftsDir);
    } catch {
      // As above.
    }
  }

  async closeTab(tabId: string): Promise<void> {
    try {
      const tab = this.tabs.getTab(tabId);
      if (!tab) return;
      if (tab.isDirty) {
        const answer = await this.askUnsavedSingle(tab.name);
        // The tab may have been closed another way while the question was open.
        if (answer === 'cancel' || !this.tabs.getTab(tabId)) return;
        if (answer === 'save') {
          this.tabs.setActiveTab(tabId);
          await this.saveActiveFile();
          if (this.tabs.getTab(tabId)?.isDirty !== false) return;
        }
      }
      await this.removeDraft(tabId);
      document.getElementById(`editor-${tabId}`)?.remove();
      this.tabs.closeTab(tabId);
    } catch (error) {
      console.error('closeTab failed', error);
    }
  }

  async closeAllTabs(): Promise<void> {
    for (const { id } of this.tabs.getState().tabs) await this.closeTab(id);
    if (this.tabs.getState().tabs.length === 0) await this.clearDrafts();
  }

  async closeOtherTabs(tabId: string): Promise<void> {
    const others = this.tabs.getState().tabs.filter((tab) => tab.id !== tabId);
    for (const { id } of others) await this.closeTab(id);
  }

  async closeTabsToRight(tabId: string): Promise<void> {
    const { tabs } = this.tabs.getState();
    const index = tabs.findIndex((tab) => tab.id === tabId);
    if (index === -1) return;
    for (const { id } of tabs.slice(index + 1)) await this.closeTab(id);
  }

  async handleQuitRequest(): Promise<void> {
    try {
      const dirty = this.tabs.getState().tabs.filter((tab) => tab.isDirty);
      if (dirty.length > 0) {
        const answer = await this.askUnsavedMulti(dirty.length);
        if (answer === 'cancel') return;
        if (answer === 'save') {
          for (const { id } of dirty) {
            if (!this.tabs.getTab(id)) continue;
            this.tabs.setActiveTab(id);
            await this.saveActiveFile();
            if (this.tabs.getTab(id)?.isDirty) return;
          }
        } else {
          await this.clearDrafts();
        }
      }
      try {
        storage()?.setItem(CLEAN_EXIT_KEY, 'true');
      } catch {
        // The flag only spares the next start a question about drafts.
      }
      await this.api.quitApp();
    } catch (error) {
      console.error('Quit failed', error);
    }
  }

  // ---- Unsaved-changes dialog -------------------------------------------

  initConfirmModal(): void {
    if (this.confirmOverlay) return;
    const overlay = document.createElement('div');
    overlay.className = 'modal-overlay';
    overlay.style.display = 'none';
    overlay.style.pointerEvents = 'none';
    const dialog = document.createElement('div');
    dialog.className = 'modal';
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    const text = document.createElement('p');
    const actions = document.createElement('div');
    actions.className = 'actions';
    const buttons: [string, string, UnsavedAnswer][] = [
      ['btn', translate('button.cancel'), 'cancel'],
      ['btn', translate('button.dontSave'), 'discard'],
      ['btn primary', translate('button.save'), 'save'],
    ];
    for (const [className, label, answer] of buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = className;
      button.textContent = label;
      button.dataset.answer = answer;
      button.addEventListener('click', () => this.finishConfirm(answer));
      actions.append(button);
    }
    dialog.append(text, actions);
    overlay.append(dialog);
    overlay.addEventListener('click', (event) => {
      if (event.target === overlay) this.finishConfirm('cancel');
    });
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && overlay.classList.contains('show')) {
        event.preventDefault();
        this.finishConfirm('cancel');
      }
    });
    document.body.append(overlay);
    this.confirmOverlay = overlay;
    this.confirmMessageEl = text;
  }

  askUnsavedSingle(name: string): Promise<UnsavedAnswer> {
    return this.askUnsaved(translate('confirm.unsavedSingle', { name }));
  }

  askUnsavedMulti(count: number): Promise<UnsavedAnswer> {
    return this.askUnsaved(translate('confirm.unsavedMulti', { count }));
  }

  private askUnsaved(text: string): Promise<UnsavedAnswer> {
    const overlay = this.confirmOverlay;
    if (!overlay || !this.confirmMessageEl) return Promise.resolve('cancel');
    // One question at a time: an older one still open is answered Cancel,
    // so that no operation waits for ever.
    if (this.confirmResolve) this.finishConfirm('cancel');
    this.confirmMessageEl.textContent = text;
    overlay.classList.add('show');
    overlay.style.display = 'flex';
    overlay.style.pointerEvents = 'auto';
    this.focusBeforeConfirm = document.activeElement;
    overlay.querySelector<HTMLButtonElement>('button.primary')?.focus();
    return new Promise((resolve) => {
      this.confirmResolve = resolve;
    });
  }

  finishConfirm(answer: UnsavedAnswer): void {
    const overlay = this.confirmOverlay;
    if (overlay) {
      overlay.classList.remove('show');
      overlay.style.display = 'none';
      overlay.style.pointerEvents = 'none';
    }
    const resolve = this.confirmResolve;
    this.confirmResolve = null;
    const previous = this.focusBeforeConfirm;
    this.focusBeforeConfirm = null;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    resolve?.(answer);
  }

  // ---- Settings ----------------------------------------------------------

  async resetAllSettings(): Promise<void> {
    try {
      if (!(await ask(translate('confirm.resetSettings')))) return;
      const store = storage();
      if (store) {
        const keys: string[] = [];
        for (let i = 0; i < store.length; i++) {
          const key = store.key(i);
          if (key !== null) keys.push(key);
        }
        for (const key of keys) {
          if (key !== 'quillary-settings' && !key.startsWith('quillary.')) continue;
          try {
            store.removeItem(key);
          } catch {
            // A key that cannot be removed keeps its value; the rest go.
          }
        }
      }
      chooseBuiltInTheme(this.themes, 'dark');
      setLocale('en');
      applyTranslations();
      void updateNativeMenuLabels(this.api);
      this.fileExplorer?.removeAllFolders();
    } catch (error) {
      console.error('Failed to reset settings:', error);
    }
  }
}
