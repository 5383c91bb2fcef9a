import type { TranslationKey } from './en';

/** A complete dictionary: a text for every key of the English one. */
export type Dictionary = Readonly<Record<TranslationKey, string>>;
