import { defineConfig } from 'vitest/config';

// Fault tests: hosts killed, restores cut short, two hosts on one file, a full or read-only disk.
// Slow, and some mount file systems, so one file at a time.
export default defineConfig({
  test: {
    include: ['tests/faults/**/*.test.ts'],
    environment: 'node',
    testTimeout: 180000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
