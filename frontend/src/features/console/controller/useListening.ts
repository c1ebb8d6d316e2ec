// Listening and the session: starting and stopping, the engines, a reset to the next sermon, the
// elapsed clock with the level samples, the silence auto-stop, and a socket that gave up.
import { useCallback, useEffect, useState } from 'react';
import { toast } from '@/lib/toast';
import { surfaceMicError } from '@/lib/audio';
import { reportBugToast } from '@/lib/bugReport';
import { APP_EVENTS, SETTINGS_KEYS, dispatchAppEvent, onAppEvent, setSetting } from '@/lib/config';
import type { SocketStatus } from '@/lib/socket';
import { fetchAsrBackends } from '../api';
import { reserveSermonGeneration } from '../rules/sermon';
import { chooseEngine, silenceStep, SILENCE_WARNING_TOAST_ID, silenceSettings } from '../rules/session';
import type { AsrBackendInfo, ConsoleState } from '../types';
import type { ConsoleCore } from './useConsoleState';

export const LEVEL_SAMPLE_LIMIT = 3600;
const CAPTURE_START_DELAY_MS = 200;
const RESTART_DELAY_MS = 400;

export function useListening(core: ConsoleCore, sermon: { reset: () => void }) {
  const { ref, update, set, later, socketRef, captureRef, readAloudRef } = core;

  const startListening = useCallback(() => {
    update((s) => ({ ...s, listening: true, sessionStart: Date.now(), elapsedMs: 0, levelSamples: [], transcriptSegments: [] }));
    socketRef.current.connect();
    later(async () => {
      if (!ref.current.listening) return;
      const result = await captureRef.current.start();
      if (!result.ok) {
        surfaceMicError(result.kind, {
          onRetry: () => void captureRef.current.requestDeviceAccess(),
        });
      }
    }, CAPTURE_START_DELAY_MS);
  }, [update, later]);

  const stopListening = useCallback(() => {
    captureRef.current.stop();
    socketRef.current.disconnect();
    readAloudRef.current?.cancelAll();
    update((s) => ({ ...s, serviceAudioUsed: false, listening: false, elapsedMs: 0, savedSegments: [...s.transcriptSegments] }));
    toast.dismiss(SILENCE_WARNING_TOAST_ID);
    dispatchAppEvent(APP_EVENTS.sessionEnded, { detections: ref.current.history.length });
  }, [update]);

  const requestStart = useCallback(() => {
    const s = ref.current;
    const info = s.engines.find((e) => e.id === s.engine);
    const label = info?.label ?? info?.id ?? '';
    if (!info) {
      toast.error('ASR backends are still loading. Try again in a moment.');
      return;
    }
    if (info.ready) startListening();
    else if (info.requires_key) toast.info(`${label} is unavailable. Choose another ASR backend.`);
    else if (info.id === 'mlx' || info.id === 'faster') set({ installEngine: info.id });
    else toast.error(`${label} is not ready to start.`);
  }, [startListening, set]);

  const restartListening = useCallback(() => {
    stopListening();
    later(requestStart, RESTART_DELAY_MS);
  }, [stopListening, requestStart, later]);

  // ---- engines ---------------------------------------------------------------------------
  const applyEngines = useCallback(
    (engines: AsrBackendInfo[]) => {
      const current = ref.current.engine;
      const { engine, clearStored } = chooseEngine(engines, current);
      if (clearStored) setSetting(SETTINGS_KEYS.asrBackend, null);
      if (engine !== null && engine !== current) setSetting(SETTINGS_KEYS.asrBackend, engine);
      set({ engines, engine });
    },
    [set],
  );
  const loadEngines = useCallback(async () => {
    const list = await fetchAsrBackends();
    applyEngines(list ?? []);
  }, [applyEngines]);

  const onInstallClosed = useCallback(
    async (proceed: boolean) => {
      set({ installEngine: null });
      if (!proceed) return;
      try {
        await loadEngines();
      } catch {
        // the list stays as it was
      }
      startListening();
    },
    [set, loadEngines, startListening],
  );

  // ---- session reset ---------------------------------------------------------------------
  const resetSession = useCallback(async () => {
    const sermonGeneration = reserveSermonGeneration();
    sermon.reset();
    update((s) => ({
      ...s,
      transcript: '',
      lastSegment: '',
      partial: '',
      history: [],
      deck: [],
      removingIds: new Set(),
      elapsedMs: 0,
      sermonGeneration,
      savedSignature: null,
      levelSamples: [],
      transcriptSegments: [],
      savedSegments: [],
      lastDiagnostics: null,
    }));
    // Sent in its turn with what the room shows; afterwards the sender takes the service to hold nothing.
    if ((await core.room.reset()) === false) {
      toast.error('Could not reset backend state. Restart the session if detections look stale.');
    }
  }, [update]);

  return { startListening, stopListening, requestStart, restartListening, loadEngines, onInstallClosed, resetSession };
}

