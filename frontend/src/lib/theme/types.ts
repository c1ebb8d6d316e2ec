/** The three text elements of the verse stage. */
export type ThemeElementKey = 'reference' | 'translation' | 'verse';

export interface ThemePoint {
  x: number;
  y: number;
}

/** Per-element overrides; every field optional. */
export interface ThemeElementStyle {
  font_family?: string;
  scale?: number;
  font_px?: number;
  color?: string;
  text_shadow?: string | null;
  visible?: boolean;
  align?: 'left' | 'center' | 'right' | string;
  rotation?: number;
  position?: ThemePoint;
  /** Percent of the stage width, 5 to 100. */
  width?: number;
  /** Percent of the stage height, 5 to 100. */
  height?: number;
  line_height?: number;
  locked?: boolean;
}

export type ThemeShapeKind = 'rect' | 'ellipse' | 'line';

/** A decorative shape drawn under the text. Geometry in percent of the stage. */
export interface ThemeShape {
  id: string;
  kind: ThemeShapeKind;
  name?: string;
  x: number;
  y: number;
  width: number;
  height: number;
  fill: string;
  opacity?: number;
  radius?: number;
  rotation?: number;
  visible?: boolean;
  locked?: boolean;
}

export interface ThemeCustomFont {
  family: string;
  url: string;
}

export type ThemeAnimation =
  | 'fade'
  | 'slide'
  | 'slide-up'
  | 'slide-down'
  | 'slide-left'
  | 'slide-right'
  | 'zoom'
  | 'none';

export type VerseFitMode = 'shrink' | 'fixed';

/** The complete look of a display output. Stored, exported and sent to the service as is. */
export interface ThemePreset {
  id: string;
  name: string;
  builtin?: boolean;
  font_family?: string;
  font_weight?: number;
  reference_scale?: number;
  font_scale?: number;
  background?: string;
  background_image?: string;
  text_color?: string;
  accent_color?: string;
  highlight_color?: string;
  text_shadow?: string | null;
  animation?: ThemeAnimation | string;
  lower_third?: boolean;
  custom_font?: ThemeCustomFont | null;
  verse_fit?: VerseFitMode | string;
  hide_verse_numbers?: boolean;
  verse_max_lines?: number;
  translation_display?: 'stacked' | 'inline' | string;
  receives_banner_alerts?: boolean;
  position?: ThemePoint;
  content_width?: number;
  layout_order?: string[];
  elements?: Partial<Record<ThemeElementKey, ThemeElementStyle>>;
  shapes?: ThemeShape[];
}

/** The theme export file. */
export interface ThemeFile {
  kind: 'veltrane-theme-presets';
  version: 1;
  exported_at: string;
  presets: ThemePreset[];
}

/** Inclusive character offsets of an emphasised stretch of the shown verse text. */
export interface HighlightRange {
  start: number;
  end: number;
}
