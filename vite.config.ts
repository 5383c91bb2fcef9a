import { defineConfig } from 'vite';

// The native side loads fixed file names and the page runs under a CSP that
// forbids inline scripts, so the output is one script, one style sheet and
// no module-preload polyfill.
export default defineConfig({
  root: 'web',
  base: '/',
  build: {
    outDir: 'dist',
    target: 'es2022',
    sourcemap: false,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.name?.endsWith('.css') ? 'assets/index.css' : 'assets/[name][extname]',
      },
    },
  },
});
