// The console's own calls to the analysis service.
import { readJson, serviceFetch, serviceUrl } from '@/lib/api';
import type { AlertBanner, ScriptureVerse } from '@/lib/scripture';
import { parseScriptureVerse } from '@/lib/service';
import type { AsrBackendInfo, SermonRecord } from './types';
import { API_BASE_URL, fetchWithTimeout, pathSegment } from '@/lib/config';

export const AUTOSAVE_TIMEOUT_MS = 2000;

async function succeeds(request: Promise<Response>): Promise<boolean> {
  try {
    return (await request).ok;
  } catch {
    return false;
  }
}

export const postBanner = (session: string, banner: AlertBanner) =>
  succeeds(
    serviceFetch(serviceUrl('/api/scripture/banner', session), {
      method: 'POST',
      body: { text: banner.text, background: banner.background, scroll_speed: banner.scroll_speed, scroll_count: banner.scroll_count },
    }),
  );

export const postBannerClear = (session: string) =>
  succeeds(serviceFetch(`${serviceUrl('/api/scripture/banner', session)}/clear`, { method: 'POST' }));

export async function fetchAsrBackends(): Promise<AsrBackendInfo[] | null> {
  const res = await serviceFetch(`${API_BASE_URL}/api/asr/backends`);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const body = (await res.json()) as { backends?: unknown };
  if (!Array.isArray(body?.backends)) return [];
  return (body.backends as unknown[])
    .filter((b): b is AsrBackendInfo => typeof (b as AsrBackendInfo)?.id === 'string')
    .map((b) => (b.label === undefined || typeof b.label === 'string' ? b : { ...b, label: undefined }));
}

export async function fetchTtsAvailable(): Promise<boolean> {
  const body = await readJson<{ available?: unknown }>(serviceFetch(`${API_BASE_URL}/api/tts/voices`));
  return body?.available === true;
}

/** One verse in a translation ("kjv" and empty leave the query out); null when none came back. */
export async function fetchVerse(canonical: string, translation: string, signal?: AbortSignal): Promise<ScriptureVerse | null> {
  const [book, chapter, verse] = canonical.split(':');
  if (!book || !chapter || !verse) return null;
  const query = translation && translation.toLowerCase() !== 'kjv' ? `?translation=${encodeURIComponent(translation)}` : '';
  const url = `${serviceUrl('/api/scripture/range', book, chapter, verse, verse)}${query}`;
  try {
    const res = await fetchWithTimeout(url, { signal });
    if (!res.ok) return null;
    const body = (await res.json()) as unknown;
    const list = Array.isArray(body) ? body : Array.isArray((body as { verses?: unknown })?.verses) ? (body as { verses: unknown[] }).verses : [];
    return parseScriptureVerse(list[0]);
  } catch {
    return null;
  }
}

export const sermonUrl = (id: string) => `${API_BASE_URL}/api/sermons/${pathSegment(id)}`;

/** The browser refuses keep-alive requests and beacons whose body is larger than this. */
export const KEEPALIVE_BODY_LIMIT = 64 * 1024;
/** The periodic save runs while the page stays, so a large body may take its time. */
export const PERIODIC_SAVE_TIMEOUT_MS = 10000;

/** How one save was answered: saved only on a 2xx; status null for a network error or a time-out. */
export type SaveAnswer = { ok: true } | { ok: false; status: number | null };

const bodySize = (body: string) => new TextEncoder().encode(body).length;

/**
 * POST /api/sermons/{id} with the record as JSON. A leave save goes as a keep-alive request (it
 * outlives the page) when its body fits the browser's limit, and is cut off after two seconds; the
 * periodic save is a plain request with a longer time limit.
 */
export async function postSermon(id: string, record: SermonRecord, mode: 'leave' | 'periodic'): Promise<SaveAnswer> {
  const body = JSON.stringify(record);
  const keepalive = mode === 'leave' && bodySize(body) <= KEEPALIVE_BODY_LIMIT;
  try {
    const res = await fetchWithTimeout(
      sermonUrl(id),
      { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, keepalive },
      mode === 'leave' ? AUTOSAVE_TIMEOUT_MS : PERIODIC_SAVE_TIMEOUT_MS,
    );
    return res.ok ? { ok: true } : { ok: false, status: res.status };
  } catch {
    return { ok: false, status: null };
  }
}

/** How the service answered for a stored sermon: its record, gone (404), or not known (any other failure). */
export type StoredSermonAnswer = { kind: 'found'; body: unknown } | { kind: 'gone' } | { kind: 'unknown' };

/** GET /api/sermons/{id}. */
export async function fetchStoredSermon(id: string): Promise<StoredSermonAnswer> {
  try {
    const res = await serviceFetch(sermonUrl(id));
    if (res.status === 404) return { kind: 'gone' };
    if (!res.ok) return { kind: 'unknown' };
    return { kind: 'found', body: await res.json() };
  } catch {
    return { kind: 'unknown' };
  }
}

/**
 * The page-hide save through the Beacon API. The browser refuses a body over its limit, so such a
 * body is not offered (the periodic save has kept the service at most one period behind); true
 * when the browser took the beacon.
 */
export function beaconSermon(id: string, record: SermonRecord): boolean {
  try {
    const body = JSON.stringify(record);
    if (bodySize(body) > KEEPALIVE_BODY_LIMIT || typeof navigator.sendBeacon !== 'function') return false;
    return navigator.sendBeacon(sermonUrl(id), new Blob([body], { type: 'application/json' }));
  } catch {
    return false;
  }
}
