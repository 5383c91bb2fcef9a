import { defineConfig } from 'vitest/config';

// Page unit tests only; end-to-end tests have their own config.
export default defineConfig({
  test: {
    include: ['web/src/**/*.test.ts'],
    environment: 'node',
  },
});
