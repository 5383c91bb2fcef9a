import './styles.css';
import * as api from './api';

const openedPaths = document.getElementById('opened-paths');

function showPath(path: string): void {
  const item = document.createElement('li');
  item.textContent = path;
  openedPaths?.append(item);
}

// Until the editor exists, documents handed over are listed.
api.listen<{ paths?: unknown }>('open-paths', (payload) => {
  const paths = Array.isArray(payload?.paths) ? (payload.paths as unknown[]) : [];
  for (const path of paths) {
    if (typeof path === 'string') showPath(path);
  }
});

// Read-only handle for end-to-end tests and the developer console.
Object.defineProperty(window, 'quillaryApi', {
  value: api,
  enumerable: false,
  writable: false,
});

document.documentElement.dataset.ready = 'true';
