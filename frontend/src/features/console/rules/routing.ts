// Where a detected verse goes: straight on air, into the On Deck queue, or only into the history.
import type { BroadcastMode } from '@/lib/api';
import type { ScriptureVerse } from '@/lib/scripture';
import { makeDeckItem, mergeDeckItems } from './deck';
import { appendHistorySkippingConsecutiveDupes } from './history';
import type { HistoryEntry, OnDeckItem } from '../types';

export const STRONG_CONFIDENCE = 0.8;
export const QUEUE_CONFIDENCE = 0.7;

/** Direct (also when the kind is missing) and at least 0.8 sure (a missing confidence counts as 0). */
export function isStrongVerse(v: ScriptureVerse): boolean {
  return (v.match_kind ?? 'direct') === 'direct' && (v.confidence ?? 0) >= STRONG_CONFIDENCE;
}

/** Time since the session start; 0 before listening ever started in this page. */
export const sessionElapsed = (sessionStart: number, now: number) => (sessionStart > 0 ? now - sessionStart : 0);

/** Appends a transcript piece with one blank between pieces. */
export function appendTranscript(transcript: string, text: string): string {
  if (!text) return transcript;
  return transcript === '' ? text : `${transcript} ${text}`;
}

export interface RoutingInput {
  mode: BroadcastMode;
  programVerse: ScriptureVerse | null;
  deck: OnDeckItem[];
  history: HistoryEntry[];
  passageVerses: ScriptureVerse[];
  sessionStart: number;
}

export type RoutingToast = { kind: 'success' | 'info'; text: string } | null;

export interface RoutingResult {
  history: HistoryEntry[];
  deck: OnDeckItem[];
  passageVerses: ScriptureVerse[];
  /** Set when a verse goes on air (mode "auto"). */
  goLive: ScriptureVerse | null;
  /** The strong verses, for read-aloud when one goes on air. */
  strong: ScriptureVerse[];
  toast: RoutingToast;
}

const asDeckItems = (verses: ScriptureVerse[], deck: OnDeckItem[], now: number) =>
  verses
    .filter((v) => !deck.some((i) => i.canonical === v.canonical))
    .map((v) => makeDeckItem(v, 'auto_detected', v.confidence ?? 1, now));

/** Routes the verses of one "scripture" message. The transcript part is the caller's. */
export function routeDetection(input: RoutingInput, verses: ScriptureVerse[], latencyMs: number | null, now: number = Date.now()): RoutingResult {
  const result: RoutingResult = {
    history: input.history,
    deck: input.deck,
    passageVerses: input.passageVerses,
    goLive: null,
    strong: [],
    toast: null,
  };
  if (verses.length === 0) return result;

  const strong = verses.filter(isStrongVerse);
  const others = verses.filter((v) => !isStrongVerse(v));
  result.strong = strong;
  result.history = appendHistorySkippingConsecutiveDupes(
    input.history,
    verses.map((verse) => ({
      verse,
      detectedAt: now,
      streamElapsedMs: sessionElapsed(input.sessionStart, now),
      detectionLatencyMs: latencyMs,
    })),
  );

  if (strong.length > 0) {
    result.passageVerses = strong;
    const first = strong[0];
    if (first.canonical !== input.programVerse?.canonical) {
      if (input.mode === 'manual') {
        result.deck = mergeDeckItems(result.deck, asDeckItems(strong, result.deck, now), 'detection');
        result.toast = { kind: 'info', text: `On Deck: ${first.reference}` };
      } else {
        result.goLive = first;
        result.toast = { kind: 'success', text: `Live: ${first.reference}` };
      }
    }
  }

  if (others.length > 0) {
    const queueable = others.filter((v) => v.confidence == null || v.confidence >= QUEUE_CONFIDENCE);
    result.deck = mergeDeckItems(result.deck, asDeckItems(queueable, result.deck, now), 'detection');
    if (strong.length === 0) result.toast = { kind: 'info', text: `Detected: ${others[0].reference} — review` };
  }
  return result;
}

/** Adds the service's suggestions to the deck (suggestion ordering); no history, no toast. */
export function routeSuggestions(deck: OnDeckItem[], candidates: ScriptureVerse[], now: number = Date.now()): OnDeckItem[] {
  const items = candidates
    .filter((v) => !deck.some((i) => i.canonical === v.canonical))
    .map((v) => makeDeckItem(v, 'suggestion', v.confidence ?? 0.5, now));
  return mergeDeckItems(deck, items, 'suggestion');
}

/** Mean level of the samples from two seconds before the piece to half a second after; 0 without any. */
export function segmentIntensity(samples: ReadonlyArray<{ elapsed_s: number; rms: number }>, timestamp: number): number {
  const near = samples.filter((s) => s.elapsed_s >= timestamp - 2 && s.elapsed_s <= timestamp + 0.5);
  if (near.length === 0) return 0;
  return near.reduce((sum, s) => sum + s.rms, 0) / near.length;
}
