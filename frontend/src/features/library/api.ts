// The sermon calls of the library: plain requests without the control key. Loads, keeps and deletes
// end after the usual time limit, so a service that never answers ends in the failure view rather
// than a lasting " Loading…"; a generation runs as long as the service works on it.
import { API_BASE_URL, fetchWithTimeout, pathSegment } from '../../lib/config';
import type { GenerationKind, SermonDetail, SermonSummary } from './types';

/** A request that reached the service but was refused; `status` tells callers which refusal. */
export class SermonRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = 'SermonRequestError';
  }
}

function sermonUrl(id?: string, action?: string): string {
  let url = `${API_BASE_URL}/api/sermons`;
  // Ids come from the service; encoding keeps any "/", "?" or ".." from reshaping the path.
  if (id !== undefined) url += `/${pathSegment(id)}`;
  if (action) url += `/${action}`;
  return url;
}

async function send(url: string, method: 'GET' | 'POST' | 'DELETE', timeLimit = true): Promise<Response> {
  const res = await (timeLimit ? fetchWithTimeout(url, { method }) : fetch(url, { method }));
  if (!res.ok) throw new SermonRequestError(res.status, `${method} ${url} answered ${res.status}`);
  return res;
}

export async function listSermons(): Promise<SermonSummary[]> {
  const body = (await (await send(sermonUrl(), 'GET')).json()) as { sermons?: unknown };
  return Array.isArray(body?.sermons) ? (body.sermons as SermonSummary[]) : [];
}

export async function getSermon(id: string): Promise<SermonDetail> {
  const body = (await (await send(sermonUrl(id), 'GET')).json()) as SermonDetail | null;
  if (!body || typeof body !== 'object') throw new SermonRequestError(200, 'sermon answer is not an object');
  return { ...body, quotes: Array.isArray(body.quotes) ? body.quotes : [], transcript: body.transcript ?? '' };
}

/** Asks the service to (re)generate the outline or the quotes; the answer's body is not used. */
export async function generateSermonPart(id: string, kind: GenerationKind): Promise<void> {
  const res = await send(sermonUrl(id, kind), 'POST', false);
  await res.text().catch(() => '');
}

/** Keeps an auto-saved sermon in the library. */
export async function confirmSermon(id: string): Promise<void> {
  await send(sermonUrl(id, 'confirm'), 'POST');
}

export async function deleteSermon(id: string): Promise<void> {
  await send(sermonUrl(id), 'DELETE');
}

/** The library's own address of one sermon. */
export function sermonPageHref(id: string): string {
  return `/library?${new URLSearchParams({ id }).toString()}`;
}
