import { invoke } from './bridge';
import { openDialog, saveDialog, type DialogFilter } from './dialogs';

/** One entry of a one-level directory listing. */
export interface DirEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export type CliConfig = Record<string, string>;

export const DEFAULT_FILE_FILTERS: readonly DialogFilter[] = Object.freeze([
  { name: 'All Files', extensions: ['*'] },
  { name: 'Text Files', extensions: ['txt', 'md', 'json', 'ts', 'js', 'py', 'rs'] },
]);

/** "run-", the time in milliseconds, "-", nine random base-36 characters. */
export function generateRunId(): string {
  return `run-${Date.now()}-${Math.random().toString(36).slice(2, 11)}`;
}

function runIdOrFresh(runId: string | undefined): string {
  return runId ? runId : generateRunId();
}

/**
 * The page's way to call native commands. Stateless: no caching, no retries;
 * a failed command rejects with the native error message unchanged.
 */
export class ApiClient {
  readFile(path: string): Promise<string> {
    return invoke<string>('read_file', { path });
  }

  async writeFile(path: string, content: string): Promise<void> {
    await invoke('write_file', { path, content });
  }

  readDir(path: string): Promise<DirEntry[]> {
    return invoke<DirEntry[]>('read_dir', { path });
  }

  createNewFile(): Promise<string> {
    return invoke<string>('create_new_file');
  }

  async removeFile(path: string): Promise<void> {
    await invoke('remove_file', { path });
  }

  async clearDir(path: string): Promise<void> {
    await invoke('clear_dir', { path });
  }

  async quitApp(): Promise<void> {
    await invoke('quit_app');
  }

  getDraftsDir(): Promise<string> {
    return invoke<string>('drafts_dir');
  }

  /** Never rejects: no start-up paths, for whatever reason, is an empty list. */
  async getStartupPaths(): Promise<string[]> {
    try {
      const paths = await invoke<unknown>('startup_paths');
      if (!Array.isArray(paths)) return [];
      return paths.filter((path): path is string => typeof path === 'string');
    } catch {
      return [];
    }
  }

  async codexExecStream(
    prompt: string,
    cwd?: string,
    runId?: string,
    model?: string,
    config?: CliConfig,
  ): Promise<void> {
    await invoke('codex_exec_stream', { prompt, cwd, runId: runIdOrFresh(runId), model, config });
  }

  async claudeExecStream(
    prompt: string,
    cwd?: string,
    runId?: string,
    model?: string,
    config?: CliConfig,
  ): Promise<void> {
    await invoke('claude_exec_stream', { prompt, cwd, runId: runIdOrFresh(runId), model, config });
  }

  async codexLoginStream(runId?: string): Promise<void> {
    await invoke('codex_login_stream', { runId: runIdOrFresh(runId) });
  }

  async claudeLoginStream(runId?: string): Promise<void> {
    await invoke('claude_login_stream', { runId: runIdOrFresh(runId) });
  }

  async codexCancel(runId: string): Promise<void> {
    await invoke('codex_cancel', { runId });
  }

  async claudeCancel(runId: string): Promise<void> {
    await invoke('claude_cancel', { runId });
  }

  getCodexConfigPath(): Promise<string> {
    return invoke<string>('codex_config_path');
  }

  async setCodexConfig(key: string, value: string): Promise<void> {
    await invoke('codex_config_set', { key, value });
  }

  async rebuildMenu(labels: Record<string, string>): Promise<void> {
    await invoke('rebuild_menu', { labels });
  }

  /** One file; the chosen path, or null when cancelled. */
  openFileDialog(filters?: readonly DialogFilter[]): Promise<string | null> {
    const chosen = filters ?? DEFAULT_FILE_FILTERS;
    return openDialog({ filters: chosen.map((f) => ({ ...f, extensions: [...f.extensions] })) });
  }

  openFolderDialog(): Promise<string | null> {
    return openDialog({ directory: true });
  }

  saveFileDialog(defaultPath?: string): Promise<string | null> {
    return saveDialog({ defaultPath });
  }

  generateRunId(): string {
    return generateRunId();
  }

  /** Logs a failure under the command's name and passes the same error on. */
  async safeInvoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    try {
      return await invoke<T>(cmd, args);
    } catch (error) {
      console.error(`API call failed: ${cmd}`, error);
      throw error;
    }
  }
}
