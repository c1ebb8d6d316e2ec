// The service's endpoints that change what the room shows. Only the room's sender calls them, so no
// road of the console can send its own screen request past it.
import { errorDetail, readJson, serviceFetch, serviceUrl } from '@/lib/api';
import type { ScriptureVerse } from '@/lib/scripture';
import { parseVerseList } from '@/lib/service';
import type { HighlightRange } from '@/lib/theme/types';

export const CLEAR_TIMEOUT_MS = 2000;

/** How the service answered a verse asked of it; status null when no answer came (a throw). */
export type OverrideResult = { ok: true; verses: ScriptureVerse[] } | { ok: false; status: number | null; detail: string | null };

/** POST /api/scripture/override/{session}; "override": true for presents and steps. */
export async function postOverride(session: string, reference: string, override: boolean): Promise<OverrideResult> {
  try {
    const res = await serviceFetch(serviceUrl('/api/scripture/override', session), {
      method: 'POST',
      body: override ? { reference, override: true } : { reference },
    });
    if (!res.ok) return { ok: false, status: res.status, detail: await errorDetail(res) };
    const body = (await res.json().catch(() => null)) as { verses?: unknown } | null;
    return { ok: true, verses: parseVerseList(body?.verses) ?? [] };
  } catch {
    return { ok: false, status: null, detail: null };
  }
}

async function succeeds(request: Promise<Response>): Promise<boolean> {
  try {
    return (await request).ok;
  } catch {
    return false;
  }
}

export const postClear = (session: string) =>
  succeeds(serviceFetch(serviceUrl('/api/scripture/clear', session), { method: 'POST', timeoutMs: CLEAR_TIMEOUT_MS }));

export const postReset = (session: string) => succeeds(serviceFetch(serviceUrl('/api/scripture/reset', session), { method: 'POST' }));

async function fetchControlKey(session: string): Promise<string | null> {
  const body = await readJson<{ api_key?: unknown }>(serviceFetch(serviceUrl('/api/control', session, 'key')));
  return typeof body?.api_key === 'string' && body.api_key !== '' ? body.api_key : null;
}

/** The output switch, with the session's control key fetched first; false without a key. */
export async function postOutput(session: string, on: boolean): Promise<boolean> {
  const key = await fetchControlKey(session);
  return !!key && succeeds(serviceFetch(serviceUrl('/api/control', session, 'output', on ? 'on' : 'off'), { method: 'POST', apiKey: key }));
}

export const postHighlight = (session: string, ranges: HighlightRange[]) =>
  succeeds(serviceFetch(serviceUrl('/api/scripture/highlight', session), { method: 'POST', body: { ranges } }));

/** What the sender sends with: the endpoints above, or a test's stand-ins. */
export interface RoomEndpoints {
  override: typeof postOverride;
  clear: typeof postClear;
  reset: typeof postReset;
  output: typeof postOutput;
  highlight: typeof postHighlight;
}

export const SERVICE_ENDPOINTS: RoomEndpoints = { override: postOverride, clear: postClear, reset: postReset, output: postOutput, highlight: postHighlight };
