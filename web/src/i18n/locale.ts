import { IS_APPLE_PLATFORM } from '../shortcuts';
import type { TranslationKey } from './en';

/** Interface languages, in the order of the native Language submenu. */
export const LOCALES = ['en', 'uk', 'es', 'fr', 'ja', 'de'] as const;
export type Locale = (typeof LOCALES)[number];

export const LOCALE_STORAGE_KEY = 'quillary.locale';

export type TranslationParams = Readonly<Record<string, unknown>>;

type Texts = Readonly<Record<string, string>>;

const registry = new Map<string, Texts>(LOCALES.map((code) => [code, {}]));
let currentLocale: string = 'en';

export function isLocale(code: unknown): code is Locale {
  return typeof code === 'string' && (LOCALES as readonly string[]).includes(code);
}

/** Replaces the dictionary held for the code. */
export function registerLocale(code: string, dictionary: Texts): void {
  registry.set(code, dictionary);
}

export function getLocale(): string {
  return currentLocale;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/**
 * Texts name keys the way an Apple keyboard does ("Cmd+N"); elsewhere the
 * same shortcut is pressed with Control.
 */
function platformKeyNames(text: string): string {
  return IS_APPLE_PLATFORM ? text : text.replace(/\bCmd\+/g, 'Ctrl+');
}

function lookUp(key: string, params?: TranslationParams): string {
  const dictionary = registry.get(currentLocale) ?? {};
  // No fallback language: a missing entry shows as its key.
  // Key names are rewritten before the values go in: a file named "Cmd+K.md"
  // keeps its name.
  let text = platformKeyNames(Object.hasOwn(dictionary, key) ? dictionary[key]! : key);
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

/** The text of a key in the current language, with "{name}" placeholders filled. */
export function translate(key: TranslationKey, params?: TranslationParams): string {
  return lookUp(key, params);
}

function translateAttributes(element: Element, pairs: string): void {
  for (const piece of pairs.split(';')) {
    const pair = piece.trim();
    if (!pair) continue;
    const separator = pair.indexOf(':');
    if (separator === -1) continue;
    const attribute = pair.slice(0, separator).trim();
    const key = pair.slice(separator + 1).trim();
    // Texts never become event handlers, whatever the markup asks for.
    if (!attribute || !key || /^on/i.test(attribute)) continue;
    element.setAttribute(attribute, lookUp(key));
  }
}

/** Applies keyed markup below the root (the whole document by default) and the title. */
export function applyTranslations(root: ParentNode = document): void {
  for (const element of root.querySelectorAll('[data-i18n]')) {
    const key = element.getAttribute('data-i18n');
    if (key) element.textContent = lookUp(key);
  }
  for (const element of root.querySelectorAll('[data-i18n-attr]')) {
    translateAttributes(element, element.getAttribute('data-i18n-attr') ?? '');
  }
  const titleKey = document.querySelector('title')?.getAttribute('data-i18n');
  if (titleKey) document.title = lookUp(titleKey);
}

/** Makes the code current, remembers it, and relabels the document. Any code is accepted. */
export function setLocale(code: string): void {
  currentLocale = code;
  try {
    storage()?.setItem(LOCALE_STORAGE_KEY, code);
  } catch (error) {
    console.warn('Failed to store the interface language:', error);
  }
  document.documentElement.lang = code;
  applyTranslations(document);
}

function browserLanguage(): string {
  try {
    return navigator.language || 'en';
  } catch {
    return 'en';
  }
}

/** The stored language when it is one of ours, otherwise the browser's. */
export function chooseLocale(stored: string | null | undefined, browser: string): Locale {
  if (isLocale(stored)) return stored;
  const language = browser.toLowerCase();
  const preferred: readonly Locale[] = ['uk', 'es', 'fr', 'ja', 'de', 'en'];
  return preferred.find((code) => language.startsWith(code)) ?? 'en';
}

export function initLocale(): Locale {
  let stored: string | null | undefined;
  try {
    stored = storage()?.getItem(LOCALE_STORAGE_KEY);
  } catch {
    stored = undefined;
  }
  const choice = chooseLocale(stored, browserLanguage());
  setLocale(choice);
  return choice;
}

/** Label keys of the native menu bar, in the order the labels map lists them. */
const MENU_LABEL_KEYS = [
  'menu.file',
  'menu.edit',
  'menu.view',
  'menu.window',
  'menu.settings',
  'menu.language',
  'menu.theme',
  'menu.item.newFile',
  'menu.item.openFile',
  'menu.item.openFolder',
  'menu.item.save',
  'menu.item.saveAs',
  'menu.item.closeTab',
  'menu.item.quit',
  'menu.item.undo',
  'menu.item.redo',
  'menu.item.cut',
  'menu.item.copy',
  'menu.item.paste',
  'menu.item.find',
  'menu.item.replace',
  'menu.item.selectAllOccurrences',
  'menu.item.theme.dark',
  'menu.item.theme.light',
  'menu.item.theme.loadCustom',
  'menu.item.window.show',
  'menu.item.lang.en',
  'menu.item.lang.uk',
  'menu.item.lang.es',
  'menu.item.lang.fr',
  'menu.item.lang.ja',
  'menu.item.lang.de',
  'menu.item.resetSettings',
] as const satisfies readonly TranslationKey[];

// The AI menu must never show an empty title.
const MENU_LABEL_FALLBACKS = [
  ['menu.ai', 'AI'],
  ['menu.ai.reasoning', 'Reasoning Settings'],
  ['menu.ai.manageTemplates', 'Manage Templates'],
  ['menu.item.ai', 'AI'],
] as const satisfies readonly (readonly [TranslationKey, string])[];

/** The labels map for `rebuild_menu`, in the current language. */
export function nativeMenuLabels(): Record<string, string> {
  const labels: Record<string, string> = {};
  for (const key of MENU_LABEL_KEYS) labels[key] = translate(key);
  for (const [key, fallback] of MENU_LABEL_FALLBACKS) labels[key] = translate(key) || fallback;
  return labels;
}

export interface MenuRelabeller {
  rebuildMenu(labels: Record<string, string>): Promise<void>;
}

/** Sends the native menu its texts; a failure leaves the old texts and is only logged. */
export async function updateNativeMenuLabels(api: MenuRelabeller): Promise<void> {
  try {
    await api.rebuildMenu(nativeMenuLabels());
  } catch (error) {
    console.warn('Failed to rebuild native menu:', error);
  }
}

/** A language item of the native menu: the page first, then the menu itself. */
export async function switchLanguage(code: string, api: MenuRelabeller): Promise<void> {
  setLocale(code);
  applyTranslations(document);
  await updateNativeMenuLabels(api);
}
