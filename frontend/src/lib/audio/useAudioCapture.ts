import { useCallback, useEffect, useRef, useState } from 'react';
import { createValueStore, type ValueStore } from '../valueStore';
import {
  AUDIO_CHUNK_INTERVAL_MS,
  AUDIO_SAMPLE_RATE,
  getRawSetting,
  setRawSetting,
  SETTINGS_KEYS,
  VAD_PREROLL_FRAMES,
  VAD_RMS_THRESHOLD,
  VAD_SILENT_FRAMES_RELEASE,
  VAD_VOICED_FRAMES_TRIGGER,
} from '../config';
import { hasCaptureInterface, listInputDevices, probeMicrophoneAccess, readStoredDeviceId, storeDeviceId, type InputDevice } from './devices';
import { createInputLevel, type InputLevel } from './inputLevel';
import { classifyMicError, isMissingDevice, micErrorMessage, type MicErrorKind } from './micErrors';
import { surfaceMicFallback } from './surfaceMicError';
import { VoiceChunker } from './voiceChunker';
import { encodeWav } from './wav';

export interface AudioCaptureOptions {
  /** One WAV file's bytes (no Blob: making one and reading it back costs the page a round trip to the browser each chunk). */
  onChunk: (chunk: ArrayBuffer) => void;
  chunkIntervalMs?: number;
  hasBrowserVad?: boolean;
  /** Given the context, the node the processing node's (silent) output passes through. */
  gainNodeFactory?: (ctx: AudioContext) => AudioNode;
}

/**
 * What `start` gives. A start overtaken while it waited for the microphone (by a later `start`,
 * a `stop` or the owner going away) starts nothing, releases what it was granted and gives
 * `{ ok: true, superseded: true }`: nothing failed, so there is no error to show, and the newer
 * call decides whether capture runs.
 */
export type StartResult = { ok: true; superseded?: true } | { ok: false; kind: MicErrorKind };

const LEVEL_PUBLISH_MS = 33;
const BUFFER_SIZE = 4096;

function readRawMode(): boolean {
  return getRawSetting(SETTINGS_KEYS.audioRawMode) === '1';
}

interface Graph {
  stream: MediaStream;
  ctx: AudioContext;
  source: MediaStreamAudioSourceNode;
  node: ScriptProcessorNode;
  extra: AudioNode | null;
  timer: ReturnType<typeof setInterval>;
  deviceId: string | null;
}

