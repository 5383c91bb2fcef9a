import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { App, sleep, waitFor, webViewLocaleEnv } from './harness';

// Screenshots for a person to look at; not compared by the tests.
const SHOTS = process.env.QUILLARY_SCREENSHOT_DIR ?? join(tmpdir(), 'quillary-appearance');

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface PageLook {
  lang: string;
  title: string;
  stored: string | null;
  welcomeShown: boolean;
  editorShown: boolean;
  heading: string;
  texts: string[];
  placeholder: string;
  dataTheme: string | undefined;
  bodyClasses: string[];
  themeColor: string | undefined;
  cardBackground: string;
  cardText: string;
  cardFits: boolean;
}

function look(target: App): Promise<PageLook> {
  return target.execute<PageLook>(`
    const card = document.querySelector('.welcome-card');
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    return {
      lang: document.documentElement.lang,
      title: document.title,
      stored: localStorage.getItem('quillary.locale'),
      welcomeShown: shown('welcome'),
      editorShown: shown('editor-container'),
      heading: card.querySelector('h1').textContent,
      texts: [...document.querySelectorAll('#app [data-i18n]')].map((e) => e.textContent.trim()),
      placeholder: document.getElementById('search-input').placeholder,
      dataTheme: document.body.dataset.theme,
      bodyClasses: [...document.body.classList],
      themeColor: document.querySelector('meta[name="theme-color"]')?.content,
      cardBackground: getComputedStyle(card).backgroundColor,
      cardText: getComputedStyle(card.querySelector('h1')).color,
      cardFits: card.scrollWidth <= card.clientWidth && card.scrollHeight <= card.clientHeight,
    };`);
}

// WebDriver's screenshot shows the last painted frame: let a change paint first.
async function screenshot(target: App, name: string): Promise<void> {
  await target.evaluate(
    'await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));',
  );
  await sleep(300);
  await target.screenshot(join(SHOTS, name));
}

async function menuTitles(target: App): Promise<string[]> {
  const outline = await target.menuOutline();
  return outline.split('\n').filter((line) => line.startsWith('['));
}

describe('appearance', () => {
  it('starts in the language of the web view locale and labels the native menu in it', async () => {
    app = await App.start({ env: await webViewLocaleEnv('de_AT') });
    expect(await app.execute<string>('return navigator.language;')).toBe('de-AT');
    const page = await look(app);
    expect(page).toMatchObject({
      lang: 'de',
      stored: 'de',
      title: 'Quillary - Texteditor',
      heading: 'Willkommen bei Quillary',
      placeholder: 'Suchen...',
      welcomeShown: true,
      editorShown: false,
    });
    await waitFor('the German menu', async () => (await menuTitles(app!))[0] === '[Datei]');
    expect(await menuTitles(app)).toEqual([
      '[Datei]',
      '[Bearbeiten]',
      '[Ansicht]',
      '[KI]',
      '[Einstellungen]',
      '[Fenster]',
    ]);
    expect(await app.menuOutline()).toContain('  quit_app Quillary beenden <Primary>q\n');
  });

  it('switches to Japanese from the menu: page and menu are relabelled', async () => {
    app = await App.start();
    expect((await look(app)).lang).toBe('en');
    await waitFor('the menu labels from the page', async () =>
      (await app!.menuOutline()).includes('theme_load_custom Load Custom…'),
    );

    await app.activate('menu', 'language_ja');
    await waitFor('the Japanese page', async () => (await look(app!)).lang === 'ja');
    const page = await look(app);
    expect(page).toMatchObject({
      stored: 'ja',
      title: 'Quillary - テキストエディタ（ベータ）',
      heading: 'Quillary（ベータ）へようこそ',
      placeholder: '検索...',
    });
    expect(page.texts).toContain('Ctrl+N で新しいファイルを作成することもできます。');

    await waitFor('the Japanese menu', async () => (await menuTitles(app!))[0] === '[ファイル]');
    const outline = await app.menuOutline();
    expect(outline).toContain('  quit_app Quillary（ベータ）を終了 <Primary>q\n');
    expect(outline).toContain('    language_ja 日本語\n');
    expect(await menuTitles(app)).toEqual([
      '[ファイル]',
      '[編集]',
      '[表示]',
      '[AI]',
      '[設定]',
      '[ウィンドウ]',
    ]);
  });

  it('switches between the dark and light themes from the menu', async () => {
    mkdirSync(SHOTS, { recursive: true });
    app = await App.start();
    const dark = await look(app);
    expect(dark).toMatchObject({
      dataTheme: 'dark',
      themeColor: '#1e1e1e',
      cardBackground: 'rgb(47, 49, 41)',
      cardText: 'rgb(248, 248, 242)',
      welcomeShown: true,
      cardFits: true,
    });
    expect(dark.bodyClasses).toEqual(['theme-dark']);
    await screenshot(app, 'welcome-dark.png');

    await app.activate('menu', 'theme_light');
    await waitFor('the light theme', async () => (await look(app!)).dataTheme === 'light');
    const light = await look(app);
    expect(light).toMatchObject({
      themeColor: '#ffffff',
      cardBackground: 'rgb(255, 255, 255)',
      cardText: 'rgb(30, 30, 30)',
      cardFits: true,
    });
    expect(light.bodyClasses).toEqual(['theme-light']);
    expect(
      await app.execute(
        'return [localStorage.getItem("quillary.theme"), localStorage.getItem("quillary.themeMode")];',
      ),
    ).toEqual(['light', 'light']);
    await screenshot(app, 'welcome-light.png');

    await app.activate('menu', 'theme_dark');
    await waitFor('the dark theme again', async () => (await look(app!)).dataTheme === 'dark');
    expect(await app.execute('return localStorage.getItem("quillary.themeMode");')).toBe('dark');
  });

  it('shows every keyed text translated, with the card intact, in all six languages', async () => {
    mkdirSync(SHOTS, { recursive: true });
    app = await App.start();
    const english = await look(app);
    for (const code of ['en', 'uk', 'es', 'fr', 'ja', 'de']) {
      await app.activate('menu', `language_${code}`);
      await waitFor(`the page in ${code}`, async () => (await look(app!)).lang === code);
      const page = await look(app);
      // A missing translation would show its dotted key.
      expect(page.texts.filter((text) => /^[a-z]+(\.[a-zA-Z]+)+$/.test(text))).toEqual([]);
      if (code !== 'en') expect(page.heading).not.toBe(english.heading);
      expect(page.cardFits).toBe(true);
      await screenshot(app, `welcome-${code}.png`);
    }
  });
});
