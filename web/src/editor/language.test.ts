import { describe, expect, it } from 'vitest';
import { detectLanguage } from './language';

describe('detectLanguage', () => {
  it.each([
    ['/src/main.RS', 'rust'],
    ['/docs/notes.MD', 'markdown'],
    ['/a/b.markdown', 'markdown'],
    ['/w/app.jsx', 'javascript'],
    ['/w/app.tsx', 'typescript'],
    ['/w/index.htm', 'html'],
    ['/w/config.yml', 'yaml'],
    ['/w/Cargo.toml', 'toml'],
    ['/w/style.sass', 'sass'],
    ['/etc/nginx.conf', 'ini'],
    ['/w/run.fish', 'shell'],
    ['/w/setup.ps1', 'powershell'],
    ['/w/main.cs', 'csharp'],
    ['/w/build.dockerfile', 'dockerfile'],
    ['/project/Dockerfile', 'plaintext'],
    ['/dir.d/Makefile', 'plaintext'],
    ['/w/archive.tar.gz', 'plaintext'],
    ['/w/a.constructor', 'plaintext'],
    ['', 'plaintext'],
  ])('%s is %s', (path, language) => {
    expect(detectLanguage(path)).toBe(language);
  });
});
