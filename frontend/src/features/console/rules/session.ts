// Session rules without requests: the engine choice and the silence auto-stop clock.
import {
  SETTINGS_KEYS,
  SILENCE_AUTOSTOP_DEFAULT_ENABLED,
  SILENCE_AUTOSTOP_DEFAULT_MINUTES,
  SILENCE_AUTOSTOP_MAX_MINUTES,
  SILENCE_AUTOSTOP_MIN_MINUTES,
  SILENCE_AUTOSTOP_WARNING_MS,
  VAD_RMS_THRESHOLD,
  getSetting,
} from '@/lib/config';
import type { AsrBackendInfo } from '../types';

/**
 * The engine after a fresh list: the current one when installed; else (clearing the stored choice)
 * the first ready and installed, else "deepgram_streaming", else the default, else the first.
 */
export function chooseEngine(engines: AsrBackendInfo[], current: string | null): { engine: string | null; clearStored: boolean } {
  if (current && engines.some((e) => e.id === current && e.engine_installed === true)) return { engine: current, clearStored: false };
  const pick =
    engines.find((e) => e.ready === true && e.engine_installed === true) ??
    engines.find((e) => e.id === 'deepgram_streaming') ??
    engines.find((e) => e.is_default === true) ??
    engines[0];
  return { engine: pick?.id ?? null, clearStored: current !== null };
}

export const SILENCE_WARNING_TOAST_ID = 'silence-autostop-warning';

export function silenceSettings(): { enabled: boolean; minutes: number } {
  const enabled = getSetting<boolean>(SETTINGS_KEYS.silenceAutoStopEnabled);
  const minutes = getSetting<number>(SETTINGS_KEYS.silenceAutoStopMinutes);
  return {
    enabled: typeof enabled === 'boolean' ? enabled : SILENCE_AUTOSTOP_DEFAULT_ENABLED,
    minutes: typeof minutes === 'number' && Number.isFinite(minutes) ? minutes : SILENCE_AUTOSTOP_DEFAULT_MINUTES,
  };
}

export const clampSilenceMinutes = (m: number) =>
  Math.min(SILENCE_AUTOSTOP_MAX_MINUTES, Math.max(SILENCE_AUTOSTOP_MIN_MINUTES, Math.round(m)));

export type SilenceStep = { kind: 'reset' } | { kind: 'none' } | { kind: 'warn'; text: string } | { kind: 'stop'; text: string };

/** One tick of the silence clock. */
export function silenceStep(p: { limitMinutes: number; silentSince: number; now: number; speaking: boolean; rms: number; warned: boolean }): SilenceStep {
  if (p.speaking || p.rms >= VAD_RMS_THRESHOLD) return { kind: 'reset' };
  const minutes = clampSilenceMinutes(p.limitMinutes);
  const limit = minutes * 60000;
  const warnAt = Math.max(0, limit - SILENCE_AUTOSTOP_WARNING_MS);
  const silent = p.now - p.silentSince;
  if (silent >= limit) return { kind: 'stop', text: `Listening stopped — no audio for ${minutes} minute${minutes === 1 ? '' : 's'}.` };
  if (silent >= warnAt && !p.warned) {
    const secs = Math.max(1, Math.ceil((limit - silent) / 1000));
    return { kind: 'warn', text: `No audio detected — auto-stopping in ${secs}s. Resume speaking to keep listening.` };
  }
  return { kind: 'none' };
}
