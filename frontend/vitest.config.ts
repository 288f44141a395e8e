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
        // Screens share a DOM too: each test unmounts its components and the fakes restore the navigator.
        test: {
          name: 'components',
          include: ['tests/components/**/*.test.ts'],
          exclude: ['tests/components/attendance.test.ts', 'tests/components/livenessHost.test.ts'],
          isolate: false,
        },
      },
      {
        extends: true,
        // These files replace the identity checks or the detector by module mocks, which must not leak to other files.
        test: {
          name: 'mocked-checks',
          include: ['tests/components/attendance.test.ts', 'tests/components/livenessHost.test.ts'],
        },
      },
    ],
  },
});
