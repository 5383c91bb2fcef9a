import type * as Monaco from 'monaco-editor';

export type ShortcutAction =
  | 'find'
  | 'save'
  | 'saveAs'
  | 'preventReload'
  | 'addCursorToNextMatch'
  | 'selectAllOccurrences'
  | 'deleteLine'
  | 'toggleLineComment'
  | 'duplicateSelection'
  | 'quickFix'
  | 'formatDocument';

/** One key string, or several for the same action. */
export type ShortcutValue = string | readonly string[];

/** The built-in actions are always present; stored overrides may add unknown names. */
export type ShortcutTable = Readonly<Record<ShortcutAction, ShortcutValue>> &
  Readonly<Record<string, ShortcutValue | undefined>>;

export const SHORTCUTS_STORAGE_KEY = 'quillary.shortcuts';

export const DEFAULT_SHORTCUTS: ShortcutTable = Object.freeze({
  find: 'Mod+F',
  save: 'Mod+S',
  saveAs: 'Mod+Shift+S',
  preventReload: Object.freeze(['Mod+R', 'F5', 'Shift+Mod+R']),
  addCursorToNextMatch: 'Mod+D',
  selectAllOccurrences: 'Mod+Shift+L',
  deleteLine: 'Mod+Shift+K',
  toggleLineComment: 'Mod+/',
  duplicateSelection: 'Mod+Shift+D',
  quickFix: 'Mod+.',
  formatDocument: 'Shift+Alt+F',
});

export interface ParsedShortcut {
  /** The normalised key name: upper case, or one of the aliases' targets. */
  key: string;
  mod: boolean;
  shift: boolean;
  alt: boolean;
  ctrl: boolean;
  cmd: boolean;
}

/** The subset of a browser key event that matching reads. */
export type ShortcutKeyEvent = Pick<
  KeyboardEvent,
  'key' | 'metaKey' | 'ctrlKey' | 'shiftKey' | 'altKey'
>;

/** What conversion needs of Monaco's namespace: its key constants only. */
export type EditorKeyConstants = Pick<typeof Monaco, 'KeyCode' | 'KeyMod'>;

interface PlatformInfo {
  platform?: string;
  userAgent?: string;
}

export function detectApplePlatform(nav: PlatformInfo | undefined): boolean {
  if (!nav) return false;
  const name = nav.platform || nav.userAgent || '';
  return /Mac|iPhone|iPad/.test(name);
}

/** On Apple platforms "Mod" is Command; everywhere else it is Control. */
export const IS_APPLE_PLATFORM = detectApplePlatform(
  typeof navigator === 'undefined' ? undefined : navigator,
);

export function copyShortcuts(table: Readonly<Record<string, ShortcutValue | undefined>>) {
  const copy: Record<string, ShortcutValue> = {};
  for (const [action, value] of Object.entries(table)) {
    if (value !== undefined) copy[action] = typeof value === 'string' ? value : [...value];
  }
  return copy;
}

/** Overrides replace whole actions; names that are not actions ride along unused. */
export function mergeShortcuts(
  defaults: ShortcutTable,
  overrides: Readonly<Record<string, unknown>>,
): ShortcutTable {
  const merged = copyShortcuts(defaults);
  for (const [action, value] of Object.entries(overrides)) {
    merged[action] = Array.isArray(value)
      ? value.filter((key): key is string => typeof key === 'string')
      : String(value);
  }
  return merged as ShortcutTable;
}

function defaultStorage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** The defaults with the stored overrides merged over them, read afresh. */
export function loadShortcuts(storage: Storage | undefined = defaultStorage()): ShortcutTable {
  try {
    const text = storage?.getItem(SHORTCUTS_STORAGE_KEY);
    if (text) {
      const overrides: unknown = JSON.parse(text);
      if (typeof overrides === 'object' && overrides !== null) {
        return mergeShortcuts(DEFAULT_SHORTCUTS, overrides as Record<string, unknown>);
      }
    }
  } catch {
    // Unreadable overrides leave the defaults in force.
  }
  return copyShortcuts(DEFAULT_SHORTCUTS) as ShortcutTable;
}

/** The key strings of an action, in order; page-level handling uses the first. */
export function shortcutKeys(value: ShortcutValue | undefined): string[] {
  if (value === undefined) return [];
  return typeof value === 'string' ? [value] : [...value];
}

