import { describe, expect, it } from 'vitest';
import { appendChapter, prependChapter, type LoadedChapter } from './readerWindow';

describe('reader window', () => {
  const ch = (n: number): LoadedChapter => ({ code: 'PSA', name: 'Psalms', chapter: n, verses: [] });
  it('keeps 12 chapters, dropping from the far end', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => ch(i + 1));
    const down = appendChapter(twelve, ch(13));
    expect(down.chapters.map((c) => c.chapter)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(down.dropped.map((c) => c.chapter)).toEqual([1]);
    const up = prependChapter(down.chapters, ch(1));
    expect(up.chapters.map((c) => c.chapter)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(up.dropped.map((c) => c.chapter)).toEqual([13]);
  });
});
