import type { WordWidths } from './fitText';

let context: OffscreenCanvasRenderingContext2D | null | undefined;
/** Advances at 100 px by font, then by word: verses share most of their words. */
const advances = new Map<string, Map<string, number>>();
let kept = 0;
let contextFont = '';
const MAX_KEPT = 20_000;

/**
 * The words of `text` and a space measured in the element's font on a canvas, at 1 px of size: no
 * layout of the page. Nothing where the canvas cannot stand for the page (no canvas, spacing set).
 */
export function measureWords(text: string, style: CSSStyleDeclaration): WordWidths | undefined {
  if (context === undefined) context = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1).getContext('2d') : null;
  if (!context || style.letterSpacing !== 'normal' || style.wordSpacing !== '0px' || style.textTransform !== 'none') return undefined;
  const font = `${style.fontStyle} ${style.fontWeight} 100px ${style.fontFamily}`;
  if (kept > MAX_KEPT) forgetMeasuredWords();
  let known = advances.get(font);
  if (!known) {
    known = new Map();
    advances.set(font, known);
  }
  const measure = (word: string) => {
    let w = known.get(word);
    if (w === undefined) {
      // Setting the canvas's font resolves it again each time: only for words not measured yet.
      if (contextFont !== font) context!.font = contextFont = font;
      w = context!.measureText(word).width / 100;
      known.set(word, w);
      kept++;
    }
    return w;
  };
  const words = text.split(/\s+/).filter(Boolean).map(measure);
  return { words, space: measure(' ') };
}

/** Forgets every width measured: a web font that arrived changes them. */
export function forgetMeasuredWords(): void {
  advances.clear();
  kept = 0;
}
