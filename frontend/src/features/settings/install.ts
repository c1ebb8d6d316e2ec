// The server voice's two-stage install: polling its status records, and deciding what the card shows.
import { useCallback, useEffect, useRef, useState } from 'react';
import { InstallCallError, fetchInstallStatus, type PackInstallStatus, type TtsInstallStatus } from './api';

export const BUSY_POLL_MS = 1000;
export const IDLE_POLL_MS = 10000;

/** Models size assumed while the service has not said it. */
export const DEFAULT_MODELS_BYTES = 356_515_840;

export const modelsBusy = (s: Pick<TtsInstallStatus, 'state'>) => s.state === 'downloading';
export const packBusy = (s: Pick<PackInstallStatus, 'state'>) =>
  s.state !== 'idle' && s.state !== 'complete' && s.state !== 'failed';

export interface InstallStatusHook<T> {
  status: T;
  /** The last failed fetch's text; cleared by a successful one. */
  error: string | null;
  /** Shows a failed start or cancel until the next successful fetch. */
  setError: (error: string | null) => void;
  /** Fetches at once; gives whether an answer of this fetch is now shown. */
  refresh: () => Promise<boolean>;
  /** Whether the service has answered at least once (before that, `status` is only the assumed start). */
  answered: () => boolean;
  /** The newest status, also between renders. */
  latest: () => T;
}

/**
 * Polls an install status record while mounted: at once, then every BUSY_POLL_MS while `isBusy`
 * says so, else every IDLE_POLL_MS. A failed fetch keeps the last status.
 */
export function useInstallStatus<T>(path: string, initial: T, isBusy: (status: T) => boolean): InstallStatusHook<T> {
  const [status, setStatus] = useState<T>(initial);
  const [error, setError] = useState<string | null>(null);
  const statusRef = useRef(status);
  const busyRef = useRef(isBusy);
  busyRef.current = isBusy;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(false);
  const answeredRef = useRef(false);
  // Fetches may overlap (a refresh during a poll): an answer older than the one shown, a success or
  // a failure, is dropped.
  const issued = useRef(0);
  const shown = useRef(0);

  const poll = useCallback(async (): Promise<boolean> => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const seq = ++issued.current;
    let applied = false;
    try {
      const next = await fetchInstallStatus<T>(path);
      if (!alive.current || seq < shown.current) return false;
      shown.current = seq;
      statusRef.current = next;
      answeredRef.current = true;
      applied = true;
      setStatus(next);
      setError(null);
    } catch (err) {
      if (!alive.current || seq < shown.current) return false;
      shown.current = seq;
      setError(err instanceof InstallCallError ? err.message : 'fetch failed');
    }
    if (!alive.current) return applied;
    if (timer.current) clearTimeout(timer.current);
    const delay = busyRef.current(statusRef.current) ? BUSY_POLL_MS : IDLE_POLL_MS;
    timer.current = setTimeout(() => void poll(), delay);
    return applied;
  }, [path]);

  useEffect(() => {
    alive.current = true;
    void poll();
    return () => {
      alive.current = false;
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [poll]);

  const answered = useCallback(() => answeredRef.current, []);
  const latest = useCallback(() => statusRef.current, []);
  return { status, error, setError, refresh: poll, answered, latest };
}

/**
 * The engine-then-models chain of an install the operator started. It lives as long as the page,
 * so closing and reopening the tab neither loses it nor starts anything by itself; a cancel, a
 * failure or a dismissal ends it.
 */
const IDLE_CHAIN: ChainState = { armed: false, packSeenBusy: false, packStarted: false };
let chain: ChainState = IDLE_CHAIN;
export const installChain = {
  state: () => chain,
  set: (next: ChainState) => {
    chain = next;
  },
  arm: () => {
    chain = { armed: true, packSeenBusy: false, packStarted: false };
  },
  disarm: () => {
    chain = IDLE_CHAIN;
  },
};

export interface ChainState {
  armed: boolean;
  /** The engine download was seen running since the chain began, so a failure now is this install's. */
  packSeenBusy: boolean;
  /**
   * The engine's install call was answered and its status fetched since: what the status says now
   * is this install's, also when it went by too fast to be seen running.
   */
  packStarted: boolean;
}

/** The chain's next step for the two statuses, and its state afterwards. */
export function chainStep(
  chainState: ChainState,
  models: TtsInstallStatus,
  pack: PackInstallStatus,
): { step: 'start-models' | 'wait'; next: ChainState } {
  if (!chainState.armed) return { step: 'wait', next: chainState };
  if (packBusy(pack)) return { step: 'wait', next: { ...chainState, packSeenBusy: true } };
  // A status from before this install's engine download (an old "complete" or "failed") says nothing yet.
  const thisInstall = chainState.packSeenBusy || chainState.packStarted;
  if (pack.state === 'failed') return { step: 'wait', next: thisInstall ? IDLE_CHAIN : chainState };
  if (pack.state !== 'complete' || !thisInstall) return { step: 'wait', next: chainState };
  if (models.installed || modelsBusy(models)) return { step: 'wait', next: IDLE_CHAIN };
  return { step: 'start-models', next: IDLE_CHAIN };
}

export type InstallCardView =
  | { kind: 'installed' }
  | { kind: 'engine-update' }
  | { kind: 'busy'; title: string; stage: 1 | 2; done: number; total: number; percent: number }
  | { kind: 'models-complete' }
  | { kind: 'failed'; error: string | null }
  | { kind: 'offer' };

/** What the voice card shows for the two statuses; dismissal is applied by the card. */
export function installCardView(models: TtsInstallStatus, pack: PackInstallStatus): InstallCardView {
  const pBusy = packBusy(pack);
  const mBusy = modelsBusy(models);
  if (models.installed && models.engine_installed && !mBusy && !pBusy) return { kind: 'installed' };
  if (models.needs_engine_pack && !pBusy) return { kind: 'engine-update' };
  if (pBusy || mBusy) {
    const engineTotal = pack.bytes_total || 0;
    const modelsTotal = models.bytes_total || DEFAULT_MODELS_BYTES;
    const total = engineTotal + modelsTotal;
    const done =
      (pack.state === 'complete' ? engineTotal : pack.bytes_done || 0) +
      (mBusy || models.installed ? models.bytes_done || 0 : 0);
    const title = pBusy
      ? pack.stage === 'download'
        ? 'Downloading voice engine…'
        : 'Verifying voice engine…'
      : 'Downloading voice models…';
    return { kind: 'busy', title, stage: pBusy ? 1 : 2, done, total, percent: Math.min(100, (100 * done) / total) };
  }
  if (models.state === 'complete') return { kind: 'models-complete' };
  if (pack.state === 'failed' || models.state === 'failed') {
    const error = (pack.state === 'failed' && pack.error) || models.error || null;
    return { kind: 'failed', error };
  }
  return { kind: 'offer' };
}

const GIB = 1_073_741_824;
const MIB = 1_048_576;

export function formatBytes(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`;
  return `${Math.round(bytes / MIB)} MB`;
}
