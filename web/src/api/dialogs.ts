import { invoke } from './bridge';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  title?: string;
}

export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

export interface AskOptions {
  title?: string;
}

function pathOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** Resolves to the chosen path, or null when the user cancels. */
export async function openDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  const { directory = false, filters, title } = options;
  return pathOrNull(await invoke('shell:open_dialog', { directory, filters, title }));
}

/** Resolves to the chosen path, or null when the user cancels. */
export async function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  const { defaultPath, title } = options;
  return pathOrNull(await invoke('shell:save_dialog', { defaultPath, title }));
}

export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  const { title, kind } = options;
  await invoke('shell:message', { message: text, title, kind });
}

/** Resolves to true only on an explicit yes. */
export async function ask(text: string, options: AskOptions = {}): Promise<boolean> {
  const { title } = options;
  return (await invoke('shell:ask', { message: text, title })) === true;
}

/** Shows the file in the desktop's file manager, selected where the desktop supports it. */
export async function showInFolder(path: string): Promise<void> {
  await invoke('shell:show_in_folder', { path });
}
