// Switches the session's OSC listener back on when the console starts, if the operator left it on:
// the service forgets it on every restart, and OSC control would stay dead until someone opened
// the remote-control settings.
import { useEffect } from 'react';
import { SETTINGS_KEYS, getRawSetting } from '../../lib/config';
import { controlKey } from '../../lib/api';
import { fetchControlState, setOscListening } from './api';

const RESTORE_TRIES = 3;
const RESTORE_RETRY_MS = 1000;

const leftOn = () => getRawSetting(SETTINGS_KEYS.oscEnabled) === '1';

const restored = new Map<string, Promise<boolean>>();

async function restore(session: string, wait: (ms: number) => Promise<void>): Promise<boolean> {
  for (let attempt = 0; attempt < RESTORE_TRIES; attempt++) {
    if (attempt > 0) await wait(RESTORE_RETRY_MS);
    if (!leftOn()) return false;
    const key = await controlKey(session);
    const state = key ? await fetchControlState(session, key) : null;
    if (!key || !state) continue;
    if (state.osc_running) return false;
    // Asked again just before: the operator may have switched OSC off while the service answered.
    if (!leftOn()) return false;
    const running = await setOscListening(session, key, true);
    if (running !== null) return running;
  }
  console.warn('OSC could not be switched back on for session', session);
  return false;
}

/**
 * Once per session and page: when "veltrane-osc-enabled" is "1" and the service says OSC is not
 * running, enables it silently. Gives whether this call switched it on.
 */
export function restoreOscListening(
  session: string,
  wait: (ms: number) => Promise<void> = (ms) => new Promise((ok) => setTimeout(ok, ms)),
): Promise<boolean> {
  let pending = restored.get(session);
  if (!pending) {
    pending = restore(session, wait);
    restored.set(session, pending);
  }
  return pending;
}

/** The console's start hook: restores OSC for its session as soon as the session id is known. */
export function useOscRestore(sessionId: string | null): void {
  useEffect(() => {
    if (sessionId) void restoreOscListening(sessionId);
  }, [sessionId]);
}
