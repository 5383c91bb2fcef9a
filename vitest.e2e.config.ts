import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real application; they run one at a time on
// one X display.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    testTimeout: 90_000,
    // A real app on a virtual display: one retry absorbs a rare missed input event.
    retry: 1,
    hookTimeout: 60_000,
    fileParallelism: false,
    pool: 'forks',
    poolOptions: { forks: { singleFork: true } },
  },
});
