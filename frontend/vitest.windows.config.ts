import { defineConfig } from 'vitest/config';

// scripts/test-windows: the Windows core under Wine through the same stack as the end-to-end suite.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/windows/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 240_000,
    hookTimeout: 120_000,
  },
});
