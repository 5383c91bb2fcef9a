import { describe, expect, it } from 'vitest';
import { localFileUrl } from './files';

describe('localFileUrl', () => {
  it.each([
    ['/tmp/a.png', 'quillary-file://localhost/tmp/a.png'],
    ['/tmp/My Notes/a#b?.png', 'quillary-file://localhost/tmp/My%20Notes/a%23b%3F.png'],
    ['relative/x.png', 'quillary-file://localhost/relative/x.png'],
    ['/home/ü/%20.png', 'quillary-file://localhost/home/%C3%BC/%2520.png'],
    ['/a/b&c=d;e+f.gif', 'quillary-file://localhost/a/b%26c%3Dd%3Be%2Bf.gif'],
    ['/x//y/', 'quillary-file://localhost/x//y/'],
  ])('%s', (path, url) => {
    expect(localFileUrl(path)).toBe(url);
  });
});
