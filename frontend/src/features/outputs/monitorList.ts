// The shell's monitor list, read by one poll for the whole page however many screen pickers are
// shown: at the first picker, every 2 s while any is shown, when the window gains focus and on demand.
import { useCallback, useEffect, useSyncExternalStore } from 'react';
import { listMonitors, type MonitorRow } from '../../lib/shell';
import { monitorsDiffer } from './rules';

export const MONITOR_POLL_MS = 2000;

export interface MonitorList {
  monitors: MonitorRow[];
  /** The shell has answered at least once. */
  loaded: boolean;
}

let snapshot: MonitorList = { monitors: [], loaded: false };
const listeners = new Set<() => void>();
let reading: Promise<MonitorList> | null = null;
let timer: ReturnType<typeof setInterval> | undefined;
let users = 0;

/** Reads the list now (a read already under way is shared); gives the list after it. */
export function readMonitors(): Promise<MonitorList> {
  if (!reading) {
    reading = listMonitors()
      .then((next) => {
        if (!snapshot.loaded || monitorsDiffer(snapshot.monitors, next)) {
          snapshot = { monitors: next, loaded: true };
          for (const listener of listeners) listener();
        }
        return snapshot;
      })
      .finally(() => {
        reading = null;
      });
  }
  return reading;
}

const onFocus = () => void readMonitors();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Keeps the poll running while at least one picker uses it. */
function usePolling(active: boolean) {
  useEffect(() => {
    if (!active) return;
    if (++users === 1) {
      void readMonitors();
      timer = setInterval(() => void readMonitors(), MONITOR_POLL_MS);
      window.addEventListener('focus', onFocus);
    }
    return () => {
      if (--users === 0) {
        clearInterval(timer);
        window.removeEventListener('focus', onFocus);
      }
    };
  }, [active]);
}

const OUTSIDE_SHELL: MonitorList = { monitors: [], loaded: true };

/** The page's monitor list inside the shell (outside it: none, and nothing to wait for). */
export function useMonitorList(inShell: boolean): MonitorList & { read: () => Promise<MonitorList> } {
  usePolling(inShell);
  const list = useSyncExternalStore(subscribe, () => snapshot);
  const read = useCallback(() => (inShell ? readMonitors() : Promise.resolve(OUTSIDE_SHELL)), [inShell]);
  return { ...(inShell ? list : OUTSIDE_SHELL), read };
}

/** Forgets the list (for tests). */
export function resetMonitorList(): void {
  snapshot = { monitors: [], loaded: false };
}
