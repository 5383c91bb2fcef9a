import type * as Monaco from 'monaco-editor';
import type { ApiClient } from '../api';
import type { SettingsStore, Tab, TabsStore } from '../state';
import type { ThemeManager } from '../theme';
import { loadShortcuts, shortcutKeys, toEditorKeybinding, type ShortcutAction } from '../shortcuts';
import { planDuplication } from './duplicate';
import { detectLanguage } from './language';
import { loadMonaco, type MonacoApi } from './monaco';

export type Editor = Monaco.editor.IStandaloneCodeEditor;

/**
 * Called after every content change. The text is built only when asked for,
 * so a listener that does not need it on every keystroke costs nothing.
 */
export type ContentChangedCallback = (tab: Tab, text: () => string) => void;

export interface EditorHostContext {
  readonly tabs: TabsStore;
  readonly settings: SettingsStore;
  readonly api: Pick<ApiClient, 'readFile' | 'writeFile'>;
  readonly themes: ThemeManager;
}

const EDITOR_OPTIONS: Monaco.editor.IStandaloneEditorConstructionOptions = {
  automaticLayout: true,
  minimap: { enabled: true },
  scrollBeyondLastLine: false,
  wordWrap: 'bounded',
  wordWrapColumn: 120,
  lineNumbers: 'on',
  glyphMargin: true,
  folding: true,
  selectOnLineNumbers: true,
  matchBrackets: 'always',
  contextmenu: true,
  unicodeHighlight: {
    ambiguousCharacters: false,
    invisibleCharacters: false,
    includeComments: false,
    includeStrings: false,
    nonBasicASCII: false,
  },
  fontSize: 14,
  fontFamily: 'Consolas, Monaco, Menlo, "Ubuntu Mono", monospace',
  renderWhitespace: 'selection',
  multiCursorModifier: 'ctrlCmd',
  formatOnPaste: true,
  formatOnType: true,
  selectionHighlight: true,
  occurrencesHighlight: 'singleFile',
  find: {
    addExtraSpaceOnTop: false,
    autoFindInSelection: 'never',
    seedSearchStringFromSelection: 'always',
  },
};

const EDITOR_ACTIONS: Partial<Record<ShortcutAction, string>> = {
  formatDocument: 'editor.action.formatDocument',
  quickFix: 'editor.action.quickFix',
  addCursorToNextMatch: 'editor.action.addSelectionToNextFindMatch',
  selectAllOccurrences: 'editor.action.selectHighlights',
  deleteLine: 'editor.action.deleteLines',
  toggleLineComment: 'editor.action.commentLine',
};

// Monaco's own find widget stays closed: the page has its search panel.
const FIND_WIDGET_COMMANDS = [
  'actions.find',
  'actions.findWithSelection',
  'editor.action.startFindReplaceAction',
  'editor.action.nextMatchFindAction',
  'editor.action.previousMatchFindAction',
  'editor.action.nextSelectionMatchFindAction',
  'editor.action.previousSelectionMatchFindAction',
];

const BOUND_ACTIONS: readonly ShortcutAction[] = [
  'find',
  'save',
  'formatDocument',
  'quickFix',
  'addCursorToNextMatch',
  'selectAllOccurrences',
  'deleteLine',
  'toggleLineComment',
  'duplicateSelection',
];

function attempt(action: () => void): void {
  try {
    action();
  } catch {
    // Each step stands alone: one failing must not stop the others.
  }
}

/** The editor's whole text, with a byte order mark kept as it was read. */
export function editorText(editor: Editor): string {
  return editor.getModel()?.getValue(undefined, true) ?? '';
}

/** Runs an editor action, only when the editor has it. */
export function runEditorAction(editor: Editor, id: string): void {
  editor
    .getAction(id)
    ?.run()
    .catch((error: unknown) => console.error(`Editor action ${id} failed:`, error));
}

let editorCount = 0;

/**
 * Owns one Monaco editor per text tab inside the editor area. Editors are
 * created when their tab is first shown and stay, hidden, until it closes.
 */
export class EditorManager {
  currentEditor: Editor | null = null;
  resizeObserver: ResizeObserver | null = null;
  onContentChanged: ContentChangedCallback | null = null;

  private monaco: MonacoApi | null = null;
  private loading: Promise<MonacoApi | null> | null = null;
  /** The tab to show as soon as Monaco has loaded. */
  private pendingTabId: string | null = null;

  constructor(
    readonly container: HTMLElement,
    private readonly context: EditorHostContext,
  ) {
    this.setupResizeObserver();
  }

  private get tabs(): TabsStore {
    return this.context.tabs;
  }

