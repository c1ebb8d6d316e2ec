import { cssString, cssUrl } from './cssText';
import type { ThemeCustomFont } from './types';

const registered = new Set<string>();

/**
 * Makes an uploaded font usable in this page, once per family. The family and address
 * come from theme files and the service, so they only ever reach CSS as escaped strings.
 */
export function registerCustomFont(font: ThemeCustomFont | null | undefined): void {
  if (typeof document === 'undefined' || !font) return;
  const { family, url } = font;
  if (typeof family !== 'string' || typeof url !== 'string' || !family || !url) return;
  if (registered.has(family)) return;
  registered.add(family);

  if (typeof FontFace === 'function' && document.fonts) {
    try {
      const face = new FontFace(family, cssUrl(url), { display: 'swap' });
      document.fonts.add(face);
      face.load().catch((err) => console.warn('Custom font failed to load:', family, err));
      return;
    } catch (err) {
      console.warn('Custom font rejected:', family, err);
      return;
    }
  }
  const style = document.createElement('style');
  style.id = `veltrane-font-${family}`;
  style.textContent = `@font-face{font-family:${cssString(family)};src:${cssUrl(url)};font-display:swap;}`;
  document.head.appendChild(style);
}
