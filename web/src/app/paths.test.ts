import { describe, expect, it } from 'vitest';
import {
  basename,
  computeTabsRenderSignature,
  hasExtension,
  isImagePath,
  suggestedSaveName,
} from './paths';

describe('basename', () => {
  it.each([
    ['/home/u/notes.md', 'notes.md'],
    ['C:\\Users\\u\\a.txt', 'a.txt'],
    ['/mixed\\dir/and\\file.rs', 'file.rs'],
    ['plain', 'plain'],
    ['/home/u/dir/', '/home/u/dir/'],
    ['', ''],
  ])('%s gives %s', (path, name) => {
    expect(basename(path)).toBe(name);
  });
});

describe('the extension rule', () => {
  it.each([
    ['notes.md', true],
    ['/home/u/.bashrc', true],
    ['archive.tar.gz', true],
    ['Untitled-1', false],
    ['trailing.', false],
    ['/home/u.d/Makefile', false],
    ['C:\\dir.d\\README', false],
    ['', false],
  ])('%s has an extension: %s', (name, expected) => {
    expect(hasExtension(name)).toBe(expected);
  });

  it.each([
    ['Untitled-1', 'Untitled-1.txt'],
    ['draft.md', 'draft.md'],
    ['', 'Untitled.txt'],
    ['version.', 'version..txt'],
  ])('a new document named "%s" suggests "%s"', (name, suggestion) => {
    expect(suggestedSaveName(name, 'Untitled')).toBe(suggestion);
  });
});

describe('isImagePath', () => {
  it.each([
    ['/p/a.png', true],
    ['/p/a.JPG', true],
    ['/p/a.Jpeg', true],
    ['/p/a.svg', true],
    ['/p/a.webp', true],
    ['/p/a.bmp', true],
    ['/p/a.gif', true],
    ['/p/png', false],
    ['/p/a.png.txt', false],
    ['/p/a.tiff', false],
  ])('%s: %s', (path, expected) => {
    expect(isImagePath(path)).toBe(expected);
  });
});

describe('computeTabsRenderSignature', () => {
  const tab = (id: string, name: string, path: string, isDirty = false) => ({
    id,
    name,
    path,
    isDirty,
    originalContent: 'ignored',
  });

  it('joins the active id, the count and each tab with "|"', () => {
    expect(computeTabsRenderSignature({ tabs: [], activeTabId: null })).toBe('|0');
    expect(
      computeTabsRenderSignature({
        tabs: [tab('tab-1', 'a.md', '/d/a.md', true), tab('tab-2', 'Untitled-1.txt', '')],
        activeTabId: 'tab-2',
      }),
    ).toBe('tab-2|2|tab-1|a.md|/d/a.md|true|tab-2|Untitled-1.txt||false');
  });

  it('changes with what the strip shows and not with anything else', () => {
    const base = { tabs: [tab('tab-1', 'a', '/a')], activeTabId: 'tab-1' };
    const signature = computeTabsRenderSignature(base);
    const same = { tabs: [{ ...tab('tab-1', 'a', '/a'), originalContent: 'other' }] };
    expect(computeTabsRenderSignature({ ...base, ...same })).toBe(signature);
    for (const changed of [
      { tabs: [tab('tab-1', 'b', '/a')] },
      { tabs: [tab('tab-1', 'a', '/b')] },
      { tabs: [tab('tab-1', 'a', '/a', true)] },
      { activeTabId: null },
    ]) {
      expect(computeTabsRenderSignature({ ...base, ...changed })).not.toBe(signature);
    }
  });
});
