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
}

/** Trials spent on whole sizes guessed from the measured heights before the search runs as written. */
const GUESS_TRIALS = 3;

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
 * to n. So that pair is looked for first, guessing n from the heights measured (the height goes
 * with the square of the size: lines grow with it and so does each line's height); the usual
 * road is three trials, the last of them at the answer. Otherwise the search above runs as
 * written, trying only the sizes the earlier trials left open.
 */
export function searchFitSize(trial: (size: number) => FitTrial, min: number, max: number, mode: FitMode = 'shrink'): number {
  if (mode === 'fixed') return max;
  const first = trial(max);
  if (first.fits) return max;

  let fitting = -Infinity; // the largest size tried that fits
  let overflowing = max; // the smallest size tried that does not
  // A box that grows with its text up to a limit shows that limit only while the text overflows it.
  const room = first.boxHeight;
  let guess = estimate(max, first, room);
  let trials = 0;
  const fits = (size: number): boolean => {
    if (size <= fitting) return true;
    if (size >= overflowing) return false;
    trials++;
    const t = trial(size);
    if (t.fits) fitting = size;
    else overflowing = size;
    guess = estimate(size, t, room);
    return t.fits;
  };

  // Whole sizes: a fits (or is one below the lowest size this road answers), b does not (or lies above max).
  const lowest = Math.ceil(min) + 1;
  let a = lowest - 1;
  let b = Math.ceil(max);
  while (b - a > 1) {
    if (trials >= GUESS_TRIALS || !Number.isFinite(guess)) {
      // The guesses went wrong: halve what is left.
      const m = Math.floor((a + b) / 2);
      if (fits(m)) a = m;
      else b = m;
      continue;
    }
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
  }
  if (a >= lowest) return a;

  // Not even one pixel above the minimum fits: the lowest size the bisection can try decides
  // whether anything does.
  if (overflowing <= lowest) {
    let least = max;
    while (least - min > 0.5) least = (min + least) / 2;
    fits(least);
  }

  let lo = min;
  let hi = max;
  while (hi - lo > 0.5) {
    const mid = (lo + hi) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  let size = Math.max(min, Math.floor(lo));
  while (size + 1 <= max && fits(size + 1)) size++;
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
  const boxHeight = Math.max(t.boxHeight, room);
  const byWidth = t.textWidth > t.boxWidth && t.textWidth > 0 ? (size * t.boxWidth) / t.textWidth : Infinity;
  if (!(t.textHeight > 0)) return byWidth;
  if (!(t.lineHeight && t.lineHeight > 0)) return Math.min(byWidth, size * Math.sqrt(boxHeight / t.textHeight));
  const lines = Math.max(1, Math.round(t.textHeight / t.lineHeight));
  const length = lines - 0.5;
  const perLine = t.lineHeight / size;
  let best = 0;
  for (let k = 1; k <= 2 * lines + 2; k++) {
    const top = Math.min(boxHeight / (perLine * k), (size * k) / length);
    if (top > (size * (k - 1)) / length) best = Math.max(best, top);
  }
  return Math.min(byWidth, best);
}
