import { DEFAULT_FONT_FAMILY } from './constants';
import { LOWER_THIRD_BAND } from './lowerThird';
import type { ThemePreset } from './types';

/** The base every theme starts from; not a built-in and in no list. */
export const DEFAULT_PRESET: ThemePreset = Object.freeze({
  id: 'default',
  name: 'Default',
  font_family: DEFAULT_FONT_FAMILY,
  font_weight: 400,
  reference_scale: 1,
  font_scale: 1,
  background: '',
  background_image: '',
  text_color: '',
  accent_color: '',
  text_shadow: null,
  animation: 'fade',
  lower_third: false,
  custom_font: null,
  verse_fit: 'shrink',
}) as ThemePreset;

export const BUILTIN_PRESETS: readonly ThemePreset[] = Object.freeze([
  { ...DEFAULT_PRESET, id: 'builtin-editorial', name: 'Editorial (Default)', builtin: true },
  { ...DEFAULT_PRESET, id: 'builtin-large', name: 'Large Type', builtin: true, font_scale: 1.35 },
  {
    ...DEFAULT_PRESET,
    id: 'builtin-high-contrast',
    name: 'High Contrast',
    builtin: true,
    background: '#000000',
    text_color: '#FFFFFF',
    text_shadow: '0 2px 8px rgba(0,0,0,0.9)',
  },
  {
    ...DEFAULT_PRESET,
    id: 'builtin-lower-third',
    name: 'Lower Third (Transparent)',
    builtin: true,
    background: 'transparent',
    text_shadow: '0 2px 8px rgba(0,0,0,0.85)',
    animation: 'slide-up',
    position: { x: 50, y: 79 },
    content_width: 87,
    translation_display: 'inline',
    shapes: [{ ...LOWER_THIRD_BAND }],
    elements: { reference: { font_px: 36, align: 'left' }, verse: { height: 30, width: 87 } },
  },
]);

export const BUILTIN_PRESET_IDS: readonly string[] = BUILTIN_PRESETS.map((p) => p.id);

export function isBuiltinPreset(theme: ThemePreset | null | undefined): boolean {
  if (!theme) return false;
  return theme.builtin === true || BUILTIN_PRESET_IDS.includes(theme.id);
}