/** Microphone capture at 16 kHz mono, cut into WAV chunks around detected speech. */
export function useAudioCapture(options: AudioCaptureOptions) {
  const { chunkIntervalMs = AUDIO_CHUNK_INTERVAL_MS, hasBrowserVad = true } = options;
  const onChunkRef = useRef(options.onChunk);
  onChunkRef.current = options.onChunk;
  const gainFactoryRef = useRef(options.gainNodeFactory);
  gainFactoryRef.current = options.gainNodeFactory;

  const [isCapturing, setCapturing] = useState(false);
  const [isPaused, setPausedState] = useState(false);
  // Whether voice is heard changes with every pause of the speaker: like the level, it is not
  // React state, so it draws only what follows it (the diagnostics), not the capture's owner.
  const [speaking] = useState(() => createValueStore(false));
  const setSpeaking = speaking.set;
  // The level changes many times a second: it is not React state, so it draws only what follows it.
  const [level] = useState(createInputLevel);
  const [error, setError] = useState<string | null>(null);
  const [errorKind, setErrorKind] = useState<MicErrorKind | null>(null);
  const [devices, setDevices] = useState<InputDevice[]>([]);
  const [selectedDeviceId, setSelectedDeviceId] = useState<string | null>(() => readStoredDeviceId());
  const [rawAudio, setRawAudioState] = useState<boolean>(() => readRawMode());

  const graphRef = useRef<Graph | null>(null);
  const chunkerRef = useRef<VoiceChunker | null>(null);
  const pausedRef = useRef(false);
  const lastLevelAt = useRef(0);
  const selectedRef = useRef(selectedDeviceId);
  selectedRef.current = selectedDeviceId;
  const rawRef = useRef(rawAudio);
  rawRef.current = rawAudio;
  const startingRef = useRef(false);
  // Every start and stop takes a new number; a start that finds another number after its wait
  // has been overtaken. The latest call wins.
  const callRef = useRef(0);

  const refreshDevices = useCallback(async () => {
    try {
      setDevices((await listInputDevices()).devices);
    } catch (err) {
      console.warn('Listing audio inputs failed:', err);
    }
  }, []);

  const release = useCallback(() => {
    const g = graphRef.current;
    graphRef.current = null;
    if (g) {
      clearInterval(g.timer);
      g.node.onaudioprocess = null;
      try {
        g.source.disconnect();
        g.node.disconnect();
        g.extra?.disconnect();
      } catch {
        /* already disconnected */
      }
      void g.ctx.close().catch(() => undefined);
      g.stream.getTracks().forEach((t) => t.stop());
    }
    chunkerRef.current?.reset();
    chunkerRef.current = null;
    pausedRef.current = false;
    setCapturing(false);
    setPausedState(false);
    setSpeaking(false);
    level.set(0);
  }, [level]);

  const stop = useCallback(() => {
    callRef.current++;
    startingRef.current = false;
    release();
  }, [release]);

  const start = useCallback(async (): Promise<StartResult> => {
    const call = ++callRef.current;
    const current = () => callRef.current === call;
    setError(null);
    setErrorKind(null);
    if (graphRef.current) release();
    startingRef.current = true;
    let stream: MediaStream | null = null;
    let ctx: AudioContext | null = null;
    try {
      if (!hasCaptureInterface()) throw new Error(micErrorMessage('unavailable'));
      const processing = !rawRef.current;
      const deviceId = selectedRef.current;
      const open = (id: string | null) =>
        navigator.mediaDevices.getUserMedia({
          audio: {
            echoCancellation: processing,
            noiseSuppression: processing,
            autoGainControl: processing,
            sampleRate: AUDIO_SAMPLE_RATE,
            channelCount: 1,
            ...(id ? { deviceId: { exact: id } } : {}),
          },
        });
      let fellBack = false;
      try {
        stream = await open(deviceId);
      } catch (err) {
        // The remembered input is gone (unplugged): the system default takes over. The choice is
        // kept, so the input is used again once it is back.
        if (!deviceId || !isMissingDevice(err) || !current()) throw err;
        stream = await open(null);
        fellBack = true;
      }
      if (!current()) {
        stream.getTracks().forEach((t) => t.stop());
        return { ok: true, superseded: true };
      }
      if (fellBack) surfaceMicFallback(stream.getAudioTracks?.()[0]?.label ?? '');
      void refreshDevices();

      ctx = new AudioContext({ sampleRate: AUDIO_SAMPLE_RATE });
      if (ctx.sampleRate !== AUDIO_SAMPLE_RATE) {
        console.warn(
          `[veltrane][audio] AudioContext sampleRate is ${ctx.sampleRate}Hz but ${AUDIO_SAMPLE_RATE}Hz was requested. The WAV header mislabels the audio and ASR may mis-decode — common with 48kHz virtual cables on webviews that ignore the requested rate. Client-side resampling would be required to fix it.`,
        );
      } else {
        console.info(`[veltrane][audio] capture sampleRate=${ctx.sampleRate}Hz (ok)`);
      }

      const chunker = new VoiceChunker({
        vad: hasBrowserVad,
        rmsThreshold: VAD_RMS_THRESHOLD,
        voicedTrigger: VAD_VOICED_FRAMES_TRIGGER,
        silentRelease: VAD_SILENT_FRAMES_RELEASE,
        prerollFrames: VAD_PREROLL_FRAMES,
      });
      chunkerRef.current = chunker;

      const source = ctx.createMediaStreamSource(stream);
      const node = ctx.createScriptProcessor(BUFFER_SIZE, 1, 1);
      node.onaudioprocess = (ev) => {
        if (pausedRef.current || chunkerRef.current !== chunker) return;
        const rms = chunker.push(ev.inputBuffer.getChannelData(0));
        setSpeaking(chunker.speaking);
        const now = performance.now();
        if (now - lastLevelAt.current >= LEVEL_PUBLISH_MS) {
          lastLevelAt.current = now;
          level.set(Math.min(1, rms));
        }
      };
      source.connect(node);
      const extra = gainFactoryRef.current ? gainFactoryRef.current(ctx) : null;
      if (extra) {
        node.connect(extra);
        extra.connect(ctx.destination);
      } else {
        node.connect(ctx.destination);
      }

      const timer = setInterval(() => {
        const samples = chunker.take(pausedRef.current);
        if (samples) onChunkRef.current(encodeWav(samples, AUDIO_SAMPLE_RATE));
      }, chunkIntervalMs);

      graphRef.current = { stream, ctx, source, node, extra, timer, deviceId };
      pausedRef.current = false;
      setCapturing(true);
      setPausedState(false);
      return { ok: true };
    } catch (err) {
      stream?.getTracks().forEach((t) => t.stop());
      void ctx?.close().catch(() => undefined);
      // A newer call owns the state now: an old failure must not show or undo it.
      if (!current()) return { ok: true, superseded: true };
      const kind = classifyMicError(err);
      setError(micErrorMessage(kind));
      setErrorKind(kind);
      console.error('Audio capture error:', err);
      release();
      return { ok: false, kind };
    } finally {
      if (current()) startingRef.current = false;
    }
  }, [chunkIntervalMs, hasBrowserVad, refreshDevices, release, level]);

  const setPaused = useCallback((paused: boolean) => {
    pausedRef.current = paused;
    setPausedState(paused);
  }, []);

  const setDeviceId = useCallback((id: string | null) => {
    const next = id || null;
    storeDeviceId(next);
    setSelectedDeviceId(next);
  }, []);

  const setRawAudio = useCallback((raw: boolean) => {
    setRawSetting(SETTINGS_KEYS.audioRawMode, raw ? '1' : '0');
    setRawAudioState(raw);
  }, []);

  const requestDeviceAccess = useCallback(async (): Promise<boolean> => {
    const result = await probeMicrophoneAccess();
    if (!result.ok) {
      setError(result.message);
      return false;
    }
    await refreshDevices();
    return true;
  }, [refreshDevices]);

  // A different input chosen while capturing: restart on it.
  useEffect(() => {
    const g = graphRef.current;
    if (g && !startingRef.current && g.deviceId !== selectedDeviceId) void start();
  }, [selectedDeviceId, start]);

  useEffect(() => {
    void refreshDevices();
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    const onChange = () => void refreshDevices();
    md?.addEventListener?.('devicechange', onChange);
    return () => md?.removeEventListener?.('devicechange', onChange);
  }, [refreshDevices]);

  useEffect(() => stop, [stop]);

  return {
    isCapturing,
    isPaused,
    /** Whether voice is heard now (read when needed; `speaking` is what a display follows). */
    get isSpeaking() {
      return speaking.get();
    },
    speaking: speaking as Pick<ValueStore<boolean>, 'get' | 'subscribe'>,
    /** The newest input level (read when needed; `level` is what a meter follows). */
    get rmsLevel() {
      return level.get();
    },
    level: level as InputLevel,
    error,
    errorKind,
    start,
    stop,
    setPaused,
    devices,
    selectedDeviceId,
    setDeviceId,
    refreshDevices,
    rawAudio,
    setRawAudio,
    requestDeviceAccess,
  };
}
