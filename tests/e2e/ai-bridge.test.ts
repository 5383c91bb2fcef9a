import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { App, makeHome, waitFor } from './harness';

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

/** A home whose login shell finds `codex` as the given script. */
function homeWithFakeCodex(script: string): string {
  return homeWithFakeCodexIn(makeHome(), script);
}

function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

describe('AI command-line bridge', () => {
  it('streams every line to the page in order, then completes', async () => {
    const home = homeWithFakeCodex(
      `cat >/dev/null\ni=1; while [ $i -le 300 ]; do printf '\\033[36mline %d\\033[0m\\n' $i; i=$((i+1)); done\n`,
    );
    app = await App.start({ home });
    await app.recordEvents('codex-stream');
    await app.recordEvents('codex-complete');
    expect(
      await app.invoke('codex_exec_stream', { prompt: 'hi', runId: 'page-run', cwd: home }),
    ).toBeNull();
    const stream = await app.recordedEvents<{ data: string; runId: string }>('codex-stream');
    expect(stream.map((e) => e.data)).toEqual(
      Array.from({ length: 300 }, (_, i) => `line ${i + 1}\n`),
    );
    const [completion] = await app.recordedEvents<{ ok: boolean; output: string }>(
      'codex-complete',
    );
    expect(completion?.ok).toBe(true);
    expect(completion?.output.split('\n')).toHaveLength(301);
  });

  it('kills a running CLI and what it started when the app quits', async () => {
    const home = makeHome();
    const pidFile = join(home, 'child.pid');
    app = await App.start({
      home: homeWithFakeCodexIn(home, `sleep 60 &\necho $! > '${pidFile}'\necho started\nwait\n`),
    });
    await app.recordEvents('codex-stream');
    await app.execute(
      'window.quillaryApi.invoke("codex_exec_stream", { prompt: "", runId: "long" }); return null;',
    );
    await waitFor(
      'the run to start',
      async () => (await app!.recordedEvents('codex-stream')).length > 0,
    );
    const child = Number(readFileSync(pidFile, 'utf8'));
    expect(isRunning(child)).toBe(true);
    await app.execute('setTimeout(() => window.quillaryApi.invoke("quit_app"), 100); return null;');
    expect(await waitFor('the exit status', () => app!.exitStatus())).toBe(0);
    await waitFor('the CLI to be gone', () => !isRunning(child), 5000);
  });

  it('ends a sign-in still waiting when the app quits', async () => {
    const home = makeHome();
    const pidFile = join(home, 'login.pid');
    app = await App.start({
      // The sign-in waits in a child that holds the output open.
      home: homeWithFakeCodexIn(
        home,
        `sleep 600 &\necho "$$ $!" > '${pidFile}'\necho "open the browser"\nwait\n`,
      ),
    });
    await app.execute(
      'window.quillaryApi.invoke("codex_login_stream", { runId: "sign-in" }); return null;',
    );
    const pids = await waitFor('the sign-in to start', () => {
      const found = existsSync(pidFile) ? readFileSync(pidFile, 'utf8').trim().split(' ') : [];
      return found.length === 2 ? found.map(Number) : undefined;
    });
    expect(pids.map(isRunning)).toEqual([true, true]);
    await app.execute('setTimeout(() => window.quillaryApi.invoke("quit_app"), 100); return null;');
    expect(await waitFor('the exit status', () => app!.exitStatus(), 5000)).toBe(0);
    // The CLI is gone; what it started (it might be the user's browser) is
    // left alone, and its hold on the output does not keep the app alive.
    await waitFor('the sign-in to be gone', () => !isRunning(pids[0]!), 5000);
    expect(isRunning(pids[1]!)).toBe(true);
    process.kill(pids[1]!);
  });
});

function homeWithFakeCodexIn(home: string, script: string): string {
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  for (const profile of ['.bash_profile', '.profile', '.zprofile']) {
    writeFileSync(join(home, profile), `export PATH="${bin}:$PATH"\n`);
  }
  writeFileSync(join(bin, 'codex'), `#!/bin/sh\n${script}`);
  chmodSync(join(bin, 'codex'), 0o755);
  return home;
}
