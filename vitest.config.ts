import { defineConfig } from 'vitest/config';

// Unit and data tests: pure helpers run as they are; data operations run against a real kolvanto-web.
export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    include: ['tests/ui/**/*.test.ts', 'tests/ui/**/*.test.tsx'],
    environment: 'node',
    testTimeout: 20000,
    hookTimeout: 30000,
  },
});
