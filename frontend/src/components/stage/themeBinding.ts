import {
  accentColor,
  contentWidthPx,
  highlightColor,
  layoutOrder,
  versePosition,
  verseFit,
} from '@/lib/theme/geometry';
import { withFontFaces } from '@/lib/theme/fonts';
import type { ThemePreset } from '@/lib/theme/types';
import type { VerseStageProps } from './VerseStage';

export type ThemeStageProps = Pick<
  VerseStageProps,
  | 'fontScale'
  | 'verseWeight'
  | 'elements'
  | 'position'
  | 'contentWidth'
  | 'order'
  | 'accent'
  | 'highlightColor'
  | 'textColor'
  | 'fontFamily'
  | 'verseFit'
  | 'hideVerseNumbers'
  | 'verseMaxLines'
  | 'translationDisplay'
  | 'shapes'
>;

/** The stage inputs a theme gives; every preview and the display page bind themes this way. */
export function themeStageProps(theme: ThemePreset | null | undefined, withHighlight = true): ThemeStageProps {
  // Themes come read where they entered (lib/service). Uploaded fonts are drawn by the face
  // registered for their own source.
  const t = withFontFaces(theme ?? null);
  if (!t) return {};
  return {
    fontScale: t.font_scale ?? 1,
    verseWeight: t.font_weight,
    elements: t.elements,
    position: versePosition(t),
    contentWidth: contentWidthPx(t),
    order: layoutOrder(t),
    accent: accentColor(t),
    highlightColor: withHighlight ? highlightColor(t) : undefined,
    textColor: t.text_color ? t.text_color : undefined,
    fontFamily: t.font_family,
    verseFit: verseFit(t),
    hideVerseNumbers: t.hide_verse_numbers,
    verseMaxLines: t.verse_max_lines,
    translationDisplay: t.translation_display,
    shapes: t.shapes,
  };
}
