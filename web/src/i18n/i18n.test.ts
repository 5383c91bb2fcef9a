// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DICTIONARIES,
  applyTranslations,
  chooseLocale,
  en,
  getLocale,
  initLocale,
  nativeMenuLabels,
  registerDictionaries,
  registerLocale,
  setLocale,
  switchLanguage,
  translate,
  updateNativeMenuLabels,
} from './index';

beforeEach(() => {
  localStorage.clear();
  registerDictionaries();
  setLocale('en');
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
  registerDictionaries();
});

function stubBrowserLanguage(language: string): void {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
}

describe('translate', () => {
  it('fills every occurrence of each placeholder, leaving unknown ones', () => {
    expect(translate('search.matches', { count: 3 })).toBe('3 matches');
    registerLocale('en', { twice: '{n} of {n}, {missing}' });
    expect(translate('twice' as never, { n: 'x' })).toBe('x of x, {missing}');
  });

  it('shows a missing key as itself, keeps empty texts, and has no fallback language', () => {
    registerLocale('fr', { 'menu.file': 'Fichier', 'button.run': '' });
    setLocale('fr');
    expect(translate('menu.file')).toBe('Fichier');
    expect(translate('button.run')).toBe('');
    expect(translate('menu.edit')).toBe('menu.edit');
    setLocale('pt');
    expect(translate('menu.file')).toBe('menu.file');
  });

  it('names shortcut keys as this platform presses them', () => {
    expect(en['welcome.hintNewFile']).toBe('Or press Cmd+N to create a new file.');
    expect(translate('welcome.hintNewFile')).toBe('Or press Ctrl+N to create a new file.');
    setLocale('uk');
    expect(translate('welcome.hintNewFile')).toBe('Або натисніть Ctrl+N, щоб створити новий файл.');
    // Filled-in values are the user's own text and stay as they are.
    setLocale('en');
    expect(translate('confirm.unsavedSingle', { name: 'Cmd+K.md' })).toBe(
      'Save changes to "Cmd+K.md"?',
    );
  });
});

describe('applyTranslations', () => {
  beforeEach(() => {
    document.head.innerHTML = '<title data-i18n="app.title">Quillary</title>';
    document.body.innerHTML = `
      <h1 data-i18n="welcome.title">Welcome <b>old</b></h1>
      <p data-i18n="">untouched</p>
      <input id="find" data-i18n-attr=" placeholder : search.placeholder ;; title:search.findAll; :x; broken; onclick:menu.file" />
      <section id="part"><span data-i18n="menu.file">File</span></section>
      <span id="outside" data-i18n="menu.edit">Edit</span>`;
  });

  it('sets texts, attributes and the document title', () => {
    setLocale('de');
    expect(document.querySelector('h1')?.innerHTML).toBe('Willkommen bei Quillary');
    expect(document.querySelector('p')?.textContent).toBe('untouched');
    const input = document.getElementById('find');
    expect(input?.getAttribute('placeholder')).toBe('Suchen...');
    expect(input?.getAttribute('title')).toBe('Alle suchen');
    expect(input?.hasAttribute('onclick')).toBe(false);
    expect(document.title).toBe('Quillary - Texteditor');
    expect(document.documentElement.lang).toBe('de');
  });

  it('limits itself to the given root, but always sets the title', () => {
    setLocale('ja');
    registerLocale('ja', { 'menu.file': 'F', 'menu.edit': 'E', 'app.title': 'T' });
    const part = document.getElementById('part')!;
    applyTranslations(part);
    expect(part.textContent).toBe('F');
    expect(document.getElementById('outside')?.textContent).toBe('編集');
    expect(document.title).toBe('T');
  });
});

describe('choosing the language at start', () => {
  it.each([
    ['nothing stored, de-AT', null, 'de-AT', 'de'],
    ['nothing stored, uk-UA', null, 'uk-UA', 'uk'],
    ['nothing stored, en-GB', null, 'en-GB', 'en'],
    ['nothing stored, pt-BR', null, 'pt-BR', 'en'],
    ['nothing stored, JA', null, 'JA', 'ja'],
    ['nothing stored, no browser language', null, '', 'en'],
    ['stored fr, browser ja', 'fr', 'ja', 'fr'],
    ['stored pt (not ours), browser es-MX', 'pt', 'es-MX', 'es'],
    ['stored EN in capitals, browser fr', 'EN', 'fr-CA', 'fr'],
  ])('%s: %s', (_, stored, browser, expected) => {
    if (stored) localStorage.setItem('quillary.locale', stored);
    stubBrowserLanguage(browser);
    expect(initLocale()).toBe(expected);
    expect(getLocale()).toBe(expected);
    expect(localStorage.getItem('quillary.locale')).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
  });

  it('stores any code set later, even one outside the six', () => {
    setLocale('pt');
    expect(localStorage.getItem('quillary.locale')).toBe('pt');
    expect(chooseLocale('pt', 'de-DE')).toBe('de');
  });
});

