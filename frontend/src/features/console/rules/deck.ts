// The On Deck queue's rules, as pure functions over the item list.
import type { ScriptureVerse } from '@/lib/scripture';
import type { DeckSource, OnDeckItem } from '../types';

export const DECK_LIMIT = 5;
export const PIN_LIMIT = 2;
export const DECK_EXIT_MS = 200;
export const DECK_SWEEP_MS = 1000;

let itemCounter = 0;

/** A new deck item id: "q-<ms>-<counter>", the counter rising for the page's lifetime. */
export function nextDeckItemId(now: number = Date.now()): string {
  itemCounter += 1;
  return `q-${now}-${itemCounter}`;
}

export function makeDeckItem(verse: ScriptureVerse, source: DeckSource, confidence: number, now: number = Date.now()): OnDeckItem {
  return { id: nextDeckItemId(now), canonical: verse.canonical, verse, source, confidence, added_at: now, pinned: false };
}

/** How long an item waits On Deck; null for no limit. */
export function stagingItemTtlMs(item: Pick<OnDeckItem, 'source' | 'verse'>): number | null {
  if (item.source === 'manual') return null;
  if (item.verse.match_kind === 'reading') return 20000;
  if (item.verse.featured) return 40000;
  return 75000;
}

/** Keeps every pinned item and the first unpinned ones, at most `limit` items in all. */
export function capDeck(deck: OnDeckItem[], limit = DECK_LIMIT): OnDeckItem[] {
  if (deck.length <= limit) return deck;
  const pinned = deck.filter((i) => i.pinned).length;
  let room = Math.max(0, limit - pinned);
  return deck.filter((i) => {
    if (i.pinned) return true;
    if (room > 0) {
      room -= 1;
      return true;
    }
    return false;
  });
}

const rank = (i: OnDeckItem) => (i.verse.match_kind === 'reading' ? 2 : i.verse.featured ? 1 : 0);

export type DeckOrdering = 'detection' | 'suggestion';

/** Adds the items whose canonical is not on deck yet, sorts (stable) and caps. */
export function mergeDeckItems(deck: OnDeckItem[], incoming: OnDeckItem[], ordering: DeckOrdering): OnDeckItem[] {
  const seen = new Set(deck.map((i) => i.canonical));
  const fresh: OnDeckItem[] = [];
  for (const item of incoming) {
    if (seen.has(item.canonical)) continue;
    seen.add(item.canonical);
    fresh.push(item);
  }
  if (ordering === 'detection' && fresh.length === 0) return deck;
  const all = [...deck, ...fresh];
  const sorted =
    ordering === 'detection'
      ? all.sort((a, b) => b.confidence - a.confidence)
      : all.sort((a, b) => rank(b) - rank(a) || b.confidence - a.confidence);
  return capDeck(sorted);
}

/**
 * Appends the verse as a manual item unless its canonical is on deck. When the deck is full the
 * lowest unpinned item other than the new one gives way, so the queued verse always stays.
 */
export function queueVerseOnDeck(deck: OnDeckItem[], verse: ScriptureVerse, now: number = Date.now()): OnDeckItem[] {
  if (deck.some((i) => i.canonical === verse.canonical)) return deck;
  const copy: ScriptureVerse = { ...verse, confidence: 1, match_kind: verse.match_kind ?? 'direct' };
  const item = makeDeckItem(copy, 'manual', 1, now);
  const next = [...deck, item];
  if (next.length <= DECK_LIMIT) return next;
  // Drop the last unpinned item before the new one; with none to drop, the cap decides.
  for (let i = next.length - 2; i >= 0; i -= 1) {
    if (!next[i].pinned) return next.filter((_, j) => j !== i);
  }
  return capDeck(next);
}

export type PinResult = { deck: OnDeckItem[]; limitReached: boolean };

/** Flips an item's pin; unpinning restarts its countdown. Refuses a pin beyond the limit. */
export function togglePinned(deck: OnDeckItem[], id: string, now: number = Date.now()): PinResult {
  const item = deck.find((i) => i.id === id);
  if (!item) return { deck, limitReached: false };
  if (!item.pinned && deck.filter((i) => i.pinned).length >= PIN_LIMIT) return { deck, limitReached: true };
  return {
    deck: deck.map((i) => (i.id !== id ? i : i.pinned ? { ...i, pinned: false, added_at: now } : { ...i, pinned: true })),
    limitReached: false,
  };
}

/** Ids the sweep should start removing: unpinned, out of time and not already leaving. */
export function expiredDeckIds(deck: OnDeckItem[], removing: ReadonlySet<string>, now: number = Date.now()): string[] {
  return deck
    .filter((i) => {
      if (i.pinned || removing.has(i.id)) return false;
      const ttl = stagingItemTtlMs(i);
      return ttl !== null && now - i.added_at >= ttl;
    })
    .map((i) => i.id);
}

/** Moves one unpinned item onto another's position; pinned items lead in their order. */
export function reorderDeck(deck: OnDeckItem[], activeId: string, overId: string | null | undefined): OnDeckItem[] {
  if (!overId || activeId === overId) return deck;
  const pinned = deck.filter((i) => i.pinned);
  const unpinned = deck.filter((i) => !i.pinned);
  const from = unpinned.findIndex((i) => i.id === activeId);
  const to = unpinned.findIndex((i) => i.id === overId);
  if (from < 0 || to < 0) return deck;
  const moved = [...unpinned];
  const [item] = moved.splice(from, 1);
  moved.splice(to, 0, item);
  return [...pinned, ...moved];
}

/** Fraction of an item's lifetime left (1 to 0), or null when it has no countdown. */
export function countdownFraction(item: OnDeckItem, now: number = Date.now()): number | null {
  const ttl = stagingItemTtlMs(item);
  if (item.pinned || ttl === null) return null;
  return Math.max(0, 1 - (now - item.added_at) / ttl);
}

/** The pinned items first, then the unpinned ones, each in list order. */
export function deckGroups(deck: OnDeckItem[]): { pinned: OnDeckItem[]; unpinned: OnDeckItem[] } {
  return { pinned: deck.filter((i) => i.pinned), unpinned: deck.filter((i) => !i.pinned) };
}
