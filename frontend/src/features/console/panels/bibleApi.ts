// The Bible's service calls: translations, switching a session's translation, search and chapters.
import { errorDetail, serviceFetch, serviceUrl } from '@/lib/api';
import { API_BASE_URL, FETCH_TIMEOUT_MS, fetchWithTimeout } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import { parseScriptureVerse, parseVerseList } from '@/lib/service';

export interface TranslationInfo {
  code: string;
  name: string;
  year: string;
  language: string;
  is_public_domain: boolean;
  license: string | null;
}

export const BUILT_IN_TRANSLATIONS: TranslationInfo[] = [
  { code: 'kjv', name: 'King James Version', year: '1611', language: 'en', is_public_domain: true, license: null },
];

export interface ScriptureSearchResult {
  reference: string;
  canonical: string;
  book_name: string;
  chapter: number;
  verse: number;
  text: string;
  match_kind: 'reference' | 'keyword' | 'semantic' | string;
}

export interface ScriptureSearchAnswer {
  results: ScriptureSearchResult[];
  corrected_query?: string | null;
}

/** A request that failed with a status the caller shows ("… (<status>)"). */
export class StatusError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export async function fetchTranslations(): Promise<TranslationInfo[]> {
  const res = await serviceFetch(serviceUrl('/api/translations'));
  if (!res.ok) throw new StatusError(res.status, `HTTP ${res.status}`);
  const body = (await res.json()) as unknown;
  const list = Array.isArray(body) ? body : Array.isArray((body as { translations?: unknown })?.translations) ? (body as { translations: unknown[] }).translations : [];
  return list.filter((t): t is TranslationInfo => typeof (t as TranslationInfo)?.code === 'string');
}

/** Switches the session's translation; throws with the service's "detail", else "HTTP <status>". */
export async function postSessionTranslation(session: string, code: string): Promise<void> {
  const res = await serviceFetch(`${serviceUrl('/api/session', session)}/translation`, { method: 'POST', body: { code } });
  if (!res.ok) throw new Error((await errorDetail(res)) ?? `HTTP ${res.status}`);
}

/** A search; one the service does not answer within the time limit fails without a message of its own. */
export async function searchScripture(query: string, translation: string, signal: AbortSignal): Promise<ScriptureSearchAnswer> {
  const q = new URLSearchParams({ q: query, translation, limit: '10' });
  let res: Response;
  try {
    res = await fetchWithTimeout(`${API_BASE_URL}/api/scripture/search?${q}`, { signal }, FETCH_TIMEOUT_MS.poll);
  } catch (err) {
    if (!signal.aborted && err instanceof DOMException && err.name === 'AbortError') throw new Error('Search failed');
    throw err;
  }
  if (!res.ok) throw new StatusError(res.status, `Search failed (${res.status})`);
  const body = (await res.json()) as Partial<ScriptureSearchAnswer>;
  const results = Array.isArray(body?.results) ? body.results : [];
  return {
    results: results.flatMap((r): ScriptureSearchResult[] => {
      const v = parseScriptureVerse(r);
      if (!v) return [];
      const kind = (r as { match_kind?: unknown }).match_kind;
      return [{ reference: v.reference, canonical: v.canonical, book_name: v.book_name ?? v.book, chapter: v.chapter, verse: v.verse, text: v.text, match_kind: typeof kind === 'string' ? kind : '' }];
    }),
    corrected_query: typeof body?.corrected_query === 'string' ? body.corrected_query : null,
  };
}

/** Verses 1 to count of a chapter; the translation is left out for the default one. */
export async function fetchChapter(code: string, chapter: number, count: number, translation: string, signal?: AbortSignal): Promise<ScriptureVerse[]> {
  const base = serviceUrl('/api/scripture/range', code, chapter, 1, count);
  const t = translation && translation.toLowerCase() !== 'kjv' ? `?translation=${encodeURIComponent(translation)}` : '';
  const res = await fetch(base + t, { signal });
  if (!res.ok) throw new StatusError(res.status, `Failed to load chapter (${res.status})`);
  const body = (await res.json()) as unknown;
  return parseVerseList(body) ?? [];
}
