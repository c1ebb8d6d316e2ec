import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { fakeConsole } from './fakeConsole.testkit';
import { TranscriptCard, grownPieces, textPieces } from './TranscriptCard';

function view(transcript: string, lastSegment: string, listening: boolean, playing: boolean) {
  return fakeConsole({ transcript, lastSegment, partial: '', listening, engines: [], engine: null }, { playing }).wrap(<TranscriptCard />);
}

function card(listening: boolean, playing: boolean) {
  return render(view('In the beginning.', 'In the beginning.', listening, playing));
}

describe('transcript stream', () => {
  it.each([
    ['read-aloud playing while listening shows the ducked-microphone note', true, true, true],
    ['read-aloud playing after listening stopped shows it too', false, true, true],
    ['silence while listening shows the caret, not the note', true, false, false],
  ])('%s', (_n, listening, playing, shown) => {
    card(listening, playing);
    expect(screen.queryByText('[Mic ducked during playback]') !== null).toBe(shown);
  });
});

describe('a long transcript', () => {
  // A sermon's transcript as it grows, one line at a time.
  const lines = Array.from({ length: 400 }, (_, i) => `Line ${i} of the sermon, and the word was heard.`);
  const grown = (n: number) => lines.slice(0, n).join(' ');

  it.each([
    ['blanks', grown(400), 2000],
    ['a script written without blanks', '起初神创造天地。地是空虚混沌，渊面黑暗。'.repeat(300), 500],
    ['no place to cut', 'x'.repeat(5000), 2000],
    ['short', 'In the beginning.', 2000],
  ])('is cut into pieces that make up the text again (%s)', (_n, text, length) => {
    const pieces = textPieces(text, length);
    expect(pieces.join('')).toBe(text);
    expect(pieces.slice(0, -1).every((p) => p.length > length)).toBe(true);
    if (text.length > length * 2 && /\s|。/.test(text)) expect(pieces.length).toBeGreaterThan(1);
    // A piece ends where a sentence does, where the text has sentences.
    if (/[.。]/.test(text)) expect(pieces.slice(0, -1).every((p) => /[.。]$/.test(p))).toBe(true);
  });

  it('keeps its earlier pieces as they were while it grows', () => {
    for (let n = 1; n < 400; n += 7) {
      const before = textPieces(grown(n));
      const after = textPieces(grown(n + 1 + (n % 5)));
      expect(after.slice(0, before.length - 1)).toEqual(before.slice(0, -1));
    }
  });

  it('is cut again only from its last piece as it grows, the same as cut whole', () => {
    let cache: { text: string; pieces: string[] } | null = null;
    for (const text of [...Array.from({ length: 400 }, (_, n) => grown(n + 1)), 'Another sermon.', grown(50)]) {
      const pieces = grownPieces(cache, text, 500);
      expect(pieces).toEqual(textPieces(text, 500));
      cache = { text, pieces };
    }
  });

  it('leaves the earlier text on screen untouched when a line arrives', () => {
    const console = fakeConsole({ transcript: grown(300), lastSegment: lines[299], partial: '', listening: true, engines: [], engine: null });
    const { container } = render(console.wrap(<TranscriptCard />));
    const paragraph = () => container.querySelector('[data-transcript-text]')!;
    const blocks = () => [...paragraph().querySelectorAll('span.block')];
    const before = blocks();
    const texts = before.map((b) => b.textContent);
    expect(before.length).toBeGreaterThan(3);

    console.change({ transcript: grown(301), lastSegment: lines[300] });
    // The earlier blocks are the same elements with the same text; the line before joined the last.
    expect(blocks().slice(0, before.length)).toEqual(before);
    expect(blocks().map((b) => b.textContent).slice(0, before.length)).toEqual(texts);
    expect(paragraph().textContent).toBe(`${grown(300)} ${lines[300]}`);
    expect(screen.getByText(lines[300]).tagName).toBe('SPAN');
  });
});
