import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { buildConfigDefines } from './build-config.ts';

export default defineConfig({
  plugins: [svelte()],
  define: buildConfigDefines({}),
  resolve: { conditions: ['browser'] },
  test: {
    environment: 'jsdom',
    setupFiles: ['tests/support/setup-dom.ts'],
    restoreMocks: true,
    projects: [
      {
        extends: true,
        // The logic tests share one DOM per worker: they touch only storage and the bridge, both reset per test.
        test: { name: 'unit', include: ['tests/unit/**/*.test.ts'], isolate: false },
      },
      {
        extends: true,
        // Component tests mock modules and replace navigator facilities, so each file gets a fresh DOM.
        test: { name: 'components', include: ['tests/components/**/*.test.ts'] },
      },
    ],
  },
});
