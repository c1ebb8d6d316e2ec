import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Every page is its own HTML entry so the static export lands on the paths the shell serves.
// The display page and the console are bundled each on its own: a page loads only its own modules,
// in one file, instead of the chunks it would share with the other pages (each window runs in a
// process of its own, so sharing saves nothing at run time).
const pages = ['index', 'home/index', 'library/index', 'settings/index'];
const alone = ['display/index', 'control/index'];
const entries = (list: string[]) =>
  Object.fromEntries(list.map((p) => [p.replace('/index', '') || 'index', resolve(import.meta.dirname, `${p}.html`)]));

export default defineConfig({
  appType: 'mpa',
  plugins: [react()],
  resolve: { alias: { '@': resolve(import.meta.dirname, 'src') } },
  server: { port: 3009, strictPort: true },
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'out',
  },
  environments: {
    client: { build: { emptyOutDir: true, rollupOptions: { input: entries(pages) } } },
    ...Object.fromEntries(
      alone.map((page) => [
        page.replace('/index', ''),
        { consumer: 'client' as const, build: { emptyOutDir: false, rollupOptions: { input: entries([page]) } } },
      ]),
    ),
  },
  // "vite build" builds the shared pages, then each page bundled alone, into the same folder.
  builder: {
    async buildApp(builder) {
      await builder.build(builder.environments.client);
      for (const page of alone) await builder.build(builder.environments[page.replace('/index', '')]);
    },
  },
});
