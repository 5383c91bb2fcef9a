import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubNative, type Call } from '../testing/native-stub';
import { ApiClient, generateRunId } from './client';

const RUN_ID = /^run-\d{13}-[0-9a-z]{1,9}$/;
const ok = (value: unknown) => JSON.stringify({ ok: true, value });
const failed = (error: string) => JSON.stringify({ ok: false, error });

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ApiClient', () => {
  it('calls each command with its named arguments', async () => {
    const calls = stubNative();
    const api = new ApiClient();
    await api.readFile('/a.txt');
    await api.writeFile('/a.txt', 'text');
    await api.readDir('/docs');
    await api.createNewFile();
    await api.removeFile('/d/tab-1');
    await api.clearDir('/d');
    await api.quitApp();
    await api.getDraftsDir();
    await api.codexExecStream('fix it', '/src', 'run-1', 'o4', { model_reasoning_effort: 'low' });
    await api.claudeExecStream('hi', undefined, 'run-2');
    await api.codexLoginStream('run-3');
    await api.claudeLoginStream('run-4');
    await api.codexCancel('run-1');
    await api.claudeCancel('run-2');
    await api.getCodexConfigPath();
    await api.setCodexConfig('model', 'o4');
    await api.rebuildMenu({ 'menu.file': 'Datei' });
    // JSON drops absent optional arguments, as the bridge expects.
    expect(calls.map((c) => JSON.parse(JSON.stringify(c)) as Call)).toEqual([
      { cmd: 'read_file', args: { path: '/a.txt' } },
      { cmd: 'write_file', args: { path: '/a.txt', content: 'text' } },
      { cmd: 'read_dir', args: { path: '/docs' } },
      { cmd: 'create_new_file', args: {} },
      { cmd: 'remove_file', args: { path: '/d/tab-1' } },
      { cmd: 'clear_dir', args: { path: '/d' } },
      { cmd: 'quit_app', args: {} },
      { cmd: 'drafts_dir', args: {} },
      {
        cmd: 'codex_exec_stream',
        args: {
          prompt: 'fix it',
          cwd: '/src',
          runId: 'run-1',
          model: 'o4',
          config: { model_reasoning_effort: 'low' },
        },
      },
      { cmd: 'claude_exec_stream', args: { prompt: 'hi', runId: 'run-2' } },
      { cmd: 'codex_login_stream', args: { runId: 'run-3' } },
      { cmd: 'claude_login_stream', args: { runId: 'run-4' } },
      { cmd: 'codex_cancel', args: { runId: 'run-1' } },
      { cmd: 'claude_cancel', args: { runId: 'run-2' } },
      { cmd: 'codex_config_path', args: {} },
      { cmd: 'codex_config_set', args: { key: 'model', value: 'o4' } },
      { cmd: 'rebuild_menu', args: { labels: { 'menu.file': 'Datei' } } },
    ]);
  });

  it('hands back results and passes a command failure on unchanged', async () => {
    const entries = [{ name: 'a', path: '/d/a', is_dir: false }];
    stubNative((call) =>
      call.cmd === 'read_dir' ? ok(entries) : failed('No such file or directory (os error 2)'),
    );
    const api = new ApiClient();
    await expect(api.readDir('/d')).resolves.toEqual(entries);
    await expect(api.readFile('/nope')).rejects.toBe('No such file or directory (os error 2)');
    await expect(api.writeFile('/nope/x', '')).rejects.toBe(
      'No such file or directory (os error 2)',
    );
  });

  it('sends a fresh run id when a stream is started without one', async () => {
    const calls = stubNative();
    const api = new ApiClient();
    await api.codexExecStream('p');
    await api.codexExecStream('p', '/', '');
    await api.claudeLoginStream();
    const sent = calls.map((call) => call.args.runId);
    expect(sent).toHaveLength(3);
    for (const runId of sent) expect(runId).toMatch(RUN_ID);
    expect(new Set(sent).size).toBe(3);
  });

  it.each([
    ['the command is missing', () => failed('Unknown command: startup_paths')],
    ['the reply is not a list', () => ok({ paths: ['/a'] })],
    ['the reply is null', () => ok(null)],
    ['the bridge is broken', () => 'not json'],
  ])('getStartupPaths resolves to an empty list when %s', async (_, reply) => {
    stubNative(reply);
    await expect(new ApiClient().getStartupPaths()).resolves.toEqual([]);
  });

  it('getStartupPaths keeps the path strings of a list', async () => {
    stubNative(() => ok(['/a.txt', 4, '/b c.md']));
    await expect(new ApiClient().getStartupPaths()).resolves.toEqual(['/a.txt', '/b c.md']);
  });

  it('opens the native dialogs, with All Files then Text Files by default', async () => {
    const calls = stubNative(() => ok('/chosen'));
    const api = new ApiClient();
    await expect(api.openFileDialog()).resolves.toBe('/chosen');
    await api.openFileDialog([{ name: 'JSON', extensions: ['json'] }]);
    await api.openFolderDialog();
    await api.saveFileDialog('/home/u/Untitled-1');
    expect(calls).toEqual([
      {
        cmd: 'shell:open_dialog',
        args: {
          directory: false,
          filters: [
            { name: 'All Files', extensions: ['*'] },
            { name: 'Text Files', extensions: ['txt', 'md', 'json', 'ts', 'js', 'py', 'rs'] },
          ],
        },
      },
      {
        cmd: 'shell:open_dialog',
        args: { directory: false, filters: [{ name: 'JSON', extensions: ['json'] }] },
      },
      { cmd: 'shell:open_dialog', args: { directory: true } },
      { cmd: 'shell:save_dialog', args: { defaultPath: '/home/u/Untitled-1' } },
    ]);
  });

  it('safeInvoke logs a failure under the command name and rejects with the same error', async () => {
    stubNative((call) => (call.cmd === 'good' ? ok(42) : failed('bad things')));
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const api = new ApiClient();
    await expect(api.safeInvoke('good', { a: 1 })).resolves.toBe(42);
    await expect(api.safeInvoke('remove_file', { path: '/x' })).rejects.toBe('bad things');
    expect(error.mock.calls).toEqual([['API call failed: remove_file', 'bad things']]);
  });
});

describe('generateRunId', () => {
  it('is "run-", the time in milliseconds and nine base-36 characters', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_123);
    vi.spyOn(Math, 'random').mockReturnValue(0.123456789);
    expect(generateRunId()).toBe(`run-1700000000123-${(0.123456789).toString(36).slice(2, 11)}`);
    expect(generateRunId()).toMatch(/^run-1700000000123-[0-9a-z]{9}$/);
  });
});
