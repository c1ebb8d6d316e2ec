export type FitMode = 'shrink' | 'fixed';

/** What laying the text out at one size showed. */
export interface FitTrial {
  fits: boolean;
  /** The text's scroll size and its container's client size at that size, in pixels. */
  textWidth: number;
  textHeight: number;
  boxWidth: number;
  boxHeight: number;
  /** The height of one line of the text at that size, when known. */
  lineHeight?: number;
  /** The most height the box may take, when it grows with its text. */
  boxRoom?: number;
  /** The text's words measured apart from the layout, when known: the search then guesses from them. */
  words?: WordWidths;
  /**
   * The font size the text was laid out at, when known. An engine draws no text above a largest
   * size of its own: asked for more, it lays the text out at that size, and every size above it
   * looks the same.
   */
  drawnSize?: number;
}

/** A text's words as it wraps: each word's advance and a space's, at 1 px of size. */
export interface WordWidths {
  words: number[];
  space: number;
}

/** Trials spent on whole sizes guessed from the measured heights before halving what is left. */
const GUESS_TRIALS = 3;
/** The largest size a guess names: only the trials decide, so a guess needs no more. */
const GUESS_TOP = 4096;

/**
 * The largest font size between `min` and `max` at which the text fits, exactly as this search
 * gives it: keep `max` when it fits; else bisect between `min` and `max` to half a pixel, start
 * from the larger of `min` and the fitting end rounded down, and step up one pixel while it still
 * fits. Falls back to `min` (the box then clips) when nothing fits.
 *
 * Every trial lays the text out, so the answer is found in as few as the heights allow. A text
 * fits at every size below one where it fits (at a smaller size no line holds fewer words), so a
 * trial decides every size on its side. When a whole size n fits and n + 1 does not (or lies
 * above `max`), with n at least one pixel above the minimum rounded up, the search above ends at
 * n whatever its bisection passes through: it ends with a fitting end above n - 0.5 and steps up
 * to n. So that pair is looked for first, guessing n from the heights measured; otherwise the
 * search above runs as written, trying only the sizes the earlier trials left open.
 *
 * `first` is the size the text is laid out at already (the first trial costs no extra layout):
 * `max`, or one above a guessed answer (`guessFitStart`), so the second trial lands on it.
 *
 * The layouts it needs do not grow with the sizes: a trial above the largest size the engine
 * draws (`drawnSize`) decides every size above that one, and a wide range left open is halved by
 * ratio before it is halved by difference. A maximum too large for a number is the largest one.
 */
