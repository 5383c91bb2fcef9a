export { invoke } from './bridge';
export { listen, type UnlistenFn } from './events';
export {
  ask,
  message,
  openDialog,
  saveDialog,
  type AskOptions,
  type DialogFilter,
  type MessageOptions,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from './dialogs';
export { localFileUrl } from './files';
