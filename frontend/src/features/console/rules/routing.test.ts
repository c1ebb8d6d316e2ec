import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { makeDeckItem } from './deck';
import { routeDetection, routeSuggestions, type RoutingInput } from './routing';

const v = (canonical: string, extra: Partial<ScriptureVerse> = {}): ScriptureVerse => {
  const [book, c, n] = canonical.split(':');
  return { reference: `${book} ${c}:${n}`, canonical, book, chapter: +c, verse: +n, text: `text of ${canonical}`, ...extra };
};
const A = v('ROM:8:28', { confidence: 0.92 });
const B = v('ROM:8:29', { confidence: 0.85 });

const input = (over: Partial<RoutingInput> = {}): RoutingInput => ({
  mode: 'auto',
  programVerse: null,
  deck: [],
  history: [],
  passageVerses: [],
  sessionStart: 1000,
  ...over,
});

describe('detection routing', () => {
  it.each([
    // mode, verses, program, expected live, expected deck canonicals, expected toast
    ['auto: first strong goes live, the second is not queued', 'auto', [A, B], null, 'ROM:8:28', [], 'Live: ROM 8:28'],
    ['manual: strong verses join the deck, best first', 'manual', [B, A], null, null, ['ROM:8:28', 'ROM:8:29'], 'On Deck: ROM 8:29'],
    ['auto: already on air — nothing goes live, weaker verse still queued', 'auto', [A, v('JHN:3:16', { confidence: 0.75, match_kind: 'semantic' })], A, null, ['JHN:3:16'], null],
    ['reading 0.95 is never strong; queued with the review toast', 'auto', [v('PSA:23:1', { confidence: 0.95, match_kind: 'reading' })], null, null, ['PSA:23:1'], 'Detected: PSA 23:1 — review'],
    ['direct without confidence is not strong; queued', 'auto', [v('GEN:1:1')], null, null, ['GEN:1:1'], 'Detected: GEN 1:1 — review'],
    ['weak 0.65 goes only into history, toast still shown', 'auto', [v('GEN:1:2', { confidence: 0.65 })], null, null, [], 'Detected: GEN 1:2 — review'],
  ] as const)('%s', (_name, mode, verses, program, live, deck, toastText) => {
    const r = routeDetection(input({ mode, programVerse: program }), [...verses], 120, 5000);
    expect(r.goLive?.canonical ?? null).toBe(live);
    expect(r.deck.map((i) => i.canonical)).toEqual(deck);
    expect(r.toast?.text ?? null).toBe(toastText);
    expect(r.history.map((e) => e.verse.canonical)).toEqual(verses.map((x) => x.canonical));
    expect(r.history[0]).toMatchObject({ detectedAt: 5000, streamElapsedMs: 4000, detectionLatencyMs: 120 });
  });

  it('sets the passage verses to the strong ones and gives queued items their confidence (1 when missing)', () => {
    const r = routeDetection(input({ mode: 'manual' }), [A, B, v('GEN:1:1')], 0);
    expect(r.passageVerses).toEqual([A, B]);
    expect(r.deck.map((i) => [i.canonical, i.confidence, i.source])).toEqual([
      ['GEN:1:1', 1, 'auto_detected'],
      ['ROM:8:28', 0.92, 'auto_detected'],
      ['ROM:8:29', 0.85, 'auto_detected'],
    ]);
  });

  it('does not queue a verse already on deck and leaves the deck alone without verses', () => {
    const deck = [makeDeckItem(A, 'manual', 1)];
    expect(routeDetection(input({ mode: 'manual', deck }), [A], 0).deck).toBe(deck);
    expect(routeDetection(input({ deck }), [], 0).deck).toBe(deck);
  });

  it('suggestions sort reading above a direct 0.95 detection; the next detection sorts by confidence alone', () => {
    const direct = routeDetection(input({ mode: 'manual' }), [v('JHN:1:1', { confidence: 0.95 })], 0).deck;
    const withSuggestion = routeSuggestions(direct, [v('PSA:23:1', { match_kind: 'reading', confidence: 0.6 })]);
    expect(withSuggestion.map((i) => i.canonical)).toEqual(['PSA:23:1', 'JHN:1:1']);
    const after = routeDetection(input({ mode: 'manual', deck: withSuggestion }), [v('JHN:1:2', { confidence: 0.9 })], 0).deck;
    expect(after.map((i) => i.canonical)).toEqual(['JHN:1:1', 'JHN:1:2', 'PSA:23:1']);
  });
});