export function searchFitSize(
  trial: (size: number) => FitTrial,
  min: number,
  max: number,
  mode: FitMode = 'shrink',
  first: number = max,
): number {
  if (mode === 'fixed') return max;
  max = Math.min(max, Number.MAX_VALUE);
  min = Math.min(min, max);

  let fitting = -Infinity; // the largest size tried that fits
  let overflowing = Infinity; // the smallest size tried that does not
  let room = 0; // the box's height, seen while the text overflows it (a box may grow with its text)
  let guess = NaN;
  let trials = 0;
  const fits = (size: number): boolean => {
    if (size <= fitting) return true;
    if (size >= overflowing) return false;
    trials++;
    const t = trial(size);
    // Laid out at a smaller size than asked (the engine's largest), the trial holds for every size
    // from that one up. Computed sizes are written with a few digits: only a clear cut counts.
    const drawn = t.drawnSize !== undefined && t.drawnSize < size * 0.999 ? t.drawnSize : size;
    if (t.fits) fitting = drawn < size ? Infinity : size;
    else {
      overflowing = drawn;
      room = Math.max(room, t.boxHeight);
    }
    guess = estimate(size, t, room);
    return t.fits;
  };

  const start = Math.min(Math.max(first, min), max);
  if (fits(start) && start === max) return max;
  // Not even the minimum fits (the engine draws it at its largest size, where the text overflows):
  // the minimum it is, and the box clips.
  if (overflowing <= min) return min;

  // Whole sizes: a fits (or is one below the lowest size this road answers), b does not fit (or
  // lies above max).
  const lowest = Math.ceil(min) + 1;
  const top = Math.floor(max);
  let a = Math.max(lowest - 1, Math.floor(fitting));
  let b = Math.min(top + 1, Math.ceil(overflowing));
  const budget = trials + GUESS_TRIALS;
  let guessing = true;
  while (b - a > 1) {
    if (!guessing || trials >= budget || !Number.isFinite(guess)) {
      // The guesses went wrong: halve what is left, by ratio while it spans more than a doubling.
      const m = a >= 0 && b > 2 * (a + 1) ? Math.floor(Math.sqrt(a + 1) * Math.sqrt(b)) : Math.floor((a + b) / 2);
      // Past the whole numbers a number can tell apart no size lies between: a is the answer.
      if (!(m > a && m < b)) break;
      if (fits(m)) a = m;
      else b = m;
      continue;
    }
    const [a0, b0] = [a, b];
    const n = Math.min(Math.max(Math.floor(guess), a), b - 1);
    // n + 1 first, expected not to fit, then n, so the last trial is the answer.
    if (n + 1 < b) {
      if (fits(n + 1)) {
        a = n + 1;
        continue;
      }
      b = n + 1;
    }
    if (n > a) {
      if (fits(n)) a = n;
      else b = n;
    }
    guessing = a !== a0 || b !== b0;
  }
  // a fits and a + 1 does not: below the maximum that is the answer; at the top the maximum
  // itself may fit.
  if (a >= lowest) return a < top || !fits(max) ? a : max;

  // Not even one pixel above the minimum fits: the lowest size the bisection can try decides
  // whether anything does.
  if (overflowing <= lowest) {
    let least = max;
    for (let mid = (min + least) / 2; least - min > 0.5 && mid > min && mid < least; mid = (min + least) / 2) least = mid;
    fits(least);
  }
  return stepsAsWritten(fits, min, max);
}

/**
 * The search step by step, one `fits` per size asked: keep `max` when it fits; else bisect between
 * `min` and `max` to half a pixel, start from the larger of `min` and the fitting end rounded down,
 * and step up one pixel while it still fits. Self-contained (tests run its source in a page).
 */
