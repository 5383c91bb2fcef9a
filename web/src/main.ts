import './styles.css';
import * as api from './api';
import { ApiClient } from './api';
import {
  applyTranslations,
  initLocale,
  isLocale,
  registerDictionaries,
  switchLanguage,
  updateNativeMenuLabels,
} from './i18n';
import { SettingsStore, TabsStore } from './state';
import { ThemeManager, applyStartupTheme, handleThemeMenu, isThemeMenuId } from './theme';

// One instance each, created before anything that uses them.
const page = {
  tabs: new TabsStore(),
  settings: new SettingsStore(),
  api: new ApiClient(),
  themes: new ThemeManager(),
};

// Language first (it also sends the native menu its labels), then the theme.
registerDictionaries();
initLocale();
applyTranslations();
void updateNativeMenuLabels(page.api);
applyStartupTheme(page.themes);

const welcome = document.getElementById('welcome');
const editorContainer = document.getElementById('editor-container');

function updateWelcomeState(): void {
  const hasTabs = page.tabs.getState().tabs.length > 0;
  welcome?.classList.toggle('hidden', hasTabs);
  if (editorContainer) editorContainer.style.display = hasTabs ? 'block' : 'none';
}

page.tabs.subscribe(updateWelcomeState);
updateWelcomeState();

async function handleMenuEvent(id: unknown): Promise<void> {
  if (typeof id !== 'string') return;
  const code = id.startsWith('language_') ? id.slice('language_'.length) : undefined;
  if (isLocale(code)) {
    await switchLanguage(code, page.api);
  } else if (isThemeMenuId(id)) {
    await handleThemeMenu(id, { manager: page.themes, api: page.api });
  }
}

api.listen<unknown>('menu-event', (id) => {
  handleMenuEvent(id).catch((error: unknown) => {
    console.error('Failed to handle menu event:', error);
  });
});

const openedPaths = document.getElementById('opened-paths');

function showPath(path: string): void {
  const item = document.createElement('li');
  item.textContent = path;
  openedPaths?.append(item);
}

// Until the editor exists, documents handed over are listed (hidden).
api.listen<{ paths?: unknown }>('open-paths', (payload) => {
  const paths = Array.isArray(payload?.paths) ? (payload.paths as unknown[]) : [];
  for (const path of paths) {
    if (typeof path === 'string') showPath(path);
  }
});

// Read-only handle for end-to-end tests and the developer console.
Object.defineProperty(window, 'quillaryApi', {
  value: api,
  enumerable: false,
  writable: false,
});

document.documentElement.dataset.ready = 'true';
