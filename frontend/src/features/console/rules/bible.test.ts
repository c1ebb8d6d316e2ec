import { describe, expect, it, vi } from 'vitest';
import { correctSearchQuery, editDistance, findBook, highlightTerms, markTerms, neighbourChapter, parseBibleMetadata, parseReference, type BibleMetadata } from './bible';
import { navigationAvailability } from './program';

const book = (name: string, code: string, chapters: number) => ({ name, code, chapters: Array.from({ length: chapters }, (_, i) => ({ number: i + 1, verses: 10 })) });
const META: BibleMetadata = {
  books: [book('Genesis', 'GEN', 50), book('Job', 'JOB', 42), book('Psalms', 'PSA', 150), book('Joel', 'JOL', 3), book('John', 'JHN', 21), book('Romans', 'ROM', 16), book('Revelation', 'REV', 22)],
};

describe('book lookup and chapter steps', () => {
  it('finds a book by name or code in any case', () => {
    expect(findBook(META, 'romans')?.index).toBe(5);
    expect(findBook(META, 'jhn')?.book.name).toBe('John');
    expect(findBook(META, 'Rom 8')).toBeNull();
  });

  it.each([
    ['Genesis', 1, 1, { code: 'GEN', chapter: 2 }],
    ['Genesis', 50, 1, { code: 'JOB', chapter: 1 }],
    ['Job', 1, -1, { code: 'GEN', chapter: 50 }],
    ['Genesis', 1, -1, null],
    ['Revelation', 22, 1, null],
    ['Tobit', 1, 1, null],
  ] as const)('%s %i step %i', (name, chapter, delta, expected) => {
    const got = neighbourChapter(META, name, chapter, delta);
    expect(got && { code: got.code, chapter: got.chapter }).toEqual(expected);
  });
});

describe('search query correction', () => {
  it('counts a swap of neighbours as one edit', () => {
    expect(editDistance('rmoans', 'romans')).toBe(1);
    expect(editDistance('jn', 'john')).toBe(2);
  });

  it.each([
    ['Rmoans 8:28', 'Romans 8:28'],
    ['  rmoans   8:28 ', 'Romans 8:28'],
    ['Jol 2:28', 'Jol 2:28'], // Job and Joel tie
    ['Jn 3:17', 'Jn 3:17'],
    ['psalms:lord shepherd', 'psalms:lord shepherd'],
    ['Genisis 1', 'Genesis 1'],
    ['R 8:28', 'R 8:28'], // too short to guess
    ['love one another', 'love one another'],
  ])('%j goes out as %j', (query, expected) => {
    expect(correctSearchQuery(META, query)).toBe(expected);
  });

  it('corrects the book part of a book:words query towards the metadata', () => {
    const singular: BibleMetadata = { books: [book('Psalm', 'PSA', 150), book('John', 'JHN', 21)] };
    expect(correctSearchQuery(singular, 'psalms:lord shepherd')).toBe('Psalm:lord shepherd');
    expect(correctSearchQuery(null, 'Rmoans 8:28')).toBe('Rmoans 8:28');
  });
});

describe('references and marks', () => {
  it('reads a result reference with a numbered book', () => {
    expect(parseReference('1 John 4:8')).toEqual({ book: '1 John', chapter: 4, verse: 8 });
    expect(parseReference('John 3')).toBeNull();
  });

  it('marks query words literally, longest first, any case', () => {
    expect(highlightTerms('the The a shepherd (lord')).toEqual(['shepherd', '(lord', 'the']);
    const parts = markTerms('The LORD is my shepherd (lord)', highlightTerms('lord (lord'));
    expect(parts.filter((p) => p.marked).map((p) => p.text)).toEqual(['LORD', '(lord']);
  });
});

describe('Bible metadata where it enters', () => {
  const GEN = { name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }] };
  it.each([
    ['a well-formed answer is kept as it is', { books: [GEN] }, [GEN]],
    ['a book without a name is dropped', { books: [{ code: 'XXX', chapters: [] }, GEN] }, [GEN]],
    ['a book whose chapters are not a list is dropped', { books: [{ name: 'Exodus', code: 'EXO', chapters: 'many' }, GEN] }, [GEN]],
    ['a book that is not an object is dropped', { books: [null, 'Leviticus', GEN] }, [GEN]],
    ['a chapter without a number is dropped; a missing count reads 0 and a missing code empty', { books: [{ name: 'Ruth', chapters: [{ verses: 22 }, { number: 2 }] }] }, [{ name: 'Ruth', code: '', chapters: [{ number: 2, verses: 0 }] }]],
  ])('%s', (_n, body, books) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(parseBibleMetadata(body).books).toEqual(books);
  });

  it.each([[{}], [{ books: null }], [[GEN]], ['nonsense']])('an answer without a list of books (%j) is a failed load', (body) => {
    expect(() => parseBibleMetadata(body)).toThrow(/Failed to fetch Bible metadata/);
  });

  it('what is left of a malformed answer steps through the Bible without failing', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const meta = parseBibleMetadata({ books: [{ code: 'XXX', chapters: [{ number: 1, verses: 5 }] }, GEN, { name: 'Exodus', code: 'EXO', chapters: 'many' }] });
    const verse = { reference: 'Genesis 1:31', canonical: 'GEN:1:31', book: 'Genesis', chapter: 1, verse: 31, text: '' };
    expect(navigationAvailability(meta, verse, true)).toEqual({ prevVerse: true, nextVerse: false, prevChapter: false, nextChapter: false });
  });
});
