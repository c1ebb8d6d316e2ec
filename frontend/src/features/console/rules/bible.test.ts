import { describe, expect, it } from 'vitest';
import { correctSearchQuery, editDistance, findBook, highlightTerms, markTerms, neighbourChapter, parseReference, type BibleMetadata } from './bible';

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
