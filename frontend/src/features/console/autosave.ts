// The sermon's save body and auto-save snapshot, and the leave guard's link and address rules.
import type { HistoryEntry, SermonRecord, SermonScripture, TranscriptSegment } from './types';

export const AUTOSAVE_MIN_ENTRIES = 5;
export const AUTOSAVE_MIN_SENTENCES = 10;

/** Non-blank pieces of the trimmed transcript split at runs of . ! ? followed by white space or the end. */
export function countSentences(transcript: string): number {
  const text = transcript.trim();
  if (text === '') return 0;
  return text.split(/[.!?]+(?=\s|$)/).filter((p) => p.trim() !== '').length;
}

export const sermonId = (sessionId: string, generation: number) => `${sessionId}:${generation}`;

export const sermonSignature = (transcript: string, historyLength: number) => `${transcript.length}|${historyLength}`;

export function sermonScriptures(history: HistoryEntry[]): SermonScripture[] {
  return history.map((e) => ({
    reference: e.verse.reference,
    canonical: e.verse.canonical,
    text: e.verse.text,
    detected_at_ms: e.streamElapsedMs,
  }));
}

/** "Sermon — <date>" with a numeric year, short month name and numeric day in the browser's locale. */
export function defaultSermonTitle(now: Date = new Date()): string {
  return `Sermon — ${now.toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' })}`;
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
  const hasContent = s.transcript.trim() !== '' || s.history.length > 0;
  return {
    sermonId: sermonId(s.sessionId, s.sermonGeneration),
    signature,
    hasContent,
    dirty: hasContent && s.savedSignature !== signature,
    substantial: s.history.length >= AUTOSAVE_MIN_ENTRIES && countSentences(s.transcript) >= AUTOSAVE_MIN_SENTENCES,
    payload: {
      title: defaultSermonTitle(new Date(now)),
      preacher: null,
      transcript: s.transcript,
      scriptures: sermonScriptures(s.history),
      transcript_segments: s.transcriptSegments,
      started_at: s.sessionStart > 0 ? s.sessionStart / 1000 : null,
      ended_at: now / 1000,
      translation: s.translation,
      auto_saved: true,
    },
  };
}

/** The click facts the leave guard looks at. */
export interface LinkClick {
  button: number;
  modified: boolean;
  defaultPrevented: boolean;
  href: string | null;
  download: boolean;
  target: string | null;
}

/**
 * The in-app destination (path + query + fragment) a link click should be held for, or null
 * when the browser should handle the click itself.
 */
export function interceptedDestination(click: LinkClick, current: { href: string }): string | null {
  if (click.button !== 0 || click.modified || click.defaultPrevented) return null;
  const raw = click.href;
  if (!raw || raw.startsWith('#') || click.download) return null;
  if (click.target && click.target !== '_self') return null;
  let url: URL;
  let here: URL;
  try {
    here = new URL(current.href);
    url = new URL(raw, here);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.origin !== here.origin) return null;
  if (url.pathname === here.pathname && url.search === here.search) return null;
  return `${url.pathname}${url.search}${url.hash}`;
}

/** Adds "/" to a path whose last segment has no "." (pages are folders): /library?id=4 → /library/?id=4. */
export function withTrailingSlash(destination: string): string {
  const match = /^([^?#]*)(.*)$/.exec(destination)!;
  const path = match[1];
  const rest = match[2];
  if (path === '' || path.endsWith('/')) return destination;
  const last = path.slice(path.lastIndexOf('/') + 1);
  if (last.includes('.')) return destination;
  return `${path}/${rest}`;
}
