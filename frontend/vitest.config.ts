import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { buildConfigDefines } from './build-config.ts';

export default defineConfig({
  plugins: [svelte()],
  define: buildConfigDefines({}),
  resolve: { conditions: ['browser'] },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.ts', 'tests/components/**/*.test.ts'],
    setupFiles: ['tests/support/setup-dom.ts'],
    restoreMocks: true,
  },
});
