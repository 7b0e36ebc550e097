import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';
import tailwindcss from '@tailwindcss/vite';

// The build output is packed into the executable by the host's build (tools/packer);
// BRAMBLEDOCK_UI_OUT_DIR lets each CMake build tree keep its own copy.
export default defineConfig({
  plugins: [preact({ prerender: { enabled: false } }), tailwindcss()],
  build: {
    outDir: process.env.BRAMBLEDOCK_UI_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    passWithNoTests: true,
  },
});
