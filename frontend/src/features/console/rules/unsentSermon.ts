// Sermons the page could not send on its way out. A beacon cannot carry a long sermon, and a plain
// request does not outlive the page, so on a reload or a navigation the unsaved end of the sermon is
// kept in browser storage (written at once, as the page goes) and sent by the next console that
// opens. A kept sermon stays until a send of it is answered, so a page that goes again before that
// answer loses nothing; each sermon has its own entry, so pages that go one after another keep theirs.
import { getSetting, removeSetting, setSetting } from '@/lib/config';
import type { SermonRecord } from '../types';

/** The pages' own hand-over in browser storage; not one of the settings. */
const UNSENT_SERMON_KEY = 'veltrane-unsent-sermon';

/** A kept sermon older than this is dropped: its page did not come back, and the library may have changed it since. */
export const UNSENT_SERMON_MAX_AGE_MS = 10 * 60000;

export interface UnsentSermon {
  id: string;
  record: SermonRecord;
  /** When it was kept; names this copy when its send is answered. */
  keptAt: number;
}

interface Entry {
  record: SermonRecord;
  kept_at: number;
}

const isRecord = (r: unknown): r is SermonRecord => {
  if (!r || typeof r !== 'object') return false;
  const v = r as Record<string, unknown>;
  return typeof v.title === 'string' && typeof v.transcript === 'string' && Array.isArray(v.scriptures) && typeof v.ended_at === 'number' && typeof v.auto_saved === 'boolean';
};

/** The stored entries that are well formed and within their age; what is not is dropped from storage. */
function readEntries(now: number): Map<string, Entry> {
  const stored = getSetting<Record<string, unknown>>(UNSENT_SERMON_KEY);
  const entries = new Map<string, Entry>();
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [id, value] of Object.entries(stored)) {
      const e = value as Partial<Entry> | null;
      if (id === '' || !e || typeof e !== 'object' || !isRecord(e.record) || typeof e.kept_at !== 'number') continue;
      const age = now - e.kept_at;
      if (age >= 0 && age <= UNSENT_SERMON_MAX_AGE_MS) entries.set(id, { record: e.record, kept_at: e.kept_at });
    }
  }
  const dropped = stored !== null && (typeof stored !== 'object' || Object.keys(stored).length !== entries.size);
  if (dropped) writeEntries(entries);
  return entries;
}

function writeEntries(entries: Map<string, Entry>): void {
  if (entries.size === 0) removeSetting(UNSENT_SERMON_KEY);
  else setSetting(UNSENT_SERMON_KEY, Object.fromEntries(entries));
}

/** Keeps the sermon for the next console, in place of an older copy of it; a full or unavailable storage keeps nothing. */
export function keepUnsentSermon(id: string, record: SermonRecord, now: number = Date.now()): void {
  const entries = readEntries(now);
  entries.set(id, { record, kept_at: now });
  writeEntries(entries);
}

/** The kept sermons to send, oldest first; each stays kept until forgetUnsentSermon. */
export function unsentSermons(now: number = Date.now()): UnsentSermon[] {
  return [...readEntries(now)]
    .map(([id, e]) => ({ id, record: e.record, keptAt: e.kept_at }))
    .sort((a, b) => a.keptAt - b.keptAt);
}

/** A send of this copy was answered as saved: it leaves storage, unless a newer copy of the sermon took its place. */
export function forgetUnsentSermon(id: string, keptAt: number, now: number = Date.now()): void {
  const entries = readEntries(now);
  if (entries.get(id)?.kept_at !== keptAt) return;
  entries.delete(id);
  writeEntries(entries);
}