  /** Loads Monaco once; the tab asked for in the meantime is shown then. */
  load(): Promise<MonacoApi | null> {
    this.loading ??= loadMonaco().then(
      (monaco) => {
        performance.mark('quillary:editor-loaded');
        this.monaco = monaco;
        // Nobody awaits the load: a failure here is logged, never rejected.
        try {
          // A rule with no key removes every key of the command.
          monaco.editor.addKeybindingRules(
            FIND_WIDGET_COMMANDS.map((command) => ({ keybinding: 0, command: `-${command}` })),
          );
          this.context.themes.connectEditor(monaco.editor);
          const pending = this.pendingTabId && this.tabs.getTab(this.pendingTabId);
          this.pendingTabId = null;
          if (pending && this.tabs.getState().activeTabId === pending.id) {
            this.switchToTab(pending);
          }
        } catch (error) {
          console.error('Failed to set up the editor:', error);
        }
        return monaco;
      },
      (error: unknown) => {
        console.error('Failed to load the editor:', error);
        return null;
      },
    );
    return this.loading;
  }

  isReady(): boolean {
    return this.monaco !== null;
  }

  detectLanguage(path: string): string {
    return detectLanguage(path);
  }

  createEditor(tab: Tab, initialText = ''): Editor {
    const monaco = this.monaco;
    if (!monaco) throw new Error('The editor has not loaded yet');
    const wrapper = document.createElement('div');
    wrapper.id = `editor-${tab.id}`;
    wrapper.style.width = '100%';
    wrapper.style.height = '100%';
    wrapper.style.display = 'none';
    this.container.append(wrapper);
    // The text goes straight into the editor's new model: much cheaper for
    // large files than filling an existing model afterwards.
    const editor = monaco.editor.create(wrapper, {
      ...EDITOR_OPTIONS,
      value: initialText,
      language: this.detectLanguage(tab.path),
      theme: this.context.themes.getCurrentTheme()?.editorTheme ?? 'vs-dark',
    });
    this.setupEditorEvents(editor, tab);
    this.tabs.setTabEditor(tab.id, editor);
    return editor;
  }

  switchToTab(tab: Tab): void {
    if (!this.monaco) {
      this.pendingTabId = tab.id;
      this.hideAll();
      void this.load();
      return;
    }
    this.pendingTabId = null;
    let editor = this.tabs.getTab(tab.id)?.editor ?? null;
    if (editor) {
      const node = editor.getDomNode();
      if (node && !node.parentElement) document.getElementById(`editor-${tab.id}`)?.append(node);
    } else {
      const initialText = tab.originalContent ?? '';
      if (initialText === '' && tab.path) void this.loadFileContent(tab);
      this.createEditor(tab, initialText);
      editor = this.tabs.getTab(tab.id)?.editor ?? null;
    }
    this.hideAll();
    if (!editor) return;
    let wrapper = document.getElementById(`editor-${tab.id}`);
    if (!wrapper) {
      // The image viewer emptied the area. The editor measures itself
      // against the element it was created in, so that one goes back.
      wrapper = editor.getContainerDomNode();
      this.container.append(wrapper);
    }
    wrapper.style.display = 'block';
    this.currentEditor = editor;
    const shown = editor;
    attempt(() => shown.updateOptions({ minimap: { enabled: true } }));
    attempt(() => shown.layout());
    const focus = () => {
      // An open unsaved-changes question keeps the keyboard.
      if (
        this.context.settings.getState().searchPanelVisible ||
        document.querySelector('.modal-overlay.show')
      )
        return;
      attempt(() => shown.focus());
    };
    focus();
    // A wrapper that was hidden until now has its real size, and can take
    // the focus, only after this turn (the first tab shows the area after
    // its editor is switched to).
    setTimeout(() => {
      attempt(() => shown.layout());
      if (this.currentEditor === shown && !shown.hasWidgetFocus()) focus();
    }, 0);
  }

  private hideAll(): void {
    for (const child of this.container.children) {
      if (child instanceof HTMLElement) child.style.display = 'none';
    }
  }

  async loadFileContent(tab: Tab): Promise<void> {
    if (!tab.path) return;
    try {
      const text = await this.context.api.readFile(tab.path);
      this.tabs.updateTab(tab.id, { originalContent: text });
      const editor = this.tabs.getTab(tab.id)?.editor;
      const model = editor?.getModel();
      if (!editor || !model) return;
      // Text typed while the file was being read is kept, not overwritten,
      // and is measured against the text just read.
      if (model.getValueLength() === 0) model.setValue(text);
      else this.handleContentChange(editor, tab.id);
    } catch (error) {
      console.error('Failed to load file:', error);
    }
  }

  setupEditorEvents(editor: Editor, tab: Tab): void {
    editor.onDidChangeModelContent(() => this.handleContentChange(editor, tab.id));
    editor.onDidFocusEditorWidget(() => this.tabs.setActiveTab(tab.id));
    this.setupKeybindings(editor, tab);
  }

  private handleContentChange(editor: Editor, tabId: string): void {
    const model = editor.getModel();
    const tab = this.tabs.getTab(tabId);
    if (!model || !tab) return;
    let text: string | undefined;
    const fullText = () => (text ??= model.getValue(undefined, true));
    const baseline = tab.originalContent ?? '';
    // Different lengths settle it without building the whole text, which
    // matters on every keystroke in a large file.
    const isDirty =
      model.getValueLength(undefined, true) !== baseline.length || fullText() !== baseline;
    if (isDirty !== tab.isDirty) this.tabs.markTabDirty(tabId, isDirty);
    const current = this.tabs.getTab(tabId);
    if (current) this.onContentChanged?.(current, fullText);
  }

