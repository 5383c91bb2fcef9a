export { invoke } from './bridge';
export { listen, type UnlistenFn } from './events';
export { handleHistoryCommands, type HistoryCommand } from './history';
export {
  ask,
  message,
  openDialog,
  saveDialog,
  showInFolder,
  type AskOptions,
  type DialogFilter,
  type MessageOptions,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from './dialogs';
export { localFileUrl } from './files';
export {
  ApiClient,
  DEFAULT_FILE_FILTERS,
  generateRunId,
  type CliConfig,
  type DirEntry,
} from './client';
