export { Store, type Listener } from './store';
export { TabsStore, type Tab, type TabChanges, type TabEditor, type TabsState } from './tabs';
export {
  SETTINGS_STORAGE_KEY,
  SettingsStore,
  type AiOverrides,
  type SettingsState,
} from './settings';
