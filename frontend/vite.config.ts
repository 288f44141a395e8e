import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { buildConfigDefines } from './build-config.ts';
import { scopeLivenessStyles } from './scoped-styles.ts';

export default defineConfig({
  // Relative asset paths: the page is served both from app://localhost and from the loopback bridge.
  base: './',
  plugins: [svelte()],
  define: buildConfigDefines(process.env),
  css: { postcss: { plugins: [scopeLivenessStyles()] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    // The liveness detector's chunk is large by nature; it is only loaded on demand.
    chunkSizeWarningLimit: 4000,
    rolldownOptions: {
      onwarn(warning, defaultHandler) {
        // React libraries mark their modules "use client"; that only matters to server rendering, which we do not do.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        defaultHandler(warning);
      },
    },
  },
});
