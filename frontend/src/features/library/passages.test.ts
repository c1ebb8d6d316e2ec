import { describe, expect, it } from 'vitest';
import { canonicalBookIndex, groupScripturePassages } from './passages';
import type { SavedScripture } from './types';

const s = (reference: string, text = '', canonical?: string): SavedScripture => ({ reference, text, canonical });

describe('groupScripturePassages', () => {
  it('drops a repeated verse and merges adjacent verses into one passage with its segments', () => {
    const g = groupScripturePassages([s('Romans 8:28', 'A'), s('Romans 8:29', 'B'), s('Romans 8:28', 'again')], 'realtime');
    expect(g.passages).toEqual([
      {
        book: 'Romans',
        chapter: 8,
        verseStart: 28,
        verseEnd: 29,
        reference: 'Romans 8:28-29',
        segments: [
          { verseStart: 28, verseEnd: 28, text: 'A' },
          { verseStart: 29, verseEnd: 29, text: 'B' },
        ],
        text: 'A B',
      },
    ]);
    expect([g.passageCount, g.parsedCount, g.compactReference]).toEqual([1, 3, 'Romans 8:28-29']);
  });

  it.each([
    ['realtime', ['Romans', 'Genesis', 'Zeta', 'Acts']],
    ['alphabetical', ['Acts', 'Genesis', 'Romans', 'Zeta']],
    ['canonical', ['Genesis', 'Acts', 'Romans', 'Zeta']],
  ] as const)('orders books %s', (sort, books) => {
    const g = groupScripturePassages([s('Romans 8:28'), s('Genesis 1:1'), s('Zeta 1:1'), s('Acts 2:1')], sort);
    expect(g.books.map((b) => b.book)).toEqual(books);
  });

  it('keeps chapters as preached only in real-time order, merges overlaps and keeps gaps apart', () => {
    const entries = [s('John 3:16'), s('John 1:1-3'), s('John 1:2–5', 'x'), s('John 1:7')];
    const refs = (sort: 'realtime' | 'canonical') => groupScripturePassages(entries, sort).passages.map((p) => p.reference);
    expect(refs('realtime')).toEqual(['John 3:16', 'John 1:1-5', 'John 1:7']);
    expect(refs('canonical')).toEqual(['John 1:1-5', 'John 1:7', 'John 3:16']);
  });

  it('falls back to the canonical form and skips what it cannot read', () => {
    const g = groupScripturePassages(
      [
        s('Ps. twenty-three', 'The Lord is my shepherd', 'PSA:23:1-2'),
        s('', 'no reference', 'JHN:3:16'),
        s('garbled', 'lost', 'not canonical'),
        s('Romans 8:30-28'),
        { reference: null, canonical: null },
      ],
      'realtime',
    );
    expect(g.passages.map((p) => p.reference)).toEqual(['Ps. twenty-three 23:1-2', 'JHN 3:16', 'Romans 8:30']);
    expect(g.parsedCount).toBe(3);
  });

  it('knows book aliases and spacing variants', () => {
    expect(canonicalBookIndex('  Psalm ')).toBe(canonicalBookIndex('Psalms'));
    expect(canonicalBookIndex('song  of songs')).toBe(canonicalBookIndex('Song of Solomon'));
    expect(canonicalBookIndex('Canticles')).toBe(21);
    expect(canonicalBookIndex('Revelations')).toBe(65);
    expect(canonicalBookIndex('Hezekiah')).toBeUndefined();
  });
});
