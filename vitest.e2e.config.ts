import { defineConfig } from 'vitest/config';

// End-to-end tests: playwright-core drives Debian's Chromium against kolvanto-web.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    setupFiles: ['tests/e2e/setup.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
