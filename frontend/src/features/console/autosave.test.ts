import { describe, expect, it, vi } from 'vitest';
import { buildAutoSaveSnapshot, countSentences, interceptedDestination, withTrailingSlash, type LinkClick } from './autosave';
import type { HistoryEntry } from './types';

const entries = (n: number): HistoryEntry[] =>
  Array.from({ length: n }, (_, i) => ({
    verse: { reference: `Ps 1:${i + 1}`, canonical: `PSA:1:${i + 1}`, book: 'Psalms', chapter: 1, verse: i + 1, text: 'x' },
    detectedAt: 0,
    streamElapsedMs: 1000 * i,
    detectionLatencyMs: 5,
  }));
const tenSentences = 'One. Two! Three? Four. Five. Six. Seven. Eight. Nine. Ten.';

const snap = (history: HistoryEntry[], transcript: string, savedSignature: string | null = null, sessionStart = 0) =>
  buildAutoSaveSnapshot({ sessionId: 'S', sermonGeneration: 3, transcript, history, transcriptSegments: [], sessionStart, translation: 'kjv', savedSignature }, 2_000_000);

describe('sermon auto-save snapshot', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    [tenSentences, 10],
    ['v1.5 is fine... really?! yes', 3],
    ['no end mark', 1],
  ])('counts sentences in %j as %i', (text, n) => expect(countSentences(text)).toBe(n));

  it.each([
    ['4 entries and a long transcript', 4, tenSentences.repeat(3), false],
    ['5 entries and 10 sentences', 5, tenSentences, true],
    ['5 entries and 9 sentences', 5, 'One. Two. Three. Four. Five. Six. Seven. Eight. Nine.', false],
  ])('%s: substantial is %s', (_n, count, transcript, substantial) => {
    expect(snap(entries(count), transcript).substantial).toBe(substantial);
  });

  it('is dirty until saved at the current signature, and carries the auto-save payload', () => {
    const s = snap(entries(5), tenSentences, null, 1_500_000);
    expect(s).toMatchObject({ sermonId: 'S:3', signature: `${tenSentences.length}|5`, hasContent: true, dirty: true });
    expect(snap(entries(5), tenSentences, s.signature).dirty).toBe(false);
    expect(s.payload).toMatchObject({ auto_saved: true, preacher: null, started_at: 1500, ended_at: 2000, translation: 'kjv' });
    expect(s.payload.scriptures[1]).toEqual({ reference: 'Ps 1:2', canonical: 'PSA:1:2', text: 'x', detected_at_ms: 1000 });
    expect(snap([], '').hasContent).toBe(false);
    expect(snap(entries(1), '').payload.started_at).toBeNull();
  });
});

describe('leave guard link rules', () => {
  const here = { href: 'http://app.test/control/?session=AB' };
  const click = (href: string | null, over: Partial<LinkClick> = {}): LinkClick => ({
    button: 0,
    modified: false,
    defaultPrevented: false,
    href,
    download: false,
    target: null,
    ...over,
  });

  it.each([
    ['/library', {}, '/library'],
    ['/library?id=4#top', {}, '/library?id=4#top'],
    ['#section', {}, null],
    ['/control/?session=AB#x', {}, null],
    ['https://elsewhere.test/', {}, null],
    ['mailto:a@b.c', {}, null],
    ['/file.csv', { download: true }, null],
    ['/library', { target: '_blank' }, null],
    ['/library', { target: '_self' }, '/library'],
    ['/library', { button: 1 }, null],
    ['/library', { modified: true }, null],
    ['/library', { defaultPrevented: true }, null],
    ['', {}, null],
  ] as const)('%s %j → %s', (href, over, expected) => expect(interceptedDestination(click(href, over), here)).toBe(expected));

  it.each([
    ['/library?id=42', '/library/?id=42'],
    ['/library', '/library/'],
    ['/library/', '/library/'],
    ['/logo.png', '/logo.png'],
    ['/library#x', '/library/#x'],
  ])('loads %s as %s', (dest, loaded) => expect(withTrailingSlash(dest)).toBe(loaded));
});

describe('auto-save request', () => {
  it('sends a sermon over the keep-alive limit as a plain request instead of losing it', async () => {
    const { postSermonKeepalive } = await import('./api');
    const fetchMock = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
    const small = snap(entries(5), tenSentences).payload;
    await postSermonKeepalive('S:1', small);
    await postSermonKeepalive('S:1', { ...small, transcript: 'word '.repeat(20000) });
    expect(fetchMock.mock.calls.map((c) => (c as unknown as [string, RequestInit])[1].keepalive)).toEqual([true, false]);
  });
});
