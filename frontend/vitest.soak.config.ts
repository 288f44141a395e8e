import { defineConfig } from 'vitest/config';

// scripts/soak: one long run of the whole system under random faults.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/soak/**/*.test.ts'],
    testTimeout: 4 * 60 * 60_000,
    hookTimeout: 120_000,
  },
});
