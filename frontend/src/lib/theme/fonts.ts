import { cssString, cssUrl } from './cssText';
import type { ThemeCustomFont, ThemeElementStyle, ThemePreset } from './types';

const registered = new Set<string>();

/** A short, stable hash of a font's address (FNV-1a, base 36). */
function addressHash(url: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < url.length; i++) {
    h ^= url.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return (h >>> 0).toString(36);
}

/**
 * The family name an uploaded font is registered under in the page: the theme's family plus a
 * hash of the font's address, so two themes whose fonts share a family name keep their own faces.
 */
export function fontFaceName(font: ThemeCustomFont): string {
  return `${font.family} ${addressHash(font.url)}`;
}

const usable = (font: ThemeCustomFont | null | undefined): font is ThemeCustomFont =>
  !!font && typeof font.family === 'string' && typeof font.url === 'string' && !!font.family && !!font.url;

/**
 * Makes an uploaded font usable in this page, once per source, under `fontFaceName`. The family
 * and address come from theme files and the service, so they only ever reach CSS as escaped strings.
 */
export function registerCustomFont(font: ThemeCustomFont | null | undefined): void {
  if (typeof document === 'undefined' || !usable(font)) return;
  const name = fontFaceName(font);
  if (registered.has(name)) return;
  registered.add(name);

  if (typeof FontFace === 'function' && document.fonts) {
    try {
      const face = new FontFace(name, cssUrl(font.url), { display: 'swap' });
      document.fonts.add(face);
      face.load().catch((err) => console.warn('Custom font failed to load:', name, err));
      return;
    } catch (err) {
      console.warn('Custom font rejected:', name, err);
      return;
    }
  }
  const style = document.createElement('style');
  style.id = `veltrane-font-${addressHash(font.family)}-${addressHash(font.url)}`;
  style.textContent = `@font-face{font-family:${cssString(name)};src:${cssUrl(font.url)};font-display:swap;}`;
  document.head.appendChild(style);
}

/** A font-family list with every entry that names `family` replaced by the registered face. */
function swapFamily(list: string | undefined, family: string, face: string): string | undefined {
  // A list that is not text names no font of its own (a theme from outside may hold anything).
  if (typeof list !== 'string' || !list) return list;
  const entries = list.split(',');
  let changed = false;
  const out = entries.map((entry) => {
    const bare = entry.trim().replace(/^(['"])(.*)\1$/, '$2');
    if (bare !== family) return entry;
    changed = true;
    return cssString(face);
  });
  return changed ? out.join(',') : list;
}

/**
 * The theme as the stage draws it: font families that name its uploaded font point at that font's
 * registered face. A theme without an uploaded font comes back as it is.
 */
export function withFontFaces<T extends Partial<ThemePreset> | null | undefined>(theme: T): T {
  const font = theme?.custom_font;
  if (!theme || !usable(font)) return theme;
  const face = fontFaceName(font);
  const family = font.family;
  let elements = theme.elements;
  if (elements) {
    let changed = false;
    // Copied by own name (Object.fromEntries defines each field): a kept field named "__proto__"
    // stays a field of the copy, as the reader gave it, and never becomes its prototype.
    const next = Object.fromEntries(
      Object.entries(elements).map(([key, style]: [string, ThemeElementStyle | undefined]) => {
        const swapped = style ? swapFamily(style.font_family, family, face) : undefined;
        if (!style || swapped === style.font_family) return [key, style];
        changed = true;
        return [key, { ...style, font_family: swapped }];
      }),
    );
    if (changed) elements = next as ThemePreset['elements'];
  }
  const fontFamily = swapFamily(theme.font_family, family, face);
  if (fontFamily === theme.font_family && elements === theme.elements) return theme;
  return { ...theme, font_family: fontFamily, elements };
}
