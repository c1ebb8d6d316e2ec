import { afterEach, describe, expect, it } from 'vitest';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import { buildAutoSaveSnapshot, countSentences, reserveSermonGeneration } from './sermon';
import type { HistoryEntry } from '../types';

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
