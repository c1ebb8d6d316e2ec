import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { '@': resolve(import.meta.dirname, 'src') } },
  test: {
    environment: 'jsdom',
    // Component tests in jsdom are slow on a busy two-core machine; the limit is for hangs, not speed.
    testTimeout: 20_000,
    // Half the cores: jsdom workers are heavy, and an overloaded machine fails to start them at all.
    maxWorkers: '50%',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    unstubEnvs: true,
  },
});
