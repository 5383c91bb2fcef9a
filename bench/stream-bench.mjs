// Stream throughput and cancel latency of an exec run, measured through the
// headless probe with a fake `codex` on the login shell's search path.
//   node bench/stream-bench.mjs [LINES] [RUNS]    (defaults 100000, 5; needs a build)
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const lines = Number(process.argv[2] ?? 100000);
const runs = Number(process.argv[3] ?? 5);
const buildDir = resolve(process.env.QUILLARY_BUILD_DIR ?? 'build');
const probePath = join(buildDir, 'tests/quillary-probe');

const home = mkdtempSync(join(tmpdir(), 'quillary-bench-'));
const bin = join(home, 'bin');
mkdirSync(bin);
for (const profile of ['.bash_profile', '.profile', '.zprofile']) {
  writeFileSync(join(home, profile), `export PATH="${bin}:$PATH"\n`);
}

function fakeCodex(body) {
  const path = join(bin, 'codex');
  writeFileSync(path, `#!/bin/sh\n${body}`);
  chmodSync(path, 0o755);
}

// Runs one request in a fresh probe; `onEvent` may send more requests.
function run(request, onEvent) {
  return new Promise((resolveRun) => {
    const probe = spawn(probePath, [], {
      env: { ...process.env, HOME: home, ZDOTDIR: home },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const send = (message) => probe.stdin.write(JSON.stringify(message) + '\n');
    const lineReader = createInterface({ input: probe.stdout });
    lineReader.on('line', (text) => {
      const message = JSON.parse(text);
      if (message.event) onEvent(message, send, performance.now());
      if (message.id === request.id) {
        probe.stdin.end();
        resolveRun();
      }
    });
    send(request);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Throughput: every line of the fake CLI through strip_ansi to an event.
fakeCodex(`cat >/dev/null\nawk 'BEGIN { for (i = 1; i <= ${lines}; i++) printf "\\033[32mline %d\\033[0m\\n", i }'\n`);
const rates = [];
for (let i = 0; i < runs; i++) {
  let events = 0;
  const start = performance.now();
  let end = start;
  await run({ id: 1, cmd: 'codex_exec_stream', args: { prompt: 'go', runId: `t${i}` } }, (m, _s, at) => {
    if (m.event === 'codex-stream') events++;
    if (m.event === 'codex-complete') end = at;
  });
  if (events !== lines) throw new Error(`expected ${lines} stream events, got ${events}`);
  const rate = events / ((end - start) / 1000);
  rates.push(rate);
  console.log(`run ${i + 1}: ${events} events in ${(end - start).toFixed(0)} ms = ${rate.toFixed(0)} lines/s`);
}
console.log(`throughput median: ${median(rates).toFixed(0)} lines/s`);

// Cancel latency: from sending codex_cancel to the completion event.
fakeCodex('cat >/dev/null\necho ready\nsleep 60 & wait\n');
const latencies = [];
for (let i = 0; i < runs; i++) {
  let cancelledAt = 0;
  let completedAt = 0;
  await run({ id: 1, cmd: 'codex_exec_stream', args: { prompt: '', runId: `c${i}` } }, (m, send, at) => {
    if (m.event === 'codex-stream') {
      cancelledAt = performance.now();
      send({ id: 2, cmd: 'codex_cancel', args: { runId: `c${i}` } });
    }
    if (m.event === 'codex-complete') completedAt = at;
  });
  latencies.push(completedAt - cancelledAt);
  console.log(`run ${i + 1}: cancel to completion ${(completedAt - cancelledAt).toFixed(1)} ms`);
}
console.log(`cancel latency median: ${median(latencies).toFixed(1)} ms`);
rmSync(home, { recursive: true, force: true });
