import { defineConfig, type Plugin } from 'vitest/config';
import preact from '@preact/preset-vite';
import tailwindcss from '@tailwindcss/vite';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const outDir = process.env.BRAMBLEDOCK_UI_OUT_DIR ?? 'dist';
/** The packed interface (every output file, brotli) must stay small: it ships inside the executable. */
const PACKED_LIMIT_BYTES = 45_000;

function packedSize(dir: string): number {
  let total = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) total += packedSize(path);
    else
      total += brotliCompressSync(readFileSync(path), {
        params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY },
      }).length;
  }
  return total;
}

function packedBudget(): Plugin {
  return {
    name: 'brambledock-packed-budget',
    apply: 'build',
    closeBundle() {
      const size = packedSize(outDir);
      const line = `packed interface: ${size} bytes brotli (limit ${PACKED_LIMIT_BYTES})`;
      if (size > PACKED_LIMIT_BYTES) throw new Error(line);
      console.log(line);
    },
  };
}

// The build output is packed into the executable by the host's build (tools/packer);
// BRAMBLEDOCK_UI_OUT_DIR lets each CMake build tree keep its own copy.
export default defineConfig({
  plugins: [preact({ prerender: { enabled: false } }), tailwindcss(), packedBudget()],
  build: {
    outDir,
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