export function stepsAsWritten(fits: (size: number) => boolean, min: number, max: number): number {
  max = Math.min(max, Number.MAX_VALUE);
  min = Math.min(min, max);
  if (fits(max)) return max;
  let lo = min;
  let hi = max;
  while (hi - lo > 0.5) {
    const mid = (lo + hi) / 2;
    // Sizes so large that no number lies between the two ends end the halving there.
    if (!(mid > lo && mid < hi)) break;
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  let size = Math.max(min, Math.floor(lo));
  while (size + 1 <= max && size + 1 > size && fits(size + 1)) size++;
  return size;
}

/**
 * The size at which the text would just fill its box, from one trial. The text takes about L - 0.5
 * lines of its width at the trial's size (L lines measured, the last one taken half full), and k
 * lines at sizes up to k / (L - 0.5) of it; there it fits up to the box height over k line
 * heights. The estimate is the largest size that fits that way. Without a line height the height
 * is taken to go with the square of the size (more lines, each higher).
 */
function estimate(size: number, t: FitTrial, room: number): number {
  const boxHeight = Math.max(t.boxHeight, room, t.boxRoom ?? 0);
  if (t.words && t.lineHeight && t.lineHeight > 0 && t.words.words.length > 0)
    return wordsFitSize(t.words, t.lineHeight / size, t.boxWidth, boxHeight, GUESS_TOP);
  const byWidth = t.textWidth > t.boxWidth && t.textWidth > 0 ? (size * t.boxWidth) / t.textWidth : Infinity;
  if (!(t.textHeight > 0)) return byWidth;
  if (!(t.lineHeight && t.lineHeight > 0)) return Math.min(byWidth, size * Math.sqrt(boxHeight / t.textHeight));
  const lines = Math.max(1, Math.round(t.textHeight / t.lineHeight));
  return Math.min(byWidth, fillSize((lines - 0.5) / size, t.lineHeight / size, boxHeight, 2 * lines + 2));
}

/**
 * The largest size at which a text `length` box widths long per pixel of size, with lines
 * `lineHeight` pixels high per pixel of size, fits a box `height` pixels high (up to `maxLines` lines).
 */
function fillSize(length: number, lineHeight: number, height: number, maxLines: number): number {
  // k lines hold the text at sizes up to k / length, and fit up to height / (k line heights); a
  // count of lines that the text fills at that size gives the smaller of the two.
  const at = (k: number) => {
    const top = Math.min(height / (lineHeight * k), k / length);
    return top > (k - 1) / length ? top : 0;
  };
  // The first bound grows with k and the second falls, so the best count is where they meet (or
  // the most lines allowed, below that); the counts beside it cover rounding.
  const meet = Math.sqrt((height * length) / lineHeight);
  const counts = [1, Math.floor(maxLines)];
  if (Number.isFinite(meet)) for (let k = Math.floor(meet) - 1; k <= Math.ceil(meet) + 1; k++) counts.push(k);
  let best = 0;
  for (const k of counts) if (k >= 1 && k <= maxLines && Number.isFinite(k)) best = Math.max(best, at(k));
  return best;
}

/** The lines `w` take at `size` in lines `width` pixels wide, wrapped as a paragraph wraps. */
function linesAt(w: WordWidths, size: number, width: number): number {
  const space = w.space * size;
  let lines = 1;
  let line = 0;
  for (const word of w.words) {
    const advance = word * size;
    if (line > 0 && line + space + advance > width) {
      lines++;
      line = 0;
    }
    if (line === 0 && advance > width) {
      // A word wider than the line breaks where it must.
      lines += Math.ceil(advance / width) - 1;
      line = advance - (Math.ceil(advance / width) - 1) * width;
    } else line += (line > 0 ? space : 0) + advance;
  }
  return lines;
}

/**
 * The largest whole size up to `top` at which the words, wrapped in lines `width` pixels wide and
 * `lineHeight` pixels high per pixel of size, fill no more than `height` pixels (0 when none does).
 */
export function wordsFitSize(w: WordWidths, lineHeight: number, width: number, height: number, top: number): number {
  if (!(width > 0) || !(height > 0) || !(lineHeight > 0)) return NaN;
  const fits = (s: number) => linesAt(w, s, width) * lineHeight * s <= height;
  let lo = 0;
  let hi = Math.max(1, Math.floor(top));
  if (fits(hi)) return hi;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  return lo;
}

/** What an earlier fit showed about a text's length and its box, to guess the next text's size. */
export interface FitMemory {
  /** Box widths the text took per pixel of size and per character. */
  widthPerChar: number;
  lineHeight: number; // per pixel of size
  boxWidth: number;
  boxHeight: number;
}

/**
 * Learns from one trial of a text with `chars` characters; nothing from a text of one line, nor
 * from a size so far from the ordinary that its measures per pixel are no numbers.
 */
export function rememberFit(size: number, t: FitTrial, chars: number): FitMemory | null {
  if (!(t.lineHeight && t.lineHeight > 0) || !(t.textHeight > 0) || chars <= 0 || t.boxWidth <= 0) return null;
  const lines = Math.round(t.textHeight / t.lineHeight);
  if (lines < 2) return null;
  const memory = { widthPerChar: (lines - 0.5) / size / chars, lineHeight: t.lineHeight / size, boxWidth: t.boxWidth, boxHeight: Math.max(t.boxHeight, t.boxRoom ?? 0) };
  return Object.values(memory).every(Number.isFinite) ? memory : null;
}

/**
 * The size to lay a text of `chars` characters out at first: `max` when it is likely to fit there,
 * else one above the size it is likely to end at, so the search's second trial lands on it. With
 * the text's `words` measured the guess comes from them, else from its length.
 */
export function guessFitStart(memory: FitMemory | null | undefined, chars: number, min: number, max: number, words?: WordWidths): number {
  if (!memory || chars <= 0) return max;
  const length = memory.widthPerChar * chars;
  const top = Math.min(max, GUESS_TOP);
  const likely = words?.words.length
    ? wordsFitSize(words, memory.lineHeight, memory.boxWidth, memory.boxHeight, top)
    : Math.floor(Math.min(top, fillSize(length, memory.lineHeight, memory.boxHeight, Math.ceil(length * max) + 2)));
  if (!(likely + 1 < max) || likely < Math.ceil(min) + 1) return max;
  return likely + 1;
}
