// Downloading a local speech engine's weights and loading them: status polling and activation.
import { useCallback, useEffect, useRef, useState } from 'react';
import { serviceFetch, serviceUrl } from '@/lib/api';
import { FETCH_TIMEOUT_MS, fetchWithTimeout } from '@/lib/config';

export interface AsrInstallStatus {
  state: string;
  backend_id: string | null;
  bytes_done: number;
  bytes_total: number;
  progress_pct: number;
  files_done: number;
  files_total: number;
  current_file: string | null;
  error: string | null;
  installed: boolean;
  installed_backends: string[];
  log_lines: string[];
}

export const INITIAL_INSTALL_STATUS: AsrInstallStatus = {
  state: 'idle',
  backend_id: null,
  bytes_done: 0,
  bytes_total: 1_550_000_000,
  progress_pct: 0,
  files_done: 0,
  files_total: 0,
  current_file: null,
  error: null,
  installed: false,
  installed_backends: [],
  log_lines: [],
};

const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/**
 * An install status as the service sent it, checked where it enters: null (the last status stays)
 * for an answer that is not an object with a text "state"; any other field of the wrong type takes
 * its value from before the first answer, and lists keep only their texts.
 */
export function parseInstallStatus(body: unknown): AsrInstallStatus | null {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  const b = body as Record<string, unknown>;
  if (!isText(b.state)) return null;
  const d = INITIAL_INSTALL_STATUS;
  const number = (v: unknown, fallback: number) => (isNumber(v) ? v : fallback);
  const textOrNull = (v: unknown) => (isText(v) ? v : null);
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter(isText) : []);
  const status: AsrInstallStatus = {
    state: b.state,
    backend_id: textOrNull(b.backend_id),
    bytes_done: number(b.bytes_done, d.bytes_done),
    bytes_total: number(b.bytes_total, d.bytes_total),
    progress_pct: number(b.progress_pct, d.progress_pct),
    files_done: number(b.files_done, d.files_done),
    files_total: number(b.files_total, d.files_total),
    current_file: textOrNull(b.current_file),
    error: textOrNull(b.error),
    installed: b.installed === true,
    installed_backends: texts(b.installed_backends),
    log_lines: texts(b.log_lines),
  };
  return status;
}

export const POLL_BUSY_MS = 1000;
export const POLL_IDLE_MS = 10000;

async function postFlag(path: string, flag: string, body?: unknown): Promise<boolean> {
  try {
    const res = await serviceFetch(serviceUrl(path), { method: 'POST', body, timeoutMs: FETCH_TIMEOUT_MS.action });
    if (!res.ok) return false;
    const answer = (await res.json()) as Record<string, unknown>;
    return answer?.[flag] === true;
  } catch {
    return false;
  }
}

export function useAsrInstall({ enabled = true }: { enabled?: boolean } = {}) {
  const [status, setStatus] = useState<AsrInstallStatus>(INITIAL_INSTALL_STATUS);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    try {
      const res = await fetchWithTimeout(serviceUrl('/api/asr/install/status'), { cache: 'no-store' }, FETCH_TIMEOUT_MS.poll);
      if (!res.ok) return;
      const status = parseInstallStatus(await res.json());
      if (!status) console.warn('Ignored a malformed install status');
      else if (alive.current) setStatus(status);
    } catch {
      // keep the last status
    }
  }, []);

  useEffect(() => {
    if (!enabled) return;
    void refresh();
  }, [enabled, refresh]);

  useEffect(() => {
    if (!enabled) return;
    const timer = setInterval(() => void refresh(), status.state === 'downloading' ? POLL_BUSY_MS : POLL_IDLE_MS);
    return () => clearInterval(timer);
  }, [enabled, status.state, refresh]);

  const startInstall = useCallback(
    async (backendId: string) => {
      const ok = await postFlag('/api/asr/install', 'started', { backend_id: backendId });
      if (ok) await refresh();
      return ok;
    },
    [refresh],
  );
  const cancelInstall = useCallback(async () => {
    const ok = await postFlag('/api/asr/install/cancel', 'cancelled');
    if (ok) await refresh();
    return ok;
  }, [refresh]);

  return { status, startInstall, cancelInstall, refresh };
}

/** Loads an installed engine's weights into memory. */
export async function activateAsrBackend(backendId: string): Promise<{ ready: boolean; error: string | null }> {
  try {
    const res = await serviceFetch(serviceUrl('/api/asr/activate'), { method: 'POST', body: { backend_id: backendId }, timeoutMs: FETCH_TIMEOUT_MS.action });
    if (!res.ok) return { ready: false, error: `HTTP ${res.status}: ${await res.text().catch(() => '')}` };
    const body = (await res.json()) as { ready?: unknown; error?: unknown };
    return { ready: body?.ready === true, error: typeof body?.error === 'string' ? body.error : null };
  } catch (err) {
    return { ready: false, error: err instanceof Error && err.message ? err.message : 'activate failed' };
  }
}

/** What the install dialog shows for a status. */
export function installView(status: AsrInstallStatus, backendId: string) {
  const listed = status.installed_backends.includes(backendId);
  // A finished download of another engine says nothing about this one: this one is still to install.
  const otherEngineDone = status.state === 'complete' && status.backend_id !== null && status.backend_id !== backendId;
  const present = listed || (status.state === 'complete' && !otherEngineDone);
  const failed = status.state === 'failed';
  const downloading = status.state === 'downloading';
  const installable = !listed && (status.state === 'idle' || otherEngineDone);
  const name = backendId === 'mlx' ? 'MLX Whisper' : 'Faster-Whisper';
  let fileLine: string;
  if (status.files_total > 0) {
    const k = Math.min(status.files_done + 1, status.files_total);
    fileLine = `File ${k} of ${status.files_total}${status.current_file ? ` · ${status.current_file}` : ''}`;
  } else fileLine = status.current_file || 'Connecting…';
  return { present, failed, downloading, installable, name, fileLine, pct: Math.min(100, Math.max(0, status.progress_pct || 0)) };
}
