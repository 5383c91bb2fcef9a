import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from './harness';

let app: App | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('desktop integration', () => {
  it('asks the file manager to show a file selected', async () => {
    app = await App.start();
    const fileManager = await app.startFakeFileManager();
    try {
      const file = join(app.home, 'notes & ideas.md');
      writeFileSync(file, '');
      expect(await app.invoke('shell:show_in_folder', { path: file })).toBeNull();
      expect(readFileSync(fileManager.shown, 'utf8')).toBe(`${pathToFileURL(file).href}\n`);
    } finally {
      fileManager.stop();
    }
  });
});
