import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// The host embeds whatever lands in outDir; KOLVANTO_UI_OUT lets the CMake build choose it.
export default defineConfig({
  root: 'ui',
  base: '/',
  publicDir: 'public',
  resolve: {
    // jsPDF's HTML, SVG and PNG helpers: the report draws plain text only.
    alias: [
      {
        find: /^(html2canvas|dompurify|canvg|fast-png)$/,
        replacement: fileURLToPath(new URL('./ui/summaries/jspdfOptional.ts', import.meta.url)),
      },
    ],
  },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: process.env.KOLVANTO_UI_OUT ?? '../build/ui-dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
});
