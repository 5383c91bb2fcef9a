const IMAGE_PATH = /\.(?:png|jpe?g|gif|webp|bmp|svg)$/i;
// A "." followed by at least one character that is not a path separator.
const EXTENSION = /\.[^/\\]+$/;

/** The text after the last "/" or "\", or the whole path when that is empty. */
export function basename(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name === '' ? path : name;
}

export function isImagePath(path: string): boolean {
  return IMAGE_PATH.test(path);
}

export function hasExtension(nameOrPath: string): boolean {
  return EXTENSION.test(nameOrPath);
}

/** The name a save dialog suggests for a document that has no path yet. */
export function suggestedSaveName(name: string, untitled: string): string {
  return hasExtension(name) ? name : `${name || untitled}.txt`;
}

interface SignatureTab {
  readonly id: string;
  readonly name: string;
  readonly path: string;
  readonly isDirty: boolean;
}

/**
 * Everything the tab strip and the shown document depend on. Editors,
 * baselines and search highlights are left out, so changing them never
 * redraws.
 */
export function computeTabsRenderSignature(state: {
  readonly tabs: readonly SignatureTab[];
  readonly activeTabId: string | null;
}): string {
  const parts: string[] = [state.activeTabId ?? '', String(state.tabs.length)];
  for (const tab of state.tabs) {
    parts.push(tab.id, tab.name, tab.path || '', tab.isDirty ? 'true' : 'false');
  }
  return parts.join('|');
}
