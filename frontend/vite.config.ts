import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Every page is its own HTML entry so the static export lands on the paths the shell serves.
const pages = ['index', 'home/index', 'control/index', 'display/index', 'library/index', 'settings/index'];

export default defineConfig({
  appType: 'mpa',
  plugins: [react()],
  resolve: { alias: { '@': resolve(import.meta.dirname, 'src') } },
  server: { port: 3009, strictPort: true },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'out',
    emptyOutDir: true,
    rollupOptions: {
      input: Object.fromEntries(pages.map((p) => [p.replace('/index', '') || 'index', resolve(import.meta.dirname, `${p}.html`)])),
    },
  },
});
