// The sermon's save body and auto-save snapshot: the sermon id and generation, the signature, and
// when the snapshot is worth saving.
import { SETTINGS_KEYS, getSetting, setSetting } from '@/lib/config';
import type { HistoryEntry, SermonRecord, SermonScripture, TranscriptSegment } from '../types';

export const AUTOSAVE_MIN_ENTRIES = 5;
export const AUTOSAVE_MIN_SENTENCES = 10;

/** Non-blank pieces of the trimmed transcript split at runs of . ! ? followed by white space or the end. */
export function countSentences(transcript: string): number {
  const text = transcript.trim();
  if (text === '') return 0;
  return text.split(/[.!?]+(?=\s|$)/).filter((p) => p.trim() !== '').length;
}

export const sermonId = (sessionId: string, generation: number) => `${sessionId}:${generation}`;

/**
 * Hands out the generation of a new sermon: one above the last one handed out in this browser,
 * stored before it is used, so no later sermon (after a reload, a crash or a quick leave) can get
 * the same id and replace this one in the library. Every page load starts a new sermon (the
 * transcript and history live only in the page); so does a reset.
 */
export function reserveSermonGeneration(): number {
  const last = getSetting<number>(SETTINGS_KEYS.sermonGen);
  const next = typeof last === 'number' && Number.isInteger(last) && last >= 0 ? last + 1 : 0;
  setSetting(SETTINGS_KEYS.sermonGen, next);
  return next;
}

export const sermonSignature = (transcript: string, historyLength: number) => `${transcript.length}|${historyLength}`;

export function sermonScriptures(history: HistoryEntry[]): SermonScripture[] {
  return history.map((e) => ({
    reference: e.verse.reference,
    canonical: e.verse.canonical,
    text: e.verse.text,
    detected_at_ms: e.streamElapsedMs,
  }));
}

let titleDate: Intl.DateTimeFormat | undefined;

/** "Sermon — <date>" with a numeric year, short month name and numeric day in the browser's locale. */
export function defaultSermonTitle(now: Date = new Date()): string {
  // One formatter for every title: making one loads the locale's date patterns, tens of ms.
  titleDate ??= new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
  return `Sermon — ${titleDate.format(now)}`;
}

export interface SnapshotInput {
  sessionId: string;
  sermonGeneration: number;
  transcript: string;
  history: HistoryEntry[];
  transcriptSegments: TranscriptSegment[];
  sessionStart: number;
  translation: string | null;
  savedSignature: string | null;
}

export interface AutoSaveSnapshot {
  sermonId: string;
  signature: string;
  hasContent: boolean;
  dirty: boolean;
  substantial: boolean;
  payload: SermonRecord;
}

export function buildAutoSaveSnapshot(s: SnapshotInput, now: number = Date.now()): AutoSaveSnapshot {
  const signature = sermonSignature(s.transcript, s.history.length);
  const hasContent = /\S/.test(s.transcript) || s.history.length > 0;
  // The snapshot is made again for every change of the sermon, and most are never sent: what costs
  // a pass over the whole sermon is worked out when it is read.
  return {
    sermonId: sermonId(s.sessionId, s.sermonGeneration),
    signature,
    hasContent,
    dirty: hasContent && s.savedSignature !== signature,
    get substantial() {
      return s.history.length >= AUTOSAVE_MIN_ENTRIES && countSentences(s.transcript) >= AUTOSAVE_MIN_SENTENCES;
    },
    payload: {
      get title() {
        return defaultSermonTitle(new Date(now));
      },
      preacher: null,
      transcript: s.transcript,
      get scriptures() {
        return sermonScriptures(s.history);
      },
      transcript_segments: s.transcriptSegments,
      started_at: s.sessionStart > 0 ? s.sessionStart / 1000 : null,
      ended_at: now / 1000,
      translation: s.translation,
      auto_saved: true,
    },
  };
}
