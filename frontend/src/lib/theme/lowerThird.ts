import { LOWER_THIRD_REF_BASE_PX } from './constants';
import type { ThemePreset, ThemeShape } from './types';

export const LOWER_THIRD_BAND_ID = 'lower-third-band';

export const LOWER_THIRD_BAND: Readonly<ThemeShape> = Object.freeze({
  id: LOWER_THIRD_BAND_ID,
  kind: 'rect',
  name: 'Band',
  x: 50,
  y: 79,
  width: 90,
  height: 26,
  fill: '#000000',
  opacity: 0.7,
  radius: 0,
});

/** A copy of the theme arranged as a lower third (band, left reference, short verse box). */
export function applyLowerThirdTemplate(theme: ThemePreset): ThemePreset {
  const shapes = Array.isArray(theme.shapes) ? theme.shapes : [];
  const hasBand = shapes.some((s) => s && s.id === LOWER_THIRD_BAND_ID);
  const elements = theme.elements ?? {};

  const reference = { ...(elements.reference ?? {}) };
  if (reference.font_px === undefined) {
    // The size the reference is drawn at under the flag: a scale that is no positive number counts
    // as 1, and a size past a number's range is the largest size.
    const scale = reference.scale;
    const factor = typeof scale === 'number' && Number.isFinite(scale) && scale > 0 ? scale : 1;
    reference.font_px = Math.min(LOWER_THIRD_REF_BASE_PX * factor, Number.MAX_VALUE);
    delete reference.scale;
  }
  if (reference.align === undefined) reference.align = 'left';

  const verse = { ...(elements.verse ?? {}) };
  if (verse.height === undefined) verse.height = 30;
  if (verse.width === undefined) verse.width = 87;

  return {
    ...theme,
    shapes: hasBand ? shapes : [{ ...LOWER_THIRD_BAND }, ...shapes],
    elements: { ...elements, reference, verse },
    position: theme.position ?? { x: 50, y: 79 },
    content_width: theme.content_width ?? 87,
    translation_display: theme.translation_display ?? 'inline',
    lower_third: false,
  };
}

// One converted copy per theme object, so converting the same record twice gives the same object.
const migrated = new WeakMap<ThemePreset, ThemePreset>();

/** Converts a theme that still carries the legacy lower-third flag; returns anything else unchanged. */
export function migrateLowerThird<T extends ThemePreset | null | undefined>(theme: T): T {
  if (theme && typeof theme === 'object' && theme.lower_third === true) {
    let out = migrated.get(theme);
    if (!out) migrated.set(theme, (out = applyLowerThirdTemplate(theme)));
    return out as T;
  }
  return theme;
}
