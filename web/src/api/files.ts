// The native side percent-decodes the path and serves image files only.
export function localFileUrl(path: string): string {
  const absolute = path.startsWith('/') ? path : `/${path}`;
  return 'quillary-file://localhost' + absolute.split('/').map(encodeURIComponent).join('/');
}
