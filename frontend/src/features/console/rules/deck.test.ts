import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { capDeck, expiredDeckIds, makeDeckItem, mergeDeckItems, queueVerseOnDeck, reorderDeck, togglePinned } from './deck';
import { appendHistorySkippingConsecutiveDupes } from './history';
import type { HistoryEntry, OnDeckItem } from '../types';

const v = (n: number, extra: Partial<ScriptureVerse> = {}): ScriptureVerse => ({
  reference: `John 3:${n}`,
  canonical: `JHN:3:${n}`,
  book: 'John',
  chapter: 3,
  verse: n,
  text: 't',
  ...extra,
});
const item = (n: number, confidence = 0.9, extra: Partial<OnDeckItem> = {}) => ({ ...makeDeckItem(v(n), 'auto_detected', confidence, 0), ...extra });
const canon = (d: OnDeckItem[]) => d.map((i) => i.verse.verse);

describe('On Deck queue', () => {
  it('keeps the five best of six detections', () => {
    const six = [0.9, 0.89, 0.88, 0.87, 0.86, 0.85].map((c, i) => item(i + 1, c));
    expect(canon(mergeDeckItems([], six.reverse(), 'detection'))).toEqual([1, 2, 3, 4, 5]);
  });

  it('with two pinned items and a full deck, a 0.99 detection pushes out the lowest unpinned item', () => {
    const deck = [item(1, 0.95), item(2, 0.9, { pinned: true }), item(3, 0.85), item(4, 0.8, { pinned: true }), item(5, 0.75)];
    const next = mergeDeckItems(deck, [item(6, 0.99)], 'detection');
    expect(canon(next)).toEqual([6, 1, 2, 3, 4]);
    expect(next.filter((i) => i.pinned).map((i) => i.verse.verse)).toEqual([2, 4]);
  });

  it('caps by keeping pinned items and the first unpinned ones in list order', () => {
    const deck = [1, 2, 3, 4, 5, 6, 7].map((n) => item(n, 0.9, { pinned: n >= 6 }));
    expect(canon(capDeck(deck))).toEqual([1, 2, 3, 6, 7]);
  });

  it('queueing: adds a manual copy at confidence 1; a verse on deck adds nothing; a full deck keeps the new verse', () => {
    const queued = queueVerseOnDeck([], v(1, { confidence: 0.4, match_kind: null }), 10);
    expect(queued[0]).toMatchObject({ source: 'manual', confidence: 1, verse: { confidence: 1, match_kind: 'direct' } });
    expect(queueVerseOnDeck(queued, v(1))).toBe(queued);
    const full = [1, 2, 3, 4, 5].map((n) => item(n));
    expect(canon(queueVerseOnDeck(full, v(9)))).toEqual([1, 2, 3, 4, 9]);
  });

  it('pinning: at most two; unpinning restarts the countdown', () => {
    const deck = [item(1, 0.9, { pinned: true }), item(2, 0.9, { pinned: true }), item(3)];
    expect(togglePinned(deck, deck[2].id).limitReached).toBe(true);
    const unpinned = togglePinned(deck, deck[0].id, 777).deck;
    expect(unpinned[0]).toMatchObject({ pinned: false, added_at: 777 });
    expect(togglePinned(deck, 'missing').deck).toBe(deck);
  });

  it.each([
    ['reading', { match_kind: 'reading' }, 'auto_detected', 20000],
    ['featured', { featured: true }, 'auto_detected', 40000],
    ['plain', {}, 'suggestion', 75000],
  ] as const)('a %s item expires at its lifetime', (_n, extra, source, ttl) => {
    const it_ = makeDeckItem(v(1, extra), source, 0.9, 0);
    expect(expiredDeckIds([it_], new Set(), ttl - 1)).toEqual([]);
    expect(expiredDeckIds([it_], new Set(), ttl)).toEqual([it_.id]);
    expect(expiredDeckIds([{ ...it_, pinned: true }], new Set(), ttl)).toEqual([]);
    expect(expiredDeckIds([it_], new Set([it_.id]), ttl)).toEqual([]);
  });

  it('a manual item never expires', () => {
    expect(expiredDeckIds([makeDeckItem(v(1), 'manual', 1, 0)], new Set(), 10 ** 9)).toEqual([]);
  });

  it('reorders unpinned items behind the pinned ones; a drop on itself or outside changes nothing', () => {
    const deck = [item(1), item(2, 0.9, { pinned: true }), item(3), item(4)];
    expect(canon(reorderDeck(deck, deck[3].id, deck[0].id))).toEqual([2, 4, 1, 3]);
    expect(reorderDeck(deck, deck[0].id, deck[0].id)).toBe(deck);
    expect(reorderDeck(deck, deck[0].id, null)).toBe(deck);
  });
});

describe('history', () => {
  it('skips only consecutive repeats: A, A, B, A gives A, B, A', () => {
    const e = (c: string): HistoryEntry => ({ verse: { ...v(1), canonical: c }, detectedAt: 0, streamElapsedMs: 0, detectionLatencyMs: null });
    expect(appendHistorySkippingConsecutiveDupes([e('A')], [e('A'), e('B'), e('A')]).map((x) => x.verse.canonical)).toEqual(['A', 'B', 'A']);
  });
});
