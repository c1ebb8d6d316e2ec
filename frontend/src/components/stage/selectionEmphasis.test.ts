import { describe, expect, it } from 'vitest';
import { offsetWithin, selectionRange, wordAt } from './selectionEmphasis';

const T = 'Jesus wept.  Amen';

describe('emphasis by selection', () => {
  it.each([
    ['inside a word', 2, { start: 0, end: 4 }],
    ['on the space right after a word', 5, { start: 0, end: 4 }],
    ['on the second of two spaces', 12, null],
    ['at the very end (clamped)', 99, { start: 13, end: 16 }],
    ['before the start (clamped)', -3, { start: 0, end: 4 }],
    ['punctuation belongs to the word', 9, { start: 6, end: 10 }],
  ])('word at %s', (_n, offset, range) => {
    expect(wordAt(T, offset)).toEqual(range);
  });

  it('a leading space has no word before it', () => {
    expect(wordAt(' ab', 0)).toBeNull();
  });

  it.each([
    ['plain click does nothing', 3, 3, true, false, null],
    ['shift-click picks the word', 3, 3, true, true, { start: 0, end: 4 }],
    ['drag forwards', 0, 5, false, false, { start: 0, end: 4 }],
    ['drag backwards', 10, 6, false, false, { start: 6, end: 9 }],
    ['end outside the body counts as the length', 13, null, false, false, { start: 13, end: 16 }],
    ['both ends equal', 4, 4, false, true, null],
  ] as const)('%s', (_n, a, f, collapsed, shift, range) => {
    expect(selectionRange(T, a, f, collapsed, shift)).toEqual(range);
  });

  it('offsets count text across emphasis spans and are null outside the body', () => {
    const body = document.createElement('p');
    body.innerHTML = 'For <span>God</span> so';
    const outside = document.createElement('div');
    document.body.append(body, outside);
    const so = body.lastChild!;
    expect(offsetWithin(body, so, 2)).toBe(9);
    expect(offsetWithin(body, body.querySelector('span')!.firstChild, 1)).toBe(5);
    expect(offsetWithin(body, outside, 0)).toBeNull();
  });
});
