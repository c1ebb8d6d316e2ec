import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { OUT_DIR } from './staticServer';
import { CHROMIUM_PATH } from './browser';

export default function setup() {
  if (!existsSync(join(OUT_DIR, 'index.html'))) {
    throw new Error(`no exported pages in ${OUT_DIR}: run "npm run build" first`);
  }
  if (!existsSync(CHROMIUM_PATH)) throw new Error(`no Chromium at ${CHROMIUM_PATH}`);
}
