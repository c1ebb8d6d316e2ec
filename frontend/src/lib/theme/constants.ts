import type { ThemeElementKey, ThemePoint } from './types';

/** Every display lays out on this stage and is scaled to its box. */
export const STAGE_W = 1920;
export const STAGE_H = 1080;

export const DEFAULT_CONTENT_WIDTH_PCT = 90;
export const ELEMENT_BASE_FONT_PX: Record<ThemeElementKey, number> = {
  reference: 72,
  translation: 10,
  verse: 96,
};
export const LOWER_THIRD_REF_BASE_PX = 36;
export const MIN_VERSE_FONT_PX = 32;
export const DEFAULT_LINE_HEIGHT: Record<ThemeElementKey, number> = {
  reference: 1.05,
  translation: 1.2,
  verse: 1.4,
};
export const DEFAULT_VERSE_BOX_HEIGHT_PX = 900;
/** Gap between stacked elements of the text block, in stage pixels. */
export const BLOCK_GAP_PX = 24;
/** Width of a detached non-verse element without a width of its own. */
export const DEFAULT_ELEMENT_WIDTH_PX = 600;
export const DEFAULT_HIGHLIGHT_COLOR = '#60A5FA';
export const DEFAULT_TEXT_COLOR = '#FAFAFA';

export const ELEMENT_KEYS: readonly ThemeElementKey[] = ['reference', 'translation', 'verse'];

export const DEFAULT_FONT_FAMILY =
  'var(--font-geist-sans), "IBM Plex Sans", ui-sans-serif, system-ui, -apple-system, sans-serif';

export const FONT_OPTIONS: ReadonlyArray<{ label: string; value: string }> = [
  { label: 'System Default', value: 'inherit' },
  { label: 'IBM Plex Sans (default)', value: DEFAULT_FONT_FAMILY },
  { label: 'Fraunces (editorial)', value: 'var(--font-display), Georgia, serif' },
  { label: 'Playfair Display', value: 'var(--font-playfair), Georgia, serif' },
  { label: 'EB Garamond', value: 'var(--font-eb-garamond), Georgia, serif' },
  { label: 'Cormorant', value: 'var(--font-cormorant), Georgia, serif' },
  { label: 'Lora', value: 'var(--font-lora), Georgia, serif' },
  { label: 'Merriweather', value: 'var(--font-merriweather), Georgia, serif' },
  { label: 'Inter', value: 'var(--font-inter), system-ui, sans-serif' },
  { label: 'Work Sans', value: 'var(--font-work-sans), system-ui, sans-serif' },
  { label: 'Source Sans', value: 'var(--font-source-sans), system-ui, sans-serif' },
  { label: 'Oswald (condensed)', value: 'var(--font-oswald), Impact, sans-serif' },
  { label: 'Bebas Neue', value: 'var(--font-bebas), Impact, sans-serif' },
  { label: 'Archivo Black', value: 'var(--font-archivo-black), system-ui, sans-serif' },
  { label: 'Georgia', value: 'Georgia, serif' },
  { label: 'Iowan Old Style', value: '"Iowan Old Style", Georgia, serif' },
  { label: 'Palatino', value: '"Palatino Linotype", Palatino, serif' },
  { label: 'Times New Roman', value: '"Times New Roman", serif' },
  { label: 'Sans-Serif', value: 'system-ui, sans-serif' },
  { label: 'Monospace', value: 'monospace' },
];

export const FONT_WEIGHTS: readonly number[] = [300, 400, 500, 600, 700, 800, 900];

export type ShadowPresetKey = 'none' | 'soft' | 'medium' | 'strong' | 'glow';
export const SHADOW_PRESETS: ReadonlyArray<{ key: ShadowPresetKey; label: string; value: string | null }> = [
  { key: 'none', label: 'None', value: null },
  { key: 'soft', label: 'Soft', value: '0 1px 2px rgba(0,0,0,0.5)' },
  { key: 'medium', label: 'Medium', value: '0 2px 4px rgba(0,0,0,0.7)' },
  { key: 'strong', label: 'Strong', value: '0 2px 8px rgba(0,0,0,0.9)' },
  { key: 'glow', label: 'Glow', value: '0 0 12px rgba(255,255,255,0.6)' },
];

export const ANIMATION_OPTIONS: ReadonlyArray<{ label: string; value: string }> = [
  { label: 'Fade', value: 'fade' },
  { label: 'Slide ↑', value: 'slide-up' },
  { label: 'Slide ↓', value: 'slide-down' },
  { label: 'Slide ←', value: 'slide-left' },
  { label: 'Slide →', value: 'slide-right' },
  { label: 'Zoom', value: 'zoom' },
  { label: 'None', value: 'none' },
];

/** Every animation value a theme may carry ("slide" is the older name of "slide-up"). */
export const ANIMATION_VALUES: readonly string[] = [
  'fade', 'slide', 'slide-up', 'slide-down', 'slide-left', 'slide-right', 'zoom', 'none',
];

export const ELEMENT_META: ReadonlyArray<{ key: ThemeElementKey; label: string; hint: string }> = [
  { key: 'reference', label: 'Reference', hint: 'e.g. John 3:16' },
  { key: 'translation', label: 'Translation', hint: 'e.g. KJV' },
  { key: 'verse', label: 'Verse body', hint: 'the quotation' },
];

export const VERSE_POSITIONS = [
  'top-left', 'top-center', 'top-right',
  'center-left', 'center', 'center-right',
  'bottom-left', 'bottom-center', 'bottom-right',
] as const;
export type VersePositionName = (typeof VERSE_POSITIONS)[number];

export const ANCHOR_POSITIONS: Record<VersePositionName, ThemePoint> = {
  'top-left': { x: 26, y: 24 },
  'top-center': { x: 50, y: 24 },
  'top-right': { x: 74, y: 24 },
  'center-left': { x: 26, y: 50 },
  center: { x: 50, y: 50 },
  'center-right': { x: 74, y: 50 },
  'bottom-left': { x: 26, y: 76 },
  'bottom-center': { x: 50, y: 76 },
  'bottom-right': { x: 74, y: 76 },
};

export const PREVIEW_VERSES: ReadonlyArray<{ reference: string; text: string }> = [
  {
    reference: 'John 3:16',
    text: 'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.',
  },
  {
    reference: 'Psalm 119:1',
    text: 'Blessed are the undefiled in the way, who walk in the law of the LORD.',
  },
  { reference: 'John 11:35', text: 'Jesus wept.' },
  {
    reference: 'Esther 8:9',
    text: "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto Ethiopia, an hundred twenty and seven provinces, unto every province according to the writing thereof, and unto every people after their language, and to the Jews according to their writing, and according to their language.",
  },
];
