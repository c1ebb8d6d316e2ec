import { defineConfig } from 'vitest/config';

// Browser tests: Node drives Debian's Chromium through playwright-core against the exported pages in out/.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.browser.test.ts'],
    testTimeout: 60_000,
    // Each file runs its own Chromium and stand-in service; a few at a time keeps their timings honest.
    maxWorkers: 3,
    hookTimeout: 60_000,
    globalSetup: ['./tests/browser/harness/globalSetup.ts'],
    setupFiles: ['./tests/browser/harness/cleanup.ts'],
  },
});
