// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
// The real editor's constants, so the conversion is checked against Monaco itself.
import * as monaco from 'monaco-editor/esm/vs/editor/editor.api.js';
import {
  DEFAULT_SHORTCUTS,
  IS_APPLE_PLATFORM,
  detectApplePlatform,
  loadShortcuts,
  matchesShortcut,
  mergeShortcuts,
  parseShortcut,
  shortcutKeys,
  toEditorKeyCode,
  toEditorKeybinding,
  type ShortcutKeyEvent,
} from './shortcuts';

const { KeyCode, KeyMod } = monaco;

afterEach(() => {
  localStorage.clear();
});

// Builds a key event from a description such as "meta+shift+L".
function press(description: string): ShortcutKeyEvent {
  const parts = description.split('+');
  const key = parts.pop() ?? '';
  return {
    key,
    metaKey: parts.includes('meta'),
    ctrlKey: parts.includes('ctrl'),
    shiftKey: parts.includes('shift'),
    altKey: parts.includes('alt'),
  };
}

describe('parseShortcut', () => {
  it.each([
    ['Mod+S', { key: 'S', mod: true }],
    ['mod+shift+l', { key: 'L', mod: true, shift: true }],
    ['Shift+Mod+R', { key: 'R', mod: true, shift: true }],
    [' Option + Control + Meta + x ', { key: 'X', alt: true, ctrl: true, cmd: true }],
    ['Cmd+Alt+F5', { key: 'F5', cmd: true, alt: true }],
    ['Esc', { key: 'Escape' }],
    ['shift+return', { key: 'Enter', shift: true }],
    ['Del', { key: 'Delete' }],
    ['bksp', { key: 'Backspace' }],
    ['Mod+/', { key: '/', mod: true }],
    ['A+B', { key: 'B' }],
    ['Mod++K', { key: 'K', mod: true }],
  ])('%s', (keyString, expected) => {
    expect(parseShortcut(keyString)).toEqual({
      mod: false,
      shift: false,
      alt: false,
      ctrl: false,
      cmd: false,
      ...expected,
    });
  });

  it.each([[''], ['Mod+Shift'], ['  +  '], [undefined], [null], [42]])(
    'gives no shortcut for %j',
    (keyString) => {
      expect(parseShortcut(keyString)).toBeNull();
    },
  );
});

describe('matchesShortcut', () => {
  it.each([
    // Apple: "Mod" is Command, and Control is not looked at for it.
    [true, 'meta+s', 'Mod+S', true],
    [true, 'ctrl+s', 'Mod+S', false],
    [true, 'meta+ctrl+s', 'Mod+S', true],
    [true, 'meta+shift+L', 'Mod+Shift+L', true],
    [true, 'meta+l', 'Mod+Shift+L', false],
    [true, 'meta+shift+L', 'mod+shift+l', true],
    [true, 'meta+alt+s', 'Mod+Alt+S', true],
    [true, 'meta+s', 'Mod+Alt+S', false],
    [true, 'meta+k', 'Cmd+K', true],
    [true, 'ctrl+k', 'Ctrl+K', true],
    [true, 'meta+ctrl+k', 'Ctrl+K', false],
    // Elsewhere: "Mod" is Control.
    [false, 'ctrl+s', 'Mod+S', true],
    [false, 'meta+s', 'Mod+S', false],
    [false, 'ctrl+shift+S', 'Mod+Shift+S', true],
    [false, 'ctrl+S', 'Mod+S', true],
    [false, 'ctrl+shift+S', 'Mod+S', false],
    [false, 'ctrl+/', 'Mod+/', true],
    [false, 'ctrl+.', 'Mod+.', true],
    [false, 'ctrl+k', 'Ctrl+K', true],
    [false, 'meta+k', 'Cmd+K', true],
    [false, 'ctrl+meta+k', 'Cmd+K', false],
    // Named keys and aliases.
    [false, 'F5', 'F5', true],
    [false, 'shift+F5', 'F5', false],
    [false, 'shift+ctrl+R', 'Shift+Mod+R', true],
    [false, 'Escape', 'Esc', true],
    [false, 'ctrl+Enter', 'Mod+Return', true],
    [false, 'ctrl+Enter', 'Mod+Enter', true],
    [false, 'alt+ArrowUp', 'Alt+Up', true],
    [false, 'Escape', '', false],
    [false, 'ctrl+s', 'Mod+Shift', false],
  ])('apple=%s: %s against %j gives %s', (apple, event, keyString, expected) => {
    expect(matchesShortcut(press(event), keyString, apple)).toBe(expected);
  });
});

