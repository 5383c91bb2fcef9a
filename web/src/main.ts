import './styles.css';
import * as api from './api';
import { ApiClient } from './api';
import { App } from './app/app';
import { SettingsStore, TabsStore } from './state';
import { ThemeManager } from './theme';

// One instance each, created before anything that uses them.
const tabs = new TabsStore();
const settings = new SettingsStore();
const client = new ApiClient();
const themes = new ThemeManager();

const app = new App({ tabs, settings, api: client, themes });

window.createNewFile = () => app.createNewFile();
window.openFile = () => app.openFile();
window.saveActiveFile = () => app.saveActiveFile();
window.showFind = () => app.showFindPanel();
window.requestCloseTab = (tabId) => app.closeTab(tabId);
window.requestCloseAll = () => app.closeAllTabs();
window.requestCloseOthers = (tabId) => app.closeOtherTabs(tabId);
window.requestCloseRight = (tabId) => app.closeTabsToRight(tabId);

// Read-only handles for end-to-end tests and the developer console.
Object.defineProperty(window, 'quillaryApi', {
  value: api,
  enumerable: false,
  writable: false,
});
Object.defineProperty(window, 'quillary', {
  value: Object.freeze({ app, tabs, settings }),
  enumerable: false,
  writable: false,
});

document.documentElement.dataset.ready = 'true';
performance.mark('quillary:ready');
app.preloadEditor();
