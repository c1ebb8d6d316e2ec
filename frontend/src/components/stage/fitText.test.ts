import { describe, expect, it } from 'vitest';
import { searchFitSize } from './fitText';

/** A box where text fits at or below `limit` pixels; records every size tried. */
const box = (limit: number) => {
  const tried: number[] = [];
  return { tried, fits: (s: number) => (tried.push(s), s <= limit) };
};

describe('searchFitSize', () => {
  it.each([
    ['fits at the maximum: keeps it after one try', 1000, 32, 96, 96],
    ['shrinks to the largest whole size that fits', 57.3, 32, 96, 57],
    ['fits exactly at a whole size', 40, 32, 96, 40],
    ['nothing fits: the minimum, clipped', 10, 32, 96, 32],
    ['fractional minimum is kept', 5, 36, 96, 36],
    ['minimum equals maximum', 10, 50, 50, 50],
  ])('%s', (_n, limit, min, max, expected) => {
    const b = box(limit);
    expect(searchFitSize(b.fits, min, max)).toBe(expected);
    if (limit >= max) expect(b.tried).toEqual([max]);
  });

  it('"fixed" always gives the maximum without measuring', () => {
    const b = box(10);
    expect(searchFitSize(b.fits, 32, 96, 'fixed')).toBe(96);
    expect(b.tried).toEqual([]);
  });

  it('bisects to half a pixel and then steps at most a few pixels', () => {
    const b = box(70.2);
    searchFitSize(b.fits, 32, 96);
    // 1 try at the max, ceil(log2(64 / 0.5)) = 7 halvings, then the one-pixel steps.
    expect(b.tried.length).toBeLessThanOrEqual(1 + 7 + 3);
  });
});
