// The Bible's books, chapters and verse counts, loaded once per page and shared.
import { API_BASE_URL, fetchWithTimeout } from '@/lib/config';
import { parseBibleMetadata, type BibleMetadata } from './rules/bible';

export type { BibleMetadata };

let cached: BibleMetadata | null = null;
let inFlight: Promise<BibleMetadata> | null = null;

/** The cached metadata, the load in flight, or a new load; a failed load is forgotten. */
export function loadBibleMetadata(): Promise<BibleMetadata> {
  if (cached) return Promise.resolve(cached);
  if (inFlight) return inFlight;
  inFlight = (async () => {
    try {
      const res = await fetchWithTimeout(`${API_BASE_URL}/api/scripture/metadata`, {}, 30000);
      if (!res.ok) throw new Error(`Failed to fetch Bible metadata: ${res.statusText}`);
      const meta = parseBibleMetadata(await res.json());
      cached = meta;
      return meta;
    } finally {
      inFlight = null;
    }
  })();
  return inFlight;
}
