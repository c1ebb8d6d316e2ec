// A sermon the page could not send on its way out. A beacon cannot carry a long sermon, and a plain
// request does not outlive the page, so on a reload or a navigation the unsaved end of the sermon is
// kept in browser storage (written at once, as the page goes) and sent by the next console that opens.
import { getSetting, removeSetting, setSetting } from '@/lib/config';
import type { SermonRecord } from './types';

/** The page's own hand-over in browser storage; not one of the settings. */
const UNSENT_SERMON_KEY = 'veltrane-unsent-sermon';

/** A kept sermon older than this is dropped: its page did not come back, and the library may have changed it since. */
export const UNSENT_SERMON_MAX_AGE_MS = 10 * 60000;

export interface UnsentSermon {
  id: string;
  record: SermonRecord;
}

/** Keeps the sermon for the next console; a full or unavailable storage keeps nothing. */
export function keepUnsentSermon(id: string, record: SermonRecord, now: number = Date.now()): void {
  setSetting(UNSENT_SERMON_KEY, { id, record, kept_at: now });
}

const isRecord = (r: unknown): r is SermonRecord => {
  if (!r || typeof r !== 'object') return false;
  const v = r as Record<string, unknown>;
  return typeof v.title === 'string' && typeof v.transcript === 'string' && Array.isArray(v.scriptures) && typeof v.ended_at === 'number' && typeof v.auto_saved === 'boolean';
};

/** The kept sermon, once: it leaves storage whatever it holds; null when none, malformed or too old. */
export function takeUnsentSermon(now: number = Date.now()): UnsentSermon | null {
  const kept = getSetting<Record<string, unknown>>(UNSENT_SERMON_KEY);
  if (kept === null) return null;
  removeSetting(UNSENT_SERMON_KEY);
  if (typeof kept !== 'object' || typeof kept.id !== 'string' || kept.id === '' || !isRecord(kept.record)) return null;
  const age = typeof kept.kept_at === 'number' ? now - kept.kept_at : Number.NaN;
  if (!(age >= 0 && age <= UNSENT_SERMON_MAX_AGE_MS)) return null;
  return { id: kept.id, record: kept.record };
}
