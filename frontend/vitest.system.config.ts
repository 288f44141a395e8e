import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/system/**/*.test.ts'],
    // Each file runs its own stack of processes; one at a time keeps a small machine responsive.
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});
