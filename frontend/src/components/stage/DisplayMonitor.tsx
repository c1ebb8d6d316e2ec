import { memo, useEffect, useRef, type ReactNode } from 'react';
import { cn } from '@/components/ui/cn';
import type { AlertBanner, ScriptureVerse } from '@/lib/scripture';
import { registerCustomFont } from '@/lib/theme/fonts';
import { isTransparentPreset, normalizeHighlight, receivesBannerAlerts, stageStyle } from '@/lib/theme/geometry';
import type { HighlightRange, ThemePreset } from '@/lib/theme/types';
import { BrandWatermark } from './BrandWatermark';
import { FadeIn } from './FadeIn';
import { ScaledCanvas } from './ScaledCanvas';
import { offsetWithin, selectionRange } from './selectionEmphasis';
import { themeStageProps } from './themeBinding';
import { VerseStage } from './VerseStage';

export interface DisplayMonitorProps {
  verse: ScriptureVerse | null | undefined;
  translationCode?: string;
  preset?: ThemePreset | null;
  dimmed?: boolean;
  banner?: AlertBanner | null;
  className?: string;
  overlay?: ReactNode;
  highlight?: HighlightRange[] | null;
  onHighlightChange?: (ranges: HighlightRange[]) => void;
  portionText?: string;
}

/** A 16:9 monitor of one display: the themed stage, its banner band, and emphasis by selection (drawn again only when its inputs change). */
export const DisplayMonitor = memo(function DisplayMonitor({
  verse,
  translationCode = '',
  preset,
  dimmed = false,
  banner,
  className,
  overlay,
  highlight,
  onHighlightChange,
  portionText,
}: DisplayMonitorProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const shiftAtPress = useRef(false);
  const transparent = isTransparentPreset(preset);
  const showVerse = !dimmed && !!verse;
  const selectable = !!onHighlightChange && showVerse;

  useEffect(() => {
    registerCustomFont(preset?.custom_font ?? null);
  }, [preset?.custom_font]);

  const onMouseDown = (e: React.MouseEvent) => {
    shiftAtPress.current = e.shiftKey;
    if (e.shiftKey) window.getSelection()?.removeAllRanges();
  };

  const onMouseUp = (e: React.MouseEvent) => {
    const sel = window.getSelection();
    if (!sel || sel.rangeCount === 0 || !rootRef.current) return;
    const body = rootRef.current.querySelector<HTMLElement>('[data-verse-body]');
    if (!body) return;
    const text = body.textContent ?? '';
    const shift = e.shiftKey || shiftAtPress.current;
    const anchor = offsetWithin(body, sel.anchorNode, sel.anchorOffset);
    const focus = offsetWithin(body, sel.focusNode, sel.focusOffset);
    const range = selectionRange(text, anchor, focus, sel.isCollapsed, shift);
    sel.removeAllRanges();
    if (!range) return;
    const base = shift ? (highlight ?? []) : [];
    onHighlightChange!(normalizeHighlight([...base, range], text.length));
  };

  // The banner band is written in the theme's font, as on the display itself.
  const themeStyle = stageStyle(preset);
  return (
    <div
      ref={rootRef}
      data-display-monitor=""
      className={cn(
        'relative aspect-video w-full overflow-hidden rounded-[12px] border border-white/10 shadow-sm',
        transparent ? 'transparency-grid' : '',
        selectable ? 'cursor-text select-text' : 'select-none',
        className,
      )}
      style={transparent ? undefined : { background: '#0A0A0B' }}
      onMouseDown={selectable ? onMouseDown : undefined}
      onMouseUp={selectable ? onMouseUp : undefined}
    >
      {!transparent && <div className="absolute inset-0" style={themeStyle} />}
      {showVerse ? (
        // The canvas and the stage stay (measured once, not again for every verse; a new verse
        // changes the stage's texts, not its elements) and fade in again for each verse.
        <FadeIn replay={verse!.canonical} className="absolute inset-0">
          <ScaledCanvas>
            <VerseStage
              verse={verse!}
              translationLabel={translationCode}
              highlight={highlight}
              portionText={portionText}
              {...themeStageProps(preset)}
            />
          </ScaledCanvas>
        </FadeIn>
      ) : (
        <BrandWatermark />
      )}
      {banner && receivesBannerAlerts(preset) && (
        <div
          role="status"
          aria-live="polite"
          className="pointer-events-none absolute inset-x-0 bottom-0 flex items-center justify-center px-3"
          style={{ height: '14%', background: banner.background, fontFamily: themeStyle.fontFamily }}
        >
          <span className="truncate text-white" style={{ fontSize: 11, fontWeight: 600 }}>
            {banner.text}
          </span>
        </div>
      )}
      {overlay}
    </div>
  );
});
