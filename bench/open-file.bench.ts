// Time from openFileByPath to the file's first line being drawn by the
// editor, for a 1 MB and a 20 MB file, in the real app. Prints each run and
// the median; asserts nothing about time.
//   bench/open-file.sh [RUNS]    (default 7; needs a build)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { App, waitFor } from '../tests/e2e/harness';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);

function sourceText(bytes: number): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = `    let value_${i} = compute(${i}, "some text here") + other_call(${i % 97});`;
    lines.push(line);
    size += line.length + 1;
  }
  return `first_line_marker\n${lines.join('\n')}\n`;
}

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

it('opens files', async () => {
  const app = await App.start();
  try {
    const startup = await waitFor('the editor to load', () =>
      app
        .execute<{ ready: number; editor: number } | null>(
          `
        const mark = (name) => performance.getEntriesByName(name)[0]?.startTime;
        const editor = mark('quillary:editor-loaded');
        return editor === undefined ? null : { editor, ready: mark('quillary:ready') };`,
        )
        .then((value) => value ?? undefined),
    );
    console.log(
      `after navigation start: page ready ${startup.ready.toFixed(0)} ms, ` +
        `editor loaded ${startup.editor.toFixed(0)} ms`,
    );
    for (const megabytes of [1, 20]) {
      const path = join(app.home, `big-${megabytes}.rs`);
      writeFileSync(path, sourceText(megabytes * 1024 * 1024));
      const times: number[] = [];
      for (let run = 0; run < RUNS; run++) {
        const ms = await app.evaluate<number>(
          `const { app, tabs } = window.quillary;
           const start = performance.now();
           await app.openFileByPath(args[0], 'big');
           const tab = tabs.getActiveTab();
           const drawn = () =>
             document.querySelector('#editor-' + tab.id + ' .view-lines')?.textContent.includes('first_line_marker');
           while (!drawn()) await new Promise((r) => requestAnimationFrame(r));
           const elapsed = performance.now() - start;
           await app.closeTab(tab.id);
           return elapsed;`,
          path,
        );
        times.push(ms);
        console.log(`${megabytes} MB run ${run + 1}: ${ms.toFixed(0)} ms`);
      }
      console.log(`${megabytes} MB median of ${RUNS}: ${median(times).toFixed(0)} ms`);
      // Typing: each character runs the editor's edit and the page's dirty check.
      const perKey = await app.evaluate<number>(
        `const { app, tabs } = window.quillary;
         await app.openFileByPath(args[0], 'big');
         const tab = tabs.getActiveTab();
         const editor = tab.editor;
         editor.setPosition({ lineNumber: 2, column: 1 });
         const start = performance.now();
         for (let i = 0; i < 200; i++) editor.trigger('keyboard', 'type', { text: 'x' });
         for (let i = 0; i < 200; i++) editor.trigger('keyboard', 'deleteLeft', null);
         const elapsed = (performance.now() - start) / 400;
         tabs.markTabDirty(tab.id, false);
         await app.closeTab(tab.id);
         return elapsed;`,
        path,
      );
      console.log(`${megabytes} MB typing: ${perKey.toFixed(2)} ms per key`);
    }
  } finally {
    await app.stop();
  }
});
