import { de } from './de';
import { en } from './en';
import { es } from './es';
import { fr } from './fr';
import { ja } from './ja';
import { registerLocale } from './locale';
import { uk } from './uk';

export { en, type TranslationKey } from './en';
export type { Dictionary } from './types';
export {
  LOCALES,
  LOCALE_STORAGE_KEY,
  applyTranslations,
  chooseLocale,
  getLocale,
  initLocale,
  isLocale,
  nativeMenuLabels,
  registerLocale,
  setLocale,
  switchLanguage,
  translate,
  updateNativeMenuLabels,
  type Locale,
  type MenuRelabeller,
  type TranslationParams,
} from './locale';

export const DICTIONARIES = { en, uk, es, fr, ja, de } as const;

/** Registers the six dictionaries, in menu order. */
export function registerDictionaries(): void {
  for (const [code, dictionary] of Object.entries(DICTIONARIES)) {
    registerLocale(code, dictionary);
  }
}