const KEY_ALIASES: Readonly<Record<string, string>> = {
  ESC: 'Escape',
  RETURN: 'Enter',
  DEL: 'Delete',
  BKSP: 'Backspace',
};

export function normalizeKeyName(token: string): string {
  const upper = token.toUpperCase();
  return KEY_ALIASES[upper] ?? upper;
}

export function parseShortcut(keyString: unknown): ParsedShortcut | null {
  if (typeof keyString !== 'string') return null;
  const parsed: ParsedShortcut = {
    key: '',
    mod: false,
    shift: false,
    alt: false,
    ctrl: false,
    cmd: false,
  };
  for (const raw of keyString.split('+')) {
    const token = raw.trim();
    if (!token) continue;
    switch (token.toLowerCase()) {
      case 'mod':
        parsed.mod = true;
        break;
      case 'shift':
        parsed.shift = true;
        break;
      case 'alt':
      case 'option':
        parsed.alt = true;
        break;
      case 'ctrl':
      case 'control':
        parsed.ctrl = true;
        break;
      case 'cmd':
      case 'meta':
        parsed.cmd = true;
        break;
      default:
        // Of several key tokens the last one counts.
        parsed.key = normalizeKeyName(token);
    }
  }
  return parsed.key ? parsed : null;
}

// Browsers name these keys differently from the short names people write.
const EVENT_KEY_NAMES: Readonly<Record<string, string>> = {
  UP: 'ARROWUP',
  DOWN: 'ARROWDOWN',
  LEFT: 'ARROWLEFT',
  RIGHT: 'ARROWRIGHT',
};

function comparableKey(name: string): string {
  const upper = name.toUpperCase();
  return EVENT_KEY_NAMES[upper] ?? upper;
}

export function matchesShortcut(
  event: ShortcutKeyEvent,
  keyString: unknown,
  applePlatform: boolean = IS_APPLE_PLATFORM,
): boolean {
  const shortcut = parseShortcut(keyString);
  if (!shortcut) return false;
  // Naming the platform's own modifier directly ("Cmd" on Apple platforms,
  // "Ctrl" elsewhere) means the same as "Mod"; otherwise such a key string
  // could never match.
  const wantsPlatformMod = shortcut.mod || (applePlatform ? shortcut.cmd : shortcut.ctrl);
  const platformMod = applePlatform ? event.metaKey : event.ctrlKey;
  if (platformMod !== wantsPlatformMod) return false;
  if (event.shiftKey !== shortcut.shift || event.altKey !== shortcut.alt) return false;
  if (shortcut.ctrl && !event.ctrlKey) return false;
  if (shortcut.cmd && !event.metaKey) return false;
  return comparableKey(event.key) === comparableKey(shortcut.key);
}

const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';

type KeyCodeName = keyof typeof Monaco.KeyCode;

const EDITOR_KEY_NAMES: Readonly<Record<string, KeyCodeName>> = {
  ...Object.fromEntries([...LETTERS].map((letter) => [letter, `Key${letter}` as KeyCodeName])),
  UP: 'UpArrow',
  DOWN: 'DownArrow',
  LEFT: 'LeftArrow',
  RIGHT: 'RightArrow',
  ESCAPE: 'Escape',
  ENTER: 'Enter',
  '/': 'Slash',
  '.': 'Period',
  F5: 'F5',
};

/** Monaco's key code for a normalised key name, or undefined when it has none here. */
export function toEditorKeyCode(monaco: EditorKeyConstants, name: string): number | undefined {
  const codeName = EDITOR_KEY_NAMES[name.toUpperCase()];
  return codeName === undefined ? undefined : monaco.KeyCode[codeName];
}

/** Monaco's keybinding number for a key string, or undefined when it does not convert. */
export function toEditorKeybinding(
  monaco: EditorKeyConstants,
  keyString: unknown,
): number | undefined {
  const shortcut = parseShortcut(keyString);
  if (!shortcut) return undefined;
  let modifiers = 0;
  if (shortcut.shift) modifiers |= monaco.KeyMod.Shift;
  if (shortcut.alt) modifiers |= monaco.KeyMod.Alt;
  // Inside an editor "Ctrl" and "Cmd" both mean Monaco's Command-or-Control.
  if (shortcut.mod || shortcut.ctrl || shortcut.cmd) modifiers |= monaco.KeyMod.CtrlCmd;
  const keyCode = toEditorKeyCode(monaco, shortcut.key);
  return keyCode === undefined ? undefined : modifiers | keyCode;
}