describe('native menu texts', () => {
  it('sends 37 labels in the current language, in order', async () => {
    setLocale('de');
    const rebuildMenu = vi.fn<(labels: Record<string, string>) => Promise<void>>(() =>
      Promise.resolve(),
    );
    await updateNativeMenuLabels({ rebuildMenu });
    expect(rebuildMenu).toHaveBeenCalledOnce();
    const labels = rebuildMenu.mock.calls[0]![0];
    expect(Object.keys(labels)).toHaveLength(37);
    expect(Object.keys(labels).slice(0, 7)).toEqual([
      'menu.file',
      'menu.edit',
      'menu.view',
      'menu.window',
      'menu.settings',
      'menu.language',
      'menu.theme',
    ]);
    expect(Object.keys(labels).slice(-5)).toEqual([
      'menu.item.resetSettings',
      'menu.ai',
      'menu.ai.reasoning',
      'menu.ai.manageTemplates',
      'menu.item.ai',
    ]);
    expect(labels).toMatchObject({
      'menu.file': 'Datei',
      'menu.ai': 'KI',
      'menu.item.quit': 'Quillary beenden',
      'menu.item.lang.ja': '日本語',
    });
  });

  it('replaces empty AI texts, and only those', () => {
    registerLocale('xx', { 'menu.ai': '', 'menu.ai.reasoning': '', 'menu.item.ai': '' });
    setLocale('xx');
    expect(nativeMenuLabels()).toMatchObject({
      'menu.ai': 'AI',
      'menu.ai.reasoning': 'Reasoning Settings',
      'menu.ai.manageTemplates': 'menu.ai.manageTemplates',
      'menu.item.ai': 'AI',
      'menu.edit': 'menu.edit',
    });
  });

  it('logs a failed relabelling and carries on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(
      updateNativeMenuLabels({ rebuildMenu: () => Promise.reject(new Error('no bar')) }),
    ).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('Failed to rebuild native menu:', expect.any(Error));
  });

  it('a language item relabels the page, then the menu', async () => {
    document.head.innerHTML = '<title data-i18n="app.title">Quillary</title>';
    document.body.innerHTML = '<input data-i18n-attr="placeholder:search.placeholder" />';
    const sent: string[] = [];
    await switchLanguage('ja', {
      rebuildMenu: (labels) => {
        sent.push(labels['menu.item.quit'] ?? '');
        return Promise.resolve();
      },
    });
    expect(document.title).toBe('Quillary - テキストエディタ（ベータ）');
    expect(document.querySelector('input')?.placeholder).toBe('検索...');
    expect(sent).toEqual(['Quillary（ベータ）を終了']);
    expect(localStorage.getItem('quillary.locale')).toBe('ja');
  });
});

describe('dictionaries', () => {
  const englishKeys = Object.keys(en);
  const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

  it('are the six languages, in menu order', () => {
    expect(Object.keys(DICTIONARIES)).toEqual(['en', 'uk', 'es', 'fr', 'ja', 'de']);
    expect(englishKeys).toHaveLength(99);
  });

  it.each(Object.entries(DICTIONARIES))('%s has exactly the English keys, in order', (_, dict) => {
    expect(Object.keys(dict)).toEqual(englishKeys);
  });

  it.each(Object.entries(DICTIONARIES))(
    '%s keeps every placeholder and has no empty text',
    (_, dict) => {
      for (const key of englishKeys) {
        const text = dict[key as keyof typeof dict];
        expect(text, key).not.toBe('');
        expect(placeholders(text), key).toEqual(placeholders(en[key as keyof typeof en]));
      }
    },
  );

  it.each(Object.entries(DICTIONARIES))('%s names each language in that language', (_, dict) => {
    expect([
      dict['menu.item.lang.en'],
      dict['menu.item.lang.uk'],
      dict['menu.item.lang.es'],
      dict['menu.item.lang.fr'],
      dict['menu.item.lang.ja'],
      dict['menu.item.lang.de'],
    ]).toEqual(['English', 'Українська', 'Español', 'Français', '日本語', 'Deutsch']);
  });

  it('carry the beta marks on title and welcome heading only where they belong', () => {
    const marked = (text: string) => /\((Бета|Bêta)\)|（ベータ）/.test(text);
    const rows = Object.entries(DICTIONARIES).map(([code, dict]) => [
      code,
      marked(dict['app.title']),
      marked(dict['welcome.title']),
      marked(dict['menu.item.quit']),
    ]);
    expect(rows).toEqual([
      ['en', false, false, false],
      ['uk', true, true, false],
      ['es', false, false, false],
      ['fr', true, true, false],
      ['ja', true, true, true],
      ['de', false, false, false],
    ]);
  });
});