describe('shortcut table', () => {
  it('has the built-in defaults in order', () => {
    expect(Object.keys(DEFAULT_SHORTCUTS)).toEqual([
      'find',
      'save',
      'saveAs',
      'preventReload',
      'addCursorToNextMatch',
      'selectAllOccurrences',
      'deleteLine',
      'toggleLineComment',
      'duplicateSelection',
      'quickFix',
      'formatDocument',
    ]);
    expect(DEFAULT_SHORTCUTS.preventReload).toEqual(['Mod+R', 'F5', 'Shift+Mod+R']);
  });

  it('merges overrides per action: lists are copied, other values become text', () => {
    const overrides = { find: ['Mod+F', 'Mod+G', 7], save: 'Mod+Alt+S', custom: 5 };
    const merged = mergeShortcuts(DEFAULT_SHORTCUTS, overrides);
    expect(merged.find).toEqual(['Mod+F', 'Mod+G']);
    expect(merged.find).not.toBe(overrides.find);
    expect(merged.save).toBe('Mod+Alt+S');
    expect(merged.custom).toBe('5');
    expect(merged.deleteLine).toBe('Mod+Shift+K');
    expect(merged.preventReload).not.toBe(DEFAULT_SHORTCUTS.preventReload);
  });

  it('loads stored overrides afresh at every call', () => {
    expect(loadShortcuts()).toEqual(DEFAULT_SHORTCUTS);
    localStorage.setItem('quillary.shortcuts', JSON.stringify({ save: 'Mod+Alt+S' }));
    const table = loadShortcuts();
    expect(table.save).toBe('Mod+Alt+S');
    // Command+Option+S saves now, and Command+S no longer does.
    expect(matchesShortcut(press('meta+alt+s'), table.save, true)).toBe(true);
    expect(matchesShortcut(press('meta+s'), table.save, true)).toBe(false);
  });

  it.each([['not json'], ['"Mod+S"'], ['null'], ['42']])(
    'falls back to a copy of the defaults for %s',
    (text) => {
      localStorage.setItem('quillary.shortcuts', text);
      const table = loadShortcuts();
      expect(table).toEqual(DEFAULT_SHORTCUTS);
      expect(table).not.toBe(DEFAULT_SHORTCUTS);
    },
  );

  it('tests only the first key of a list at page level', () => {
    localStorage.setItem('quillary.shortcuts', JSON.stringify({ find: ['Mod+F', 'Mod+G'] }));
    const keys = shortcutKeys(loadShortcuts().find);
    expect(keys).toEqual(['Mod+F', 'Mod+G']);
    expect(matchesShortcut(press('meta+f'), keys[0], true)).toBe(true);
    expect(matchesShortcut(press('meta+g'), keys[0], true)).toBe(false);
    // Inside an editor every key of the list is bound.
    expect(keys.map((key) => toEditorKeybinding(monaco, key))).toEqual([
      KeyMod.CtrlCmd | KeyCode.KeyF,
      KeyMod.CtrlCmd | KeyCode.KeyG,
    ]);
  });
});

describe('conversion to editor keybindings', () => {
  it.each([
    ['Shift+Alt+F', KeyMod.Shift | KeyMod.Alt | KeyCode.KeyF],
    ['Mod+.', KeyMod.CtrlCmd | KeyCode.Period],
    ['Mod+/', KeyMod.CtrlCmd | KeyCode.Slash],
    ['Ctrl+K', KeyMod.CtrlCmd | KeyCode.KeyK],
    ['Cmd+Ctrl+Z', KeyMod.CtrlCmd | KeyCode.KeyZ],
    ['mod+shift+l', KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.KeyL],
    ['Esc', KeyCode.Escape],
    ['Shift+Return', KeyMod.Shift | KeyCode.Enter],
    ['Alt+Down', KeyMod.Alt | KeyCode.DownArrow],
    ['Shift+Mod+R', KeyMod.Shift | KeyMod.CtrlCmd | KeyCode.KeyR],
    ['F5', KeyCode.F5],
    ['Mod+1', undefined],
    ['Mod+F6', undefined],
    ['Del', undefined],
    ['Mod+Shift', undefined],
    ['', undefined],
  ])('%s', (keyString, expected) => {
    expect(toEditorKeybinding(monaco, keyString)).toBe(expected);
  });

  it('knows every letter and only the listed named keys', () => {
    for (const letter of 'abcdefghijklmnopqrstuvwxyz') {
      const name = `Key${letter.toUpperCase()}` as keyof typeof KeyCode;
      expect(toEditorKeyCode(monaco, letter)).toBe(KeyCode[name]);
    }
    expect(toEditorKeyCode(monaco, 'up')).toBe(KeyCode.UpArrow);
    expect(toEditorKeyCode(monaco, 'LEFT')).toBe(KeyCode.LeftArrow);
    expect(toEditorKeyCode(monaco, 'Right')).toBe(KeyCode.RightArrow);
    for (const name of ['0', 'F1', 'Backspace', 'Delete', ',', 'Tab', 'ArrowUp']) {
      expect(toEditorKeyCode(monaco, name)).toBeUndefined();
    }
  });
});

describe('platform detection', () => {
  it.each([
    [{ platform: 'MacIntel', userAgent: 'x' }, true],
    [{ platform: 'iPhone' }, true],
    [{ platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0)' }, true],
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (Macintosh)' }, false],
    [{ platform: 'Win32' }, false],
    [undefined, false],
  ])('%j is Apple: %s', (nav, expected) => {
    expect(detectApplePlatform(nav)).toBe(expected);
  });

  it('decided once from the browser navigator', () => {
    expect(IS_APPLE_PLATFORM).toBe(detectApplePlatform(navigator));
  });
});
