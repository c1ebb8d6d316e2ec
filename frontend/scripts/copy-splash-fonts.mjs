// Copies the splash page's two TrueType fonts (and their licence) from their npm packages into public/fonts.
// The copies are committed so the splash page is a plain static file; run this after bumping the packages.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const dest = join(root, 'public', 'fonts');
mkdirSync(dest, { recursive: true });
const fonts = [
  ['@expo-google-fonts/fraunces/400Regular/Fraunces_400Regular.ttf', 'Fraunces-Regular.ttf'],
  ['@expo-google-fonts/fraunces/LICENSE_FONT', 'LICENSE-Fraunces.txt'],
  ['@expo-google-fonts/ibm-plex-sans/400Regular/IBMPlexSans_400Regular.ttf', 'IBMPlexSans-Regular.ttf'],
  ['@expo-google-fonts/ibm-plex-sans/LICENSE_FONT', 'LICENSE-IBMPlexSans.txt'],
];
for (const [from, to] of fonts) {
  copyFileSync(join(root, 'node_modules', from), join(dest, to));
  console.log(`fonts: ${to}`);
}
