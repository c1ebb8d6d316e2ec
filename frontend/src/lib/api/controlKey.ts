// The session control keys this page knows. Every part of the page asks here, so a key rotated in
// the settings reaches the outputs state at once; a page that missed the rotation (another window,
// the library, a display) learns the new key the first time the service refuses the old one.
import { readJson, serviceFetch, serviceUrl } from './http';

type KeyListener = (session: string, key: string) => void;

const known = new Map<string, string>();
const inFlight = new Map<string, Promise<string | null>>();
const listeners = new Set<KeyListener>();

/** GET /api/control/{s}/key: the key, or null on a failed status, a missing field or any failure. */
export async function fetchControlKey(session: string): Promise<string | null> {
  const answer = await readJson<{ api_key?: unknown }>(serviceFetch(serviceUrl('/api/control', session, 'key')));
  return typeof answer?.api_key === 'string' && answer.api_key !== '' ? answer.api_key : null;
}

/** Records the session's current key (after a fetch or a rotation) and tells the page's listeners. */
export function rememberControlKey(session: string, key: string): void {
  if (!session || !key || known.get(session) === key) return;
  known.set(session, key);
  for (const listener of listeners) listener(session, key);
}

/** Asks the service for the session's key again; callers asking at the same time share one request. */
export function refetchControlKey(session: string): Promise<string | null> {
  let pending = inFlight.get(session);
  if (!pending) {
    pending = fetchControlKey(session).then((key) => {
      inFlight.delete(session);
      if (key) rememberControlKey(session, key);
      return key;
    });
    inFlight.set(session, pending);
  }
  return pending;
}

/** The key the page holds for the session, fetched when it holds none. */
export function controlKey(session: string): Promise<string | null> {
  const key = known.get(session);
  return key ? Promise.resolve(key) : refetchControlKey(session);
}

/** Calls the listener with every newly learned key; gives the function that stops it. */
export function onControlKey(listener: KeyListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets every key (for tests, and for a page that starts over). */
export function forgetControlKeys(): void {
  known.clear();
  inFlight.clear();
}

/** The service refused the request for its key (missing, wrong or rotated). */
export const refusedForKey = (res: Response) => res.status === 401 || res.status === 403;

/**
 * Sends a request that carries the control key. Without a key given it uses the page's. A request
 * refused for its key fetches the key again once and, when a different key came, sends it again.
 * Throws like fetch when no key can be had or the request itself fails.
 */
export async function keyedFetch(session: string, key: string | null | undefined, send: (key: string) => Promise<Response>): Promise<Response> {
  const first = key || (await controlKey(session));
  if (!first) throw new Error('No control key');
  const res = await send(first);
  if (!refusedForKey(res)) return res;
  const fresh = await refetchControlKey(session);
  if (!fresh || fresh === first) return res;
  return send(fresh);
}
