import { defineConfig } from 'vite';

// The host embeds whatever lands in outDir; KOLVANTO_UI_OUT lets the CMake build choose it.
export default defineConfig({
  root: 'ui',
  base: '/',
  publicDir: 'public',
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: process.env.KOLVANTO_UI_OUT ?? '../build/ui-dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
});
