// Service calls of the settings dialog: transcription engines, the server voice installers, voices,
// the remote-control listener and key, and the two sharing consents.
import { API_BASE_URL, FETCH_TIMEOUT_MS, fetchWithTimeout, pathSegment } from '../../lib/config';
import { keyedFetch, readJson, serviceUrl } from '../../lib/api';

/** A request without a time limit, with the control key header when given. */
function plainRequest(url: string, { method = 'GET', apiKey }: { method?: 'GET' | 'POST'; apiKey?: string } = {}): Promise<Response> {
  const headers: Record<string, string> = {};
  if (apiKey) headers['X-API-Key'] = apiKey;
  return fetch(url, { method, headers });
}

export interface AsrBackendInfo {
  id: string;
  label: string;
  is_default?: boolean;
  requires_key?: boolean;
  ready?: boolean;
  engine_installed?: boolean;
  local?: boolean;
}

export interface AsrBackendList {
  backends: AsrBackendInfo[];
  default: string | null;
}

/** GET /api/asr/backends; throws on a failed request so callers can retry. */
export async function fetchAsrBackendList(timeoutMs?: number): Promise<AsrBackendList> {
  const url = `${API_BASE_URL}/api/asr/backends`;
  const res = timeoutMs ? await fetchWithTimeout(url, {}, timeoutMs) : await plainRequest(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const body = (await res.json()) as { backends?: unknown; default?: unknown };
  return {
    backends: Array.isArray(body?.backends) ? (body.backends as AsrBackendInfo[]) : [],
    default: typeof body?.default === 'string' ? body.default : null,
  };
}

// ---- server voice installers -------------------------------------------------------------

export interface TtsInstallStatus {
  state: 'idle' | 'downloading' | 'complete' | 'failed' | (string & {});
  bytes_done: number;
  bytes_total: number;
  progress_pct: number;
  current_file: string | null;
  error: string | null;
  installed: boolean;
  files: string[];
  engine_installed: boolean;
  needs_engine_pack: boolean;
}

export const INITIAL_TTS_STATUS: TtsInstallStatus = Object.freeze({
  state: 'idle',
  bytes_done: 0,
  bytes_total: 337_400_000,
  progress_pct: 0,
  current_file: null,
  error: null,
  installed: false,
  files: [],
  engine_installed: true,
  needs_engine_pack: false,
}) as TtsInstallStatus;

export interface PackInstallStatus {
  state: string;
  stage: string;
  pack_id: string;
  version: string | null;
  bytes_done: number;
  bytes_total: number;
  progress_pct: number;
  error: string | null;
  installed: boolean;
}

export const TTS_RUNTIME_PACK = 'tts-runtime';

export const INITIAL_PACK_STATUS: PackInstallStatus = Object.freeze({
  state: 'idle',
  stage: 'idle',
  pack_id: TTS_RUNTIME_PACK,
  version: null,
  bytes_done: 0,
  bytes_total: 0,
  progress_pct: 0,
  error: null,
  installed: false,
});

/** An installer's status path, start path and cancel path. */
export interface InstallEndpoints {
  status: string;
  install: string;
  cancel: string;
}

export const TTS_MODELS_ENDPOINTS: InstallEndpoints = {
  status: '/api/tts/install/status',
  install: '/api/tts/install',
  cancel: '/api/tts/install/cancel',
};

export function packEndpoints(pack: string): InstallEndpoints {
  const base = `/api/packs/${pathSegment(pack)}`;
  return { status: `${base}/status`, install: `${base}/install`, cancel: `${base}/install/cancel` };
}

/** A failed call's text: "HTTP <status> <body>" for an error answer, else the thrown message. */
export class InstallCallError extends Error {}

export async function fetchInstallStatus<T>(path: string): Promise<T> {
  let res: Response;
  try {
    res = await fetchWithTimeout(`${API_BASE_URL}${path}`, { cache: 'no-store' }, FETCH_TIMEOUT_MS.poll);
  } catch (err) {
    throw new InstallCallError(err instanceof Error && err.message ? err.message : 'fetch failed');
  }
  if (!res.ok) throw new InstallCallError(`HTTP ${res.status}`);
  return (await res.json()) as T;
}

/** POSTs a start or cancel call without a body; the error names the call ("install" or "cancel"). */
export async function postInstallAction(path: string, kind: 'install' | 'cancel'): Promise<void> {
  let res: Response;
  try {
    res = await fetchWithTimeout(`${API_BASE_URL}${path}`, { method: 'POST' }, FETCH_TIMEOUT_MS.action);
  } catch (err) {
    const fallback = kind === 'install' ? 'install start failed' : 'install cancel failed';
    throw new InstallCallError(err instanceof Error && err.message ? err.message : fallback);
  }
  if (!res.ok) {
    const text = await res.text().catch(() => '');
    throw new InstallCallError(`${kind}: HTTP ${res.status} ${text}`.trimEnd());
  }
}

export interface TtsVoices {
  voices: string[];
  current_voice: string | null;
}

export async function fetchTtsVoices(): Promise<TtsVoices | null> {
  const body = await readJson<{ voices?: unknown; current_voice?: unknown }>(
    plainRequest(`${API_BASE_URL}/api/tts/voices`),
  );
  if (!body) return null;
  const voices = Array.isArray(body.voices)
    ? body.voices
        .map((v) => (typeof v === 'string' ? v : typeof (v as { name?: unknown })?.name === 'string' ? (v as { name: string }).name : ''))
        .filter((v) => v !== '')
    : [];
  return { voices, current_voice: typeof body.current_voice === 'string' && body.current_voice ? body.current_voice : null };
}

// ---- remote control ----------------------------------------------------------------------

export interface ControlState {
  osc_running: boolean;
  osc_host?: string | null;
  osc_port?: number | null;
}

/** A remote-control request with the key; refused for its key, it is sent again with the key fetched anew. */
const keyedRequest = (session: string, key: string, url: string, method: 'GET' | 'POST' = 'GET') =>
  keyedFetch(session, key, (apiKey) => plainRequest(url, { method, apiKey }));

export function fetchControlState(session: string, key: string): Promise<ControlState | null> {
  return readJson<ControlState>(keyedRequest(session, key, serviceUrl('/api/control', session, 'state')));
}

export async function rotateControlKey(session: string, key: string): Promise<string | null> {
  const body = await readJson<{ api_key?: unknown }>(keyedRequest(session, key, serviceUrl('/api/control', session, 'key', 'rotate'), 'POST'));
  return typeof body?.api_key === 'string' && body.api_key !== '' ? body.api_key : null;
}

/** Switches the OSC listener; the answer's running flag, or null when the call failed. */
export async function setOscListening(session: string, key: string, enable: boolean): Promise<boolean | null> {
  const url = `${API_BASE_URL}/api/control/osc/${enable ? 'enable' : 'disable'}?session_id=${encodeURIComponent(session)}`;
  const body = await readJson<{ running?: unknown }>(keyedRequest(session, key, url, 'POST'));
  return body ? body.running === true : null;
}

// ---- consents ----------------------------------------------------------------------------

export type ConsentKind = 'review' | 'diagnostics';

const consentUrl = (kind: ConsentKind) => `${API_BASE_URL}/api/${kind}/consent`;

/** The consent's enabled field: true or false when the service answered it as a boolean, else null. */
export async function fetchConsent(kind: ConsentKind): Promise<boolean | null> {
  const body = await readJson<{ enabled?: unknown }>(
    fetchWithTimeout(consentUrl(kind), { cache: 'no-store' }, FETCH_TIMEOUT_MS.poll),
  );
  return typeof body?.enabled === 'boolean' ? body.enabled : null;
}

export async function postConsent(kind: ConsentKind, enabled: boolean): Promise<boolean> {
  try {
    const res = await fetchWithTimeout(
      consentUrl(kind),
      { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ enabled }) },
      FETCH_TIMEOUT_MS.action,
    );
    return res.ok;
  } catch {
    return false;
  }
}
