export type FitMode = 'shrink' | 'fixed';

/**
 * The largest font size between `min` and `max` at which `fits` holds: bisection to half
 * a pixel, then whole-pixel steps up. `fits` may assume sizes are tried one at a time.
 * Falls back to `min` (the box then clips) when even that does not fit.
 */
export function searchFitSize(fits: (size: number) => boolean, min: number, max: number, mode: FitMode = 'shrink'): number {
  if (mode === 'fixed') return max;
  if (fits(max)) return max;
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
