import { describe, expect, it } from 'vitest';
import { quotesToMarkdown, quotesToPlainTextFile, quotesToText } from './exports';
import { countWords, exportBaseName, formatDuration, formatSermonDate } from './format';
import { markdownToPlainText } from './markdown';
import { findMatches, stepMatch } from './transcriptSearch';

describe('markdownToPlainText', () => {
  it('strips Markdown marks the way the outline exports need', () => {
    const md = [
      '# Grace',
      '## *Part* one',
      '  > quoted line',
      '- **bold** point',
      '* _under_ and `code`',
      '+ see [the site](https://example.org)',
      '',
      '',
      '',
      '---',
      '1. numbered stays',
    ].join('\n');
    expect(markdownToPlainText(md)).toBe(
      ['Grace', 'Part one', 'quoted line', '• bold point', '• under and code', '• see the site', '', '1. numbered stays'].join('\n'),
    );
  });
});

describe('quote exports', () => {
  const quotes = [
    { id: '1', quote_text: 'Grace is a *rope*.', context: 'On Romans 8' },
    { id: '2', quote_text: 'Held by his grip.' },
  ];
  it('lays out Markdown, clipboard text and the plain-text file', () => {
    expect(quotesToMarkdown(quotes)).toBe('> Grace is a *rope*.\n>\n> — On Romans 8\n\n> Held by his grip.');
    expect(quotesToText(quotes)).toBe('“Grace is a *rope*.”\n— On Romans 8\n\n“Held by his grip.”');
    expect(quotesToPlainTextFile(quotes)).toBe('“Grace is a rope.”\n— On Romans 8\n\n“Held by his grip.”');
  });
  it('writes quotes without context as a single quote line', () => {
    expect(quotesToMarkdown([{ id: 'x', quote_text: 'Only this', context: null }])).toBe('> Only this');
  });
});

describe('formatting', () => {
  it.each([
    [59.6, '1:00'],
    [75 * 60, '75:00'],
    [61.2, '1:01'],
    [0, ''],
    [null, ''],
    [undefined, ''],
    [-3, ''],
  ])('duration %s → %j', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it('dates a sermon by its start, else by when it was stored, and not at all without either', () => {
    const at = (s: number) => new Date(s * 1000).toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
    expect(formatSermonDate({ started_at: 1796551200, created_at: 1796560000 })).toBe(at(1796551200));
    expect(formatSermonDate({ started_at: null, created_at: 1796560000 })).toBe(at(1796560000));
    expect(formatSermonDate({ created_at: 0 })).toBe('');
  });

  it.each([
    ['Grace That Holds', 'grace-that-holds'],
    ['', 'sermon'],
    ['Sermon — Nov 29, 2026', 'sermon-nov-29-2026'],
    ['Why Rest?', 'why-rest-'],
    ['Ünïcode & more', '-n-code-more'],
    ['詩篇の説教', 'sermon'],
    ['¿…?', 'sermon'],
  ])('file base of %j is %j', (title, base) => {
    expect(exportBaseName(title)).toBe(base);
  });

  it('counts words as runs of non-blank characters', () => {
    expect(countWords('  one\ttwo\nthree  ')).toBe(3);
    expect(countWords('   ')).toBe(0);
  });
});

describe('transcript search', () => {
  it('matches pattern characters literally and ignores case', () => {
    const text = 'Verse 3.16 [note] and 3x16 then 3.16.';
    expect(findMatches(text, '3.16').map((m) => text.slice(m.start, m.end))).toEqual(['3.16', '3.16']);
    expect(findMatches(text, '[NOTE]')).toEqual([{ start: 11, end: 17 }]);
    expect(findMatches(text, '   ')).toEqual([]);
  });
  it('steps through matches with wrap-around both ways', () => {
    expect([stepMatch(2, 3, 1), stepMatch(0, 3, -1), stepMatch(0, 0, 1)]).toEqual([0, 2, 0]);
  });
});
