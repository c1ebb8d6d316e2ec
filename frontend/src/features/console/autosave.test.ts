import { afterEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import { beaconSermon, postSermon } from './api';
import { buildAutoSaveSnapshot, countSentences, interceptedDestination, leaveAddress, reserveSermonGeneration, withTrailingSlash, type LinkClick } from './autosave';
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

  it.each([
    ['the app scheme: own pages', 'app://localhost/control/', '/library', '/library'],
    ['the app scheme: another host', 'app://localhost/control/', 'app://other/library', null],
    ['the app scheme: an http link', 'app://localhost/control/', 'http://localhost/library', null],
    ['another port', 'http://app.test:8080/control/', 'http://app.test:9090/library', null],
    ['a script address', 'http://app.test/control/', 'javascript:alert(1)', null],
  ])('%s: %s + %s → %s', (_n, page, href, expected) => expect(interceptedDestination(click(href), { href: page })).toBe(expected));

  it.each([
    ['http://app.test/control/', '/library?id=4', 'http://app.test/library/?id=4'],
    ['app://localhost/control/', '/library', 'app://localhost/library/'],
    ['http://app.test/control/', '//evil.test/x', 'http://app.test//evil.test/x/'],
  ])('leaving %s for %s loads %s, never another origin', (page, dest, loaded) => expect(leaveAddress(dest, { href: page })).toBe(loaded));
});

describe('sermon generations', () => {
  afterEach(() => localStorage.clear());
  it('hands out a new generation on every call, stored at once, past a missing or bad stored value', () => {
    setSetting(SETTINGS_KEYS.sermonGen, 'junk');
    expect([reserveSermonGeneration(), reserveSermonGeneration()]).toEqual([0, 1]);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEYS.sermonGen)!)).toBe(1);
    setSetting(SETTINGS_KEYS.sermonGen, 41);
    expect(reserveSermonGeneration()).toBe(42);
  });
});

describe('auto-save request', () => {
  afterEach(() => vi.unstubAllGlobals());
  const small = () => snap(entries(5), tenSentences).payload;
  const big = () => ({ ...small(), transcript: 'word '.repeat(20000) });

  it('a leave save goes keep-alive when it fits and as a plain request when not; periodic saves are plain', async () => {
    const fetchMock = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
    await postSermon('S:1', small(), 'leave');
    await postSermon('S:1', big(), 'leave');
    await postSermon('S:1', small(), 'periodic');
    expect(fetchMock.mock.calls.map((c) => (c as unknown as [string, RequestInit])[1].keepalive)).toEqual([true, false, false]);
  });

  it.each([
    [200, { ok: true }],
    [204, { ok: true }],
    [404, { ok: false, status: 404 }],
    [422, { ok: false, status: 422 }],
    [500, { ok: false, status: 500 }],
    ['network error', { ok: false, status: null }],
  ] as const)('an answer %s counts as %j', async (status, expected) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        if (typeof status === 'string') throw new TypeError('Failed to fetch');
        return new Response(status === 204 ? null : '{}', { status });
      }),
    );
    expect(await postSermon('S:1', small(), 'periodic')).toEqual(expected);
  });

  it('the page-hide beacon carries a body that fits, reports a refusal, and is not offered a body over the limit', () => {
    const sendBeacon = vi.fn(() => true);
    vi.stubGlobal('navigator', { sendBeacon });
    expect(beaconSermon('S:1', small())).toBe(true);
    sendBeacon.mockReturnValueOnce(false);
    expect(beaconSermon('S:1', small())).toBe(false);
    expect(beaconSermon('S:1', big())).toBe(false);
    expect(sendBeacon).toHaveBeenCalledTimes(2);
  });
});
