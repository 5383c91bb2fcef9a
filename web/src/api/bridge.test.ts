import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubNative } from '../testing/native-stub';
import { invoke } from './bridge';
import { ask, message, openDialog, saveDialog, showInFolder } from './dialogs';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke', () => {
  it('sends the command and its arguments as JSON text', async () => {
    const calls = stubNative();
    await invoke('read_file', { path: '/a b', limit: 3 });
    await invoke('ping');
    expect(calls).toEqual([
      { cmd: 'read_file', args: { path: '/a b', limit: 3 } },
      { cmd: 'ping', args: {} },
    ]);
  });

  it.each([
    ['a value', '{"ok":true,"value":{"n":[1,2]}}', { n: [1, 2] }],
    ['a false value', '{"ok":true,"value":false}', false],
    ['no value', '{"ok":true}', null],
  ])('resolves an ok reply with %s', async (_, reply, expected) => {
    stubNative(() => reply);
    await expect(invoke('cmd')).resolves.toEqual(expected);
  });

  it('rejects with the exact error string of a failed reply', async () => {
    stubNative(() => JSON.stringify({ ok: false, error: 'No such file: /x' }));
    await expect(invoke('cmd')).rejects.toBe('No such file: /x');
  });

  it.each([
    ['not JSON', 'oops{'],
    ['not a string', { ok: true, value: 1 }],
    ['no ok field', '{"value":1}'],
    ['ok false without an error', '{"ok":false}'],
    ['a non-string error', '{"ok":false,"error":{"code":2}}'],
    ['a bare array', '[]'],
  ])('rejects with a string when the reply is %s', async (_, reply) => {
    stubNative(() => reply);
    const error: unknown = await invoke('cmd').catch((e: unknown) => e);
    expect(typeof error).toBe('string');
    expect(error).toContain('"cmd"');
  });

  it('rejects with a string when the native handler rejects', async () => {
    stubNative(() => {
      throw new Error('handler gone');
    });
    await expect(invoke('cmd')).rejects.toBe('No reply to "cmd": handler gone');
  });

  it.each([
    ['webkit', undefined],
    ['message handlers', {}],
    ['the quillary handler', { messageHandlers: {} }],
  ])('rejects when %s are missing', async (_, webkit) => {
    vi.stubGlobal('webkit', webkit);
    await expect(invoke('cmd')).rejects.toBe('Native bridge unavailable');
  });
});

describe('dialogs', () => {
  it('use the reserved shell commands with the expected arguments', async () => {
    const calls = stubNative();
    const filters = [{ name: 'Text', extensions: ['txt', 'md'] }];
    await openDialog({ filters, title: 'Open' });
    await openDialog({ directory: true });
    await saveDialog({ defaultPath: '/tmp/a.txt', title: 'Save' });
    await message('Saved', { kind: 'warning' });
    await ask('Discard changes?', { title: 'Close' });
    await showInFolder('/home/u/a b.txt');
    expect(calls).toEqual([
      { cmd: 'shell:open_dialog', args: { directory: false, filters, title: 'Open' } },
      { cmd: 'shell:open_dialog', args: { directory: true } },
      { cmd: 'shell:save_dialog', args: { defaultPath: '/tmp/a.txt', title: 'Save' } },
      { cmd: 'shell:message', args: { message: 'Saved', kind: 'warning' } },
      { cmd: 'shell:ask', args: { message: 'Discard changes?', title: 'Close' } },
      { cmd: 'shell:show_in_folder', args: { path: '/home/u/a b.txt' } },
    ]);
  });

  it('pass through the chosen path, a cancel, and the answer', async () => {
    const replies: unknown[] = ['/home/u/notes.md', null, true, false];
    stubNative(() => JSON.stringify({ ok: true, value: replies.shift() }));
    await expect(openDialog()).resolves.toBe('/home/u/notes.md');
    await expect(saveDialog()).resolves.toBeNull();
    await expect(ask('Sure?')).resolves.toBe(true);
    await expect(ask('Sure?')).resolves.toBe(false);
  });

  it('surface a failure as the native error string', async () => {
    stubNative(() => JSON.stringify({ ok: false, error: 'No display' }));
    await expect(message('hi')).rejects.toBe('No display');
  });
});
