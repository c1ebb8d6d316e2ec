import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { buildCursorDiagnostics, navigationAvailability, nextPassage, resolvePreviewFollow, stepChapter, stepVerse, targetReference, type BibleBooks } from './program';

const meta: BibleBooks = {
  books: [
    { name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] },
    { name: 'Exodus', code: 'EXO', chapters: [{ number: 1, verses: 22 }] },
  ],
};
const v = (book: string, chapter: number, verse: number, extra: Partial<ScriptureVerse> = {}): ScriptureVerse => ({
  reference: `${book} ${chapter}:${verse}`,
  canonical: `${book.slice(0, 3).toUpperCase()}:${chapter}:${verse}`,
  book,
  chapter,
  verse,
  text: '',
  ...extra,
});
const step = (verse: ScriptureVerse, dir: 1 | -1) => {
  const t = stepVerse(meta, verse, dir);
  return t && targetReference(t);
};

describe('verse and chapter steps', () => {
  it.each([
    [v('Genesis', 1, 31), 1, 'Genesis 2:1'],
    [v('Genesis', 1, 5), 1, 'Genesis 1:6'],
    [v('Exodus', 1, 1), -1, 'Genesis 2:25'],
    [v('Genesis', 2, 1), -1, 'Genesis 1:31'],
    [v('Genesis', 1, 1), -1, null],
    [v('Exodus', 1, 22), 1, null],
  ] as const)('%o by %i → %s', (verse, dir, expected) => expect(step(verse, dir)).toBe(expected));

  it('steps chapters across books and stops at the ends', () => {
    expect(targetReference(stepChapter(meta, 'Genesis', 2, 1)!)).toBe('Exodus 1:1');
    expect(targetReference(stepChapter(meta, 'EXO', 1, -1)!)).toBe('Genesis 2:1');
    expect(stepChapter(meta, 'Genesis', 1, -1)).toBeNull();
  });

  it('a book without chapters next to it ends the steps there instead of asking for chapter 0', () => {
    const gap: BibleBooks = { books: [meta.books[0], { name: 'Lost', code: 'LST', chapters: [] }, meta.books[1]] };
    expect(stepChapter(gap, 'Exodus', 1, -1)).toBeNull();
    expect(stepVerse(gap, v('Exodus', 1, 1), -1)).toBeNull();
    expect(stepChapter(gap, 'Genesis', 2, 1)).toBeNull();
    expect(stepVerse(gap, v('Genesis', 2, 25), 1)).toBeNull();
    expect(navigationAvailability(gap, v('Exodus', 1, 1), true)).toEqual({ prevVerse: false, nextVerse: true, prevChapter: false, nextChapter: false });
  });

  it('offers no steps without a verse or metadata, and all of them for a book the metadata lacks', () => {
    expect(navigationAvailability(meta, null, true).nextVerse).toBe(false);
    expect(navigationAvailability(meta, v('Genesis', 1, 1), false).nextVerse).toBe(false);
    expect(navigationAvailability(meta, v('Tobit', 1, 1), true)).toEqual({ prevVerse: true, nextVerse: true, prevChapter: true, nextChapter: true });
    expect(navigationAvailability(meta, v('Genesis', 1, 1), true)).toEqual({ prevVerse: false, nextVerse: true, prevChapter: false, nextChapter: true });
  });
});

describe('Program helpers', () => {
  it('the Preview follows the Program unless staged', () => {
    const p = v('Genesis', 1, 1);
    const q = v('Genesis', 1, 2);
    expect(resolvePreviewFollow(p, false, q)).toBe(p);
    expect(resolvePreviewFollow(p, true, q)).toBe(q);
  });

  it('builds operator diagnostics with defaults for kind and confidence', () => {
    expect(buildCursorDiagnostics(v('Genesis', 1, 3), 'manual override')).toEqual({
      decision: 'broadcast',
      reason: 'manual override',
      current_context: { book_code: 'GEN', book_name: 'Genesis', chapter: 1, verse: 3 },
      last_match: { reference: 'Genesis 1:3', match_kind: 'direct', confidence: 1 },
    });
  });

  it('sets the passage from a ranged verse, keeps it inside, clears it outside', () => {
    const set = nextPassage(null, v('Genesis', 1, 5, { range_start: 3, range_end: 7 }), meta);
    expect(set).toEqual({ bookName: 'Genesis', bookCode: 'GEN', chapter: 1, start: 3, end: 7 });
    expect(nextPassage(set, v('Genesis', 1, 6), meta)).toBe(set);
    expect(nextPassage(set, v('Genesis', 1, 8), meta)).toBeNull();
    expect(nextPassage(set, null, meta)).toBeNull();
  });
});
