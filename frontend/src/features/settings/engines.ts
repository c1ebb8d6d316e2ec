// Which transcription engine the settings show, and how each reads in the list.
import type { AsrBackendInfo } from './api';

export const STREAMING_ENGINE_ID = 'deepgram_streaming';

export interface EngineChoice {
  engine: string | null;
  /** The stored engine is unusable and must be removed from storage. */
  clearStored: boolean;
}

/** The engine to show: the stored one when usable, else a ready one, the streaming engine, the default or the first. */
export function chooseEngine(engines: AsrBackendInfo[], stored: string | null): EngineChoice {
  if (stored && engines.some((e) => e.id === stored && e.engine_installed === true)) {
    return { engine: stored, clearStored: false };
  }
  const clearStored = stored !== null && stored !== '';
  const ready = engines.find((e) => e.ready === true && e.engine_installed === true);
  if (ready) return { engine: ready.id, clearStored };
  if (engines.some((e) => e.id === STREAMING_ENGINE_ID)) return { engine: STREAMING_ENGINE_ID, clearStored };
  const fallback = engines.find((e) => e.is_default) ?? engines[0];
  return { engine: fallback?.id ?? null, clearStored };
}

export function engineLabel(engine: AsrBackendInfo): string {
  let text = engine.label || engine.id;
  if (engine.is_default) text += ' (default)';
  if (engine.requires_key && !engine.ready) text += ' — needs key';
  else if (!engine.requires_key && !engine.ready) text += ' — needs download';
  return text;
}

export const ENGINE_LIST_RETRY_MS = 1000;
export const ENGINE_LIST_RETRIES = 10;
