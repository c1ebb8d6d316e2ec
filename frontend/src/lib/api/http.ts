// The request frame shared by the service clients: addresses under API_BASE_URL with every value
// encoded as its own path segment, JSON bodies, the control key header, and error texts.
import { API_BASE_URL, FETCH_TIMEOUT_MS, fetchWithTimeout, pathSegment } from '../config';

/** "<API_BASE_URL>/api/<segments…>"; the first argument is a fixed path, the rest are values. */
export function serviceUrl(path: string, ...values: Array<string | number>): string {
  return `${API_BASE_URL}${path}${values.map((v) => `/${pathSegment(v)}`).join('')}`;
}

export interface ServiceRequest {
  method?: 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE';
  /** The session's control key, sent as X-API-Key. */
  apiKey?: string | null;
  /** Sent as JSON. */
  body?: unknown;
  timeoutMs?: number;
}

/** Sends one request to the service; reads wait the poll limit, writes the action limit, unless told. */
export function serviceFetch(url: string, { method = 'GET', apiKey, body, timeoutMs }: ServiceRequest = {}): Promise<Response> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (apiKey) headers['X-API-Key'] = apiKey;
  return fetchWithTimeout(
    url,
    { method, headers, body: body === undefined ? undefined : JSON.stringify(body) },
    timeoutMs ?? (method === 'GET' ? FETCH_TIMEOUT_MS.poll : FETCH_TIMEOUT_MS.action),
  );
}

/** The JSON answer of an OK response, or null for a failed status, a body that is not JSON, or no answer. */
export async function readJson<T>(request: Promise<Response>): Promise<T | null> {
  try {
    const res = await request;
    if (!res.ok) return null;
    return (await res.json()) as T;
  } catch {
    return null;
  }
}

/** The service's "detail" text of a failed answer, when it sent one. */
export async function errorDetail(res: Response): Promise<string | null> {
  try {
    const body = (await res.json()) as { detail?: unknown };
    return typeof body?.detail === 'string' && body.detail !== '' ? body.detail : null;
  } catch {
    return null;
  }
}
