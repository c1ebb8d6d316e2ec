// The sermon's save body and auto-save snapshot, and the leave guard's link and address rules.
import { SETTINGS_KEYS, getSetting, setSetting } from '@/lib/config';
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

/** True for an address of the page's own app: the same scheme and host (port included). */
function sameApp(url: URL, here: URL): boolean {
  return here.host !== '' && url.protocol === here.protocol && url.host === here.host;
}

/**
 * The in-app destination (path + query + fragment) a link click should be held for, or null
 * when the browser should handle the click itself. The app's own addresses count whatever their
 * scheme: inside the shell the pages are served from the app's own scheme, not http.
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
  if (!sameApp(url, here)) return null;
  if (url.pathname === here.pathname && url.search === here.search) return null;
  return `${url.pathname}${url.search}${url.hash}`;
}

/**
 * The full address the leave guard loads for a destination: always inside the current page's
 * app, however the destination's path begins (a path "//host/x" is a path here, not another host).
 */
export function leaveAddress(destination: string, current: { href: string }): string {
  const here = new URL(current.href);
  const path = withTrailingSlash(destination.startsWith('/') ? destination : `/${destination}`);
  return `${here.protocol}//${here.host}${path}`;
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
