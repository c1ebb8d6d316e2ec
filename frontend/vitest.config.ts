import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { '@': resolve(import.meta.dirname, 'src') } },
  test: {
    environment: 'jsdom',
    // The limit is for hangs, not speed: on a machine kept busy well past its cores (load 35-50 on
    // eight), tests that take 1.5-2 s on a quiet one (a whole-tree scan, many fits, a dialog) took
    // over 20 s.
    testTimeout: 60_000,
    // Half the cores: jsdom workers are heavy, and an overloaded machine fails to start them at all.
    maxWorkers: '50%',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    unstubEnvs: true,
  },
});
