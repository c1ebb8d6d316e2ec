import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { guessFitStart, rememberFit, searchFitSize, type FitMemory, type FitMode, type FitTrial } from './fitText';
import { forgetMeasuredWords, measureWords } from './measureWords';

export interface UseFitTextOptions {
  containerRef: RefObject<HTMLElement | null>;
  textRef: RefObject<HTMLElement | null>;
  /** Re-fits when this changes (a new portion of the same verse keeps its size). */
  text: string;
  /** Anything else that changes the text's metrics (font family, weight, line height). */
  layoutKey?: string;
  /**
   * The container's size as the caller sets it (its width, height and most height), where that
   * alone decides it. A text once fitted in a box of that size and look then takes the same size
   * without being laid out again: the monitors of a page that show one verse fit it once.
   */
  boxKey?: string;
  maxFontSize?: number;
  minFontSize?: number;
  mode?: FitMode;
}

/** What the last fit of each look showed, so the next text is laid out first near its size. */
const memories = new Map<string, FitMemory>();

/**
 * The sizes fitted lately, by look, box and text. The stage is laid out at one size everywhere, so
 * the monitors of a page that show the same verse in the same look (the console's Preview, Live
 * and output tile) find the same size: the first searches, the others take its answer.
 */
const fitted = new Map<string, number>();
const FITTED_LIMIT = 24;

function rememberFitted(key: string, size: number) {
  fitted.delete(key);
  fitted.set(key, size);
  if (fitted.size > FITTED_LIMIT) fitted.delete(fitted.keys().next().value!);
}

/**
 * Calls `check` once the page is next laid out, before it is painted (a new observer reports once
 * then, where reading sizes costs no layout of its own); false where nothing can report that.
 */
function afterLayout(el: HTMLElement, check: () => void): boolean {
  if (typeof ResizeObserver !== 'function') return false;
  const once = new ResizeObserver(() => {
    once.disconnect();
    check();
  });
  once.observe(el);
  return true;
}

/** Whether the text fits its container as it is laid out now. */
function fitsNow(box: HTMLElement, el: HTMLElement): boolean {
  return el.scrollHeight <= box.clientHeight && el.scrollWidth <= box.clientWidth;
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
  boxKey,
  maxFontSize = 36,
  minFontSize = 18,
  mode = 'shrink',
}: UseFitTextOptions): number {
  const memoryKey = `${layoutKey}|${minFontSize}|${maxFontSize}`;
  // By the text shown (a portion, or the text without its verse numbers, is a text of its own).
  const fittedKeyOf = (shown: string) => (mode !== 'fixed' && boxKey !== undefined ? `${memoryKey}|${boxKey}|${shown}` : undefined);
  const fittedKey = fittedKeyOf(text);
  // A text fitted already in this box is drawn at its size at once. A new text is drawn first at
  // the size the last one of this look suggests: the search then needs one layout fewer when the
  // guess holds, and gives the same size when it does not.
  const [size, setSize] = useState(() =>
    mode === 'fixed'
      ? maxFontSize
      : ((fittedKey !== undefined ? fitted.get(fittedKey) : undefined) ?? guessFitStart(memories.get(memoryKey), text.length, minFontSize, maxFontSize)),
  );
  const fitRef = useRef<() => void>(() => undefined);
  const refitRef = useRef<() => void>(() => undefined);
  const fittedKeyRef = useRef<string | undefined>(undefined);
  /** Fits again from nothing (a size taken from an earlier fit did not hold, or the box changed). */
  const refit = () => {
    if (fittedKeyRef.current !== undefined) fitted.delete(fittedKeyRef.current);
    fitRef.current();
  };

  fitRef.current = () => {
    const box = containerRef.current;
    const el = textRef.current;
    if (!box || !el) return;
    const apply = (s: number) => {
      el.style.fontSize = `${s}px`;
    };
    // Fitted in a box of this size already: its size, with no layout of its own. It is checked
    // once the page is laid out anyway (the observer's first report below), or here where nothing
    // will report; a size that does not fit there is searched for again.
    const fittedKey = fittedKeyOf(el.textContent ?? '');
    fittedKeyRef.current = fittedKey;
    const known = fittedKey !== undefined ? fitted.get(fittedKey) : undefined;
    if (known !== undefined) {
      apply(known);
      setSize(known);
      if (afterLayout(box, () => !fitsNow(box, el) && refit())) return;
      if (fitsNow(box, el)) return;
      fitted.delete(fittedKey!);
    }
    let last: [number, FitTrial] | null = null;
    // The words measured apart from the layout (the style is current: React just set it): the
    // search guesses each next size from them, and the first from what this look's box was.
    let words: ReturnType<typeof measureWords> | undefined;
    // A box that grows with its text (up to its maximum) is as high as the text: the guesses need
    // the height it may take.
    const boxRoom = parseFloat(getComputedStyle(box).maxHeight) || undefined;
    const trial = (s: number): FitTrial => {
      apply(s);
      const t = { textWidth: el.scrollWidth, textHeight: el.scrollHeight, boxWidth: box.clientWidth, boxHeight: box.clientHeight };
      // Laid out already by the reads above, so the style is current: this costs no layout. The
      // size drawn is the engine's largest where more was asked.
      const computed = getComputedStyle(el);
      const lineHeight = parseFloat(computed.lineHeight);
      const drawnSize = parseFloat(computed.fontSize);
      const result: FitTrial = { ...t, lineHeight, words, boxRoom, fits: t.textHeight <= t.boxHeight && t.textWidth <= t.boxWidth };
      if (Number.isFinite(drawnSize)) result.drawnSize = drawnSize;
      last = [s, result];
      return result;
    };
    if (mode !== 'fixed') words = measureWords(el.textContent ?? '', getComputedStyle(el));
    // The text is laid out first at the size guessed from its words and this look's last box, else
    // at the size drawn (the style React set, or the last fit's).
    const drawn = parseFloat(el.style.fontSize) || maxFontSize;
    const memory = memories.get(memoryKey);
    const first = words && memory ? guessFitStart(memory, text.length, minFontSize, maxFontSize, words) : drawn;
    const result = searchFitSize(trial, minFontSize, maxFontSize, mode, first);
    if (last) {
      const learnt = rememberFit(last[0], last[1], text.length);
      if (learnt) memories.set(memoryKey, learnt);
    }
    if (fittedKey !== undefined) rememberFitted(fittedKey, result);
    apply(result);
    setSize(result);
  };

  refitRef.current = refit;

  useLayoutEffect(() => {
    fitRef.current();
  }, [text, layoutKey, boxKey, minFontSize, maxFontSize, mode]);

  // A web font that arrives after the fit changes the text's size on screen.
  useLayoutEffect(() => {
    const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
    if (!fonts?.addEventListener) return;
    const refit = () => {
      forgetMeasuredWords();
      fitted.clear();
      fitRef.current();
    };
    fonts.addEventListener('loadingdone', refit);
    return () => fonts.removeEventListener('loadingdone', refit);
  }, []);

  useLayoutEffect(() => {
    const box = containerRef.current;
    if (!box || typeof ResizeObserver !== 'function') return;
    // The size the observer first reports is the one just fitted in (it reports once the page is
    // laid out, so reading it there costs no layout of its own); a later change fits again.
    let last: string | null = null;
    const ro = new ResizeObserver(() => {
      const now = `${box.clientWidth}x${box.clientHeight}`;
      if (now === last) return;
      const first = last === null;
      last = now;
      if (!first) refitRef.current();
    });
    ro.observe(box);
    return () => ro.disconnect();
  }, [containerRef]);

  return size;
}
