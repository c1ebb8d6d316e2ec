import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { searchFitSize, type FitMode, type FitTrial } from './fitText';

export interface UseFitTextOptions {
  containerRef: RefObject<HTMLElement | null>;
  textRef: RefObject<HTMLElement | null>;
  /** Re-fits when this changes (a new portion of the same verse keeps its size). */
  text: string;
  /** Anything else that changes the text's metrics (font family, weight, line height). */
  layoutKey?: string;
  maxFontSize?: number;
  minFontSize?: number;
  mode?: FitMode;
}

/**
 * Sizes the text element's font so it fits its container, measured after layout and
 * before paint, and again whenever the container is resized.
 */
export function useFitText({
  containerRef,
  textRef,
  text,
  layoutKey = '',
  maxFontSize = 36,
  minFontSize = 18,
  mode = 'shrink',
}: UseFitTextOptions): number {
  const [size, setSize] = useState(maxFontSize);
  const fitRef = useRef<() => void>(() => undefined);

  fitRef.current = () => {
    const box = containerRef.current;
    const el = textRef.current;
    if (!box || !el) return;
    const apply = (s: number) => {
      el.style.fontSize = `${s}px`;
    };
    const trial = (s: number): FitTrial => {
      apply(s);
      const t = { textWidth: el.scrollWidth, textHeight: el.scrollHeight, boxWidth: box.clientWidth, boxHeight: box.clientHeight };
      // Laid out already by the reads above, so the style is current: this costs no layout.
      const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
      return { ...t, lineHeight, fits: t.textHeight <= t.boxHeight && t.textWidth <= t.boxWidth };
    };
    const result = searchFitSize(trial, minFontSize, maxFontSize, mode);
    apply(result);
    setSize(result);
  };

  useLayoutEffect(() => {
    fitRef.current();
  }, [text, layoutKey, minFontSize, maxFontSize, mode]);

  // A web font that arrives after the fit changes the text's size on screen.
  useLayoutEffect(() => {
    const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
    if (!fonts?.addEventListener) return;
    const refit = () => fitRef.current();
    fonts.addEventListener('loadingdone', refit);
    return () => fonts.removeEventListener('loadingdone', refit);
  }, []);

  useLayoutEffect(() => {
    const box = containerRef.current;
    if (!box || typeof ResizeObserver !== 'function') return;
    let last = `${box.clientWidth}x${box.clientHeight}`;
    const ro = new ResizeObserver(() => {
      const now = `${box.clientWidth}x${box.clientHeight}`;
      if (now === last) return;
      last = now;
      fitRef.current();
    });
    ro.observe(box);
    return () => ro.disconnect();
  }, [containerRef]);

  return size;
}
