import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { buildCursorDiagnostics, navigationAvailability, nextPassage, resolvePreviewFollow, stepChapter, stepVerse, targetReference, type BibleBooks } from './program';
import { chooseEngine, silenceStep } from './session';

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

describe('session rules', () => {
  it.each([
    ['keeps an installed current engine', [{ id: 'a', engine_installed: true }], 'a', 'a', false],
    ['else the first ready and installed', [{ id: 'a' }, { id: 'b', ready: true, engine_installed: true }], 'a', 'b', true],
    ['else deepgram streaming', [{ id: 'x', is_default: true }, { id: 'deepgram_streaming' }], null, 'deepgram_streaming', false],
    ['else the default', [{ id: 'x' }, { id: 'y', is_default: true }], null, 'y', false],
    ['else the first', [{ id: 'x' }], null, 'x', false],
    ['else none', [], null, null, false],
  ])('engine choice: %s', (_n, list, current, engine, clear) => expect(chooseEngine(list, current)).toEqual({ engine, clearStored: clear }));

  it.each([
    [3, 159_999, false, 'none'],
    [3, 160_000, false, 'warn'],
    [3, 170_000, true, 'none'],
    [3, 180_000, true, 'stop'],
    [0, 60_000, true, 'stop'],
    [45, 1_799_999, true, 'none'],
  ])('silence of %i min: after %i ms (warned %s) → %s', (minutes, silent, warned, kind) => {
    expect(silenceStep({ limitMinutes: minutes, silentSince: 0, now: silent, speaking: false, rms: 0, warned }).kind).toBe(kind);
  });

  it('speech or a level at the threshold resets the clock; texts name the minutes and seconds', () => {
    expect(silenceStep({ limitMinutes: 3, silentSince: 0, now: 10 ** 6, speaking: false, rms: 0.01, warned: false }).kind).toBe('reset');
    expect(silenceStep({ limitMinutes: 3, silentSince: 0, now: 160_000, speaking: false, rms: 0, warned: false })).toEqual({
      kind: 'warn',
      text: 'No audio detected — auto-stopping in 20s. Resume speaking to keep listening.',
    });
    expect(silenceStep({ limitMinutes: 1, silentSince: 0, now: 60_000, speaking: false, rms: 0, warned: true })).toEqual({
      kind: 'stop',
      text: 'Listening stopped — no audio for 1 minute.',
    });
  });
});
