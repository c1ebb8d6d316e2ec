import type { SermonSummary } from './types';

/** When the sermon took place (its start, else when it was stored) in the user's locale; "" when unknown. */
export function formatSermonDate(sermon: Pick<SermonSummary, 'started_at' | 'created_at'>): string {
  const seconds = sermon.started_at != null ? sermon.started_at : sermon.created_at;
  if (!seconds || !Number.isFinite(seconds)) return '';
  return new Date(seconds * 1000).toLocaleString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** "m:ss" for a positive length in seconds (75 minutes read 75:00); "" otherwise. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !(seconds > 0)) return '';
  const total = Math.round(seconds);
  const minutes = Math.floor(total / 60);
  return `${minutes}:${String(total % 60).padStart(2, '0')}`;
}

/** Words are runs of non-blank characters. */
export function countWords(text: string): number {
  return text.match(/\S+/g)?.length ?? 0;
}

/** The base of every export's file name: the title with each run of anything but ASCII letters and
 *  digits turned into "-", lower-cased; "sermon" for an empty title and for one without any ASCII
 *  letter or digit (which would name its files "-outline.md" and the like). */
export function exportBaseName(title: string | null | undefined): string {
  const base = (title || '').replace(/[^A-Za-z0-9]+/g, '-').toLowerCase();
  return /[a-z0-9]/.test(base) ? base : 'sermon';
}

/** "1 reference", "2 references". */
export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}
