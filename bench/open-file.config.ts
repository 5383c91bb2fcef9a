import { defineConfig } from 'vitest/config';

// Runs bench/open-file.bench.ts on the end-to-end harness.
export default defineConfig({
  test: {
    include: ['bench/open-file.bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 60_000,
    pool: 'forks',
    poolOptions: { forks: { singleFork: true } },
  },
});