/** What follows listening: the clock, the silence auto-stop, and the end of listening when the socket gives up. */
export function useListeningFollowers(core: ConsoleCore, state: ConsoleState, socketStatus: SocketStatus, stopListening: () => void) {
  const { ref, update, captureRef } = core;

  // Elapsed time and the level sample, once a second while listening.
  useEffect(() => {
    if (!state.listening) return;
    const timer = setInterval(() => {
      const now = Date.now();
      update((s) => {
        const elapsed = now - s.sessionStart;
        const samples = [...s.levelSamples, { elapsed_s: elapsed / 1000, rms: captureRef.current.rmsLevel }];
        return { ...s, elapsedMs: elapsed, levelSamples: samples.length > LEVEL_SAMPLE_LIMIT ? samples.slice(samples.length - LEVEL_SAMPLE_LIMIT) : samples };
      });
    }, 1000);
    return () => clearInterval(timer);
  }, [state.listening, update]);

  // Silence auto-stop.
  const [silence, setSilence] = useState(silenceSettings);
  useEffect(() => onAppEvent(APP_EVENTS.silenceAutoStopChanged, () => setSilence(silenceSettings())), []);
  useEffect(() => {
    if (!state.listening || !silence.enabled) {
      toast.dismiss(SILENCE_WARNING_TOAST_ID);
      return;
    }
    let since = Date.now();
    let warned = false;
    const timer = setInterval(() => {
      const c = captureRef.current;
      const step = silenceStep({ limitMinutes: silence.minutes, silentSince: since, now: Date.now(), speaking: c.isSpeaking, rms: c.rmsLevel, warned });
      if (step.kind === 'reset') {
        since = Date.now();
        if (warned) toast.dismiss(SILENCE_WARNING_TOAST_ID);
        warned = false;
      } else if (step.kind === 'stop') {
        toast.dismiss(SILENCE_WARNING_TOAST_ID);
        toast.info(step.text);
        stopListening();
      } else if (step.kind === 'warn') {
        warned = true;
        toast.warning(step.text, { id: SILENCE_WARNING_TOAST_ID, duration: 20000 });
      }
    }, 1000);
    return () => {
      clearInterval(timer);
      toast.dismiss(SILENCE_WARNING_TOAST_ID);
    };
  }, [state.listening, silence, stopListening]);

  // A socket that gave up ends listening.
  useEffect(() => {
    if (socketStatus !== 'error' || !ref.current.listening) return;
    captureRef.current.stop();
    // As after a stop: the save dialog works from the segments heard so far.
    update((s) => ({ ...s, listening: false, savedSegments: [...s.transcriptSegments] }));
    if (typeof navigator === 'undefined' || navigator.onLine !== false) reportBugToast('Streaming stopped after multiple reconnect attempts failed.');
  }, [socketStatus, ref, captureRef, update]);

}