  /**
   * Binds the shortcut table inside this editor. The bindings apply only
   * while this editor has the focus: Monaco shares one keybinding registry
   * between all editors, so unscoped bindings would act on whichever editor
   * was created last.
   */
  setupKeybindings(editor: Editor, tab: Tab): void {
    const monaco = this.monaco;
    if (!monaco) return;
    const table = loadShortcuts();
    const scope = `quillaryEditor${++editorCount}`;
    editor.createContextKey(scope, true);
    const registrations: Monaco.IDisposable[] = [];
    const rules: Monaco.editor.IKeybindingRule[] = [];
    for (const action of BOUND_ACTIONS) {
      const command = `${scope}.${action}`;
      registrations.push(
        monaco.editor.addCommand({
          id: command,
          run: () => this.runBoundAction(action, editor, tab),
        }),
      );
      for (const key of shortcutKeys(table[action])) {
        const keybinding = toEditorKeybinding(monaco, key);
        if (keybinding !== undefined) rules.push({ keybinding, command, when: scope });
      }
    }
    registrations.push(monaco.editor.addKeybindingRules(rules));
    editor.onDidDispose(() => registrations.forEach((registration) => registration.dispose()));
  }

  private runBoundAction(action: ShortcutAction, editor: Editor, tab: Tab): void {
    switch (action) {
      case 'find':
        attempt(() => window.showFind?.());
        attempt(() => editor.trigger('keyboard', 'closeFindWidget', null));
        return;
      case 'save': {
        // The record from creation may be stale: Save As changes the path.
        const current = this.tabs.getTab(tab.id);
        if (current) void this.saveCurrentFile(current);
        return;
      }
      case 'duplicateSelection':
        this.duplicateSelectionsAfterCursor(editor);
        return;
      default: {
        const id = EDITOR_ACTIONS[action];
        if (id) runEditorAction(editor, id);
      }
    }
  }

  duplicateSelectionsAfterCursor(editor: Editor): void {
    const model = editor.getModel();
    const selections = editor.getSelections();
    const monaco = this.monaco;
    if (!model || !selections || selections.length === 0 || !monaco) return;
    const plan = planDuplication(selections, (selection) =>
      model.getValueInRange(selection as Monaco.IRange),
    );
    if (!plan) return;
    const { Range, Selection } = monaco;
    editor.pushUndoStop();
    editor.executeEdits(
      'duplicateSelection',
      plan.insertions.map(({ at, text }) => ({
        range: new Range(at.lineNumber, at.column, at.lineNumber, at.column),
        text,
        forceMoveMarkers: true,
      })),
    );
    editor.setSelections(
      plan.cursors.map(
        ({ lineNumber, column }) => new Selection(lineNumber, column, lineNumber, column),
      ),
    );
    editor.pushUndoStop();
  }

  async saveCurrentFile(tab: Tab): Promise<void> {
    const editor = this.currentEditor;
    if (!editor || !tab.path) return;
    try {
      const text = editorText(editor);
      await this.context.api.writeFile(tab.path, text);
      this.markSaved(tab.id, text);
    } catch (error) {
      console.error('Failed to save file:', error);
    }
  }

  /**
   * Makes the written text the tab's baseline. Text typed while the write
   * was under way keeps the tab dirty, so it is never taken for saved.
   */
  markSaved(tabId: string, text: string): void {
    this.tabs.saveTab(tabId, text);
    const model = this.tabs.getTab(tabId)?.editor?.getModel();
    if (!model) return;
    if (
      model.getValueLength(undefined, true) !== text.length ||
      model.getValue(undefined, true) !== text
    ) {
      this.tabs.markTabDirty(tabId, true);
    }
  }

  setupResizeObserver(): void {
    if (typeof ResizeObserver === 'undefined') return;
    this.resizeObserver = new ResizeObserver(() => {
      attempt(() => this.currentEditor?.layout());
    });
    this.resizeObserver.observe(this.container);
  }

  /** Undo or redo in the shown editor when the keyboard focus is inside it. */
  runHistoryCommand(command: 'undo' | 'redo'): boolean {
    const editor = this.currentEditor;
    const focused = document.activeElement;
    if (!editor || !focused || !editor.getContainerDomNode().contains(focused)) return false;
    editor.trigger('menu', command, null);
    return true;
  }

  getCurrentEditor(): Editor | null {
    return this.currentEditor;
  }

  insertText(text: string): void {
    const editor = this.currentEditor;
    const selection = editor?.getSelection();
    if (!editor || !selection) return;
    editor.executeEdits('ai-insert', [{ range: selection, text, forceMoveMarkers: true }]);
  }

  getSelectedText(): string {
    const editor = this.currentEditor;
    const selection = editor?.getSelection();
    const model = editor?.getModel();
    return selection && model ? model.getValueInRange(selection) : '';
  }

  dispose(): void {
    this.currentEditor?.dispose();
    this.currentEditor = null;
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
  }
}
