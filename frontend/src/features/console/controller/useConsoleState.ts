// The console's state and what every part of the controller shares: the one state with its
// invariants, timers that end with the page, the order of requests, and the read-aloud port.
import { useCallback, useEffect, useRef, useSyncExternalStore, type MutableRefObject } from 'react';
import type { useAudioCapture } from '@/lib/audio';
import { SETTINGS_KEYS, getRawSetting, getSetting, resolvePageSessionId } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import type { useWebSocket } from '@/lib/socket';
import { getActivePreset } from '@/lib/theme/store';
import { reserveSermonGeneration } from '../rules/sermon';
import type { BibleMetadata } from '../bibleMetadata';
import { nextPassage } from '../rules/program';
import { createRequestLanes, type RequestLanes } from '../rules/requestOrder';
import { RoomFeed } from '../room/feed';
import { RoomSender } from '../room/sender';
import { sessionElapsed } from '../rules/routing';
import type { ConsoleState, HistoryEntry } from '../types';

/**
 * What read-aloud (its own module) plugs into the controller: the gain node the capture inserts,
 * browser reading of verses, cancelling both players, and the service's spoken audio.
 */
export interface ReadAloudPort {
  gainNodeFactory?: (ctx: AudioContext) => AudioNode;
  /** Reads the verses with the browser voice. */
  speakVerses: (verses: ScriptureVerse[]) => void;
  /** Stops browser speech and service audio; ends playback (gain back, capture resumed). */
  cancelAll: () => void;
  /** A "tts_audio" message. */
  onTtsAudio?: (audioB64: string, sampleRate: number) => void;
}

export function initialState(): ConsoleState {
  const mode = getSetting<string>(SETTINGS_KEYS.broadcastMode);
  const translation = getSetting<string>(SETTINGS_KEYS.translation);
  const engine = getSetting<string>(SETTINGS_KEYS.asrBackend);
  const voice = getSetting<string>(SETTINGS_KEYS.ttsBrowserVoice);
  return {
    sessionId: resolvePageSessionId(),
    listening: false,
    sessionStart: 0,
    elapsedMs: 0,
    transcript: '',
    lastSegment: '',
    partial: '',
    programVerse: null,
    previewVerse: null,
    staged: false,
    passage: null,
    highlight: null,
    broadcastMode: mode === 'manual' ? 'manual' : 'auto',
    displayLive: true,
    roomLag: null,
    lastDiagnostics: null,
    history: [],
    deck: [],
    removingIds: new Set(),
    readAloudOn: getSetting<boolean>(SETTINGS_KEYS.ttsDefaultEnabled) === true,
    browserVoice: typeof voice === 'string' && voice !== '' ? voice : null,
    serviceVoicesAvailable: false,
    serviceAudioUsed: false,
    engines: [],
    engine: typeof engine === 'string' && engine !== '' ? engine : null,
    installEngine: null,
    translation: typeof translation === 'string' && translation !== '' ? translation : 'kjv',
    metadataReady: false,
    passageVerses: [],
    levelSamples: [],
    transcriptSegments: [],
    savedSegments: [],
    sermonGeneration: reserveSermonGeneration(),
    savedSignature: null,
    banner: null,
    bannerForm: { text: '', background: '#dc2626', scrollSpeed: 60, scrollCount: 3, firing: false },
    diagnosticsVisible: getRawSetting(SETTINGS_KEYS.diagnosticsVisible) === '1',
    programTheme: getActivePreset(),
  };
}

/** Rules that hold after every change: the Preview follows the Program unless staged; a new Program verse drops the emphasis and moves the passage. */
function settle(prev: ConsoleState, next: ConsoleState, meta: BibleMetadata | null): ConsoleState {
  let s = next;
  if (s.programVerse !== prev.programVerse) {
    const passage = nextPassage(s.passage, s.programVerse, meta);
    const highlight = s.programVerse?.canonical !== prev.programVerse?.canonical ? null : s.highlight;
    if (passage !== s.passage || highlight !== s.highlight) s = { ...s, passage, highlight };
  }
  if (!s.staged && s.previewVerse !== s.programVerse) s = { ...s, previewVerse: s.programVerse };
  return s;
}

/**
 * Fields that change every second while listening and that only the leaves drawing them read
 * (through `subscribe`): a change of them alone does not draw the console's root again.
 */
const QUIET_FIELDS: ReadonlySet<string> = new Set<keyof ConsoleState>(['elapsedMs', 'levelSamples']);

function onlyQuietChanged(prev: ConsoleState, next: ConsoleState): boolean {
  for (const key in next) {
    if (next[key as keyof ConsoleState] !== prev[key as keyof ConsoleState] && !QUIET_FIELDS.has(key)) return false;
  }
  return true;
}

export interface ConsoleCore {
  /** The newest state, for handlers outside React's render. */
  ref: MutableRefObject<ConsoleState>;
  /** Calls `listener` after every change of the state (panels select their part of it). */
  subscribe: (listener: () => void) => () => void;
  metaRef: MutableRefObject<BibleMetadata | null>;
  readAloudRef: MutableRefObject<ReadAloudPort | null>;
  socketRef: MutableRefObject<ReturnType<typeof useWebSocket>>;
  captureRef: MutableRefObject<ReturnType<typeof useAudioCapture>>;
  update: (fn: (s: ConsoleState) => ConsoleState) => void;
  set: (patch: Partial<ConsoleState>) => void;
  /** A timeout that is cleared when the console goes away. */
  later: (fn: () => void, ms: number) => ReturnType<typeof setTimeout>;
  /** The order of the operator's requests to the banner and the broadcast mode. */
  lanes: RequestLanes;
  /** The one sender of what the room shows; every change of the Program, the switch or the emphasis reaches it. */
  room: RoomSender;
  /** The Program verse presented again when the output refused the switch (set by the Program's controls). */
  presentAgainRef: MutableRefObject<(reference: string) => void>;
  /** Translation changes the service has sent so far: a verse asked for across one is fetched again in the new translation. */
  translationMoves: MutableRefObject<number>;
}

/** The state and the shared parts; the capture and socket refs are filled in by the controller. */
export function useConsoleState(): { state: ConsoleState; core: ConsoleCore } {
  const ref = useRef<ConsoleState>(null!);
  ref.current ??= initialState();
  // What the root draws from: the state as of its last change outside the quiet fields.
  const rootRef = useRef(ref.current);
  const listeners = useRef(new Set<() => void>()).current;
  const subscribe = useCallback(
    (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    [listeners],
  );
  const state = useSyncExternalStore(subscribe, () => rootRef.current);
  const metaRef = useRef<BibleMetadata | null>(null);
  const update = useCallback((fn: (s: ConsoleState) => ConsoleState) => {
    const prev = ref.current;
    const next = settle(prev, fn(prev), metaRef.current);
    if (next === prev) return;
    ref.current = next;
    if (!onlyQuietChanged(rootRef.current, next)) rootRef.current = next;
    listeners.forEach((listener) => listener());
    if (next.programVerse !== prev.programVerse || next.displayLive !== prev.displayLive || next.highlight !== prev.highlight) room.current?.changed();
  }, [listeners]);
  const set = useCallback((patch: Partial<ConsoleState>) => update((s) => ({ ...s, ...patch })), [update]);
  const readAloudRef = useRef<ReadAloudPort | null>(null);
  const socketRef = useRef<ReturnType<typeof useWebSocket>>(null!);
  const captureRef = useRef<ReturnType<typeof useAudioCapture>>(null!);
  const lanes = useRef(createRequestLanes()).current;
  const presentAgainRef = useRef<(reference: string) => void>(() => undefined);
  const translationMoves = useRef(0);
  const room = useRef<RoomSender | null>(null);
  room.current ??= new RoomSender({
    wanted: () => ({ program: ref.current.programVerse, live: ref.current.displayLive, highlight: ref.current.highlight }),
    session: () => ref.current.sessionId || null,
    lag: (lag) => set({ roomLag: lag }),
    presentAgain: (reference) => presentAgainRef.current(reference),
    takeOnAir: (verse, highlight) => {
      // In two steps: a new Program verse starts without emphasis.
      set({ programVerse: verse, displayLive: true });
      set({ highlight });
    },
    takeText: (verse) => update((s) => (s.programVerse?.canonical === verse.canonical ? { ...s, programVerse: verse } : s)),
  });
  // The room's display feed, held while the console is on the page.
  const feed = useRef<RoomFeed | null>(null);
  useEffect(() => {
    const sender = room.current!;
    sender.resume();
    const own = (feed.current = new RoomFeed(sender));
    own.follow(ref.current.sessionId || null);
    return () => {
      own.dispose();
      sender.dispose();
    };
  }, []);
  const sessionId = state.sessionId;
  useEffect(() => feed.current?.follow(sessionId || null), [sessionId]);

  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
    return t;
  }, []);
  useEffect(() => {
    const all = timers.current;
    return () => {
      all.forEach(clearTimeout);
      all.clear();
    };
  }, []);

  const core = useRef<ConsoleCore | null>(null);
  core.current ??= { ref, subscribe, metaRef, readAloudRef, socketRef, captureRef, update, set, later, lanes, room: room.current, presentAgainRef, translationMoves };
  return { state, core: core.current };
}

/** History entries for verses the operator put on air (sure, no detection latency). */
export function operatorEntries(verses: ScriptureVerse[], s: ConsoleState): HistoryEntry[] {
  const now = Date.now();
  return verses.map((v) => ({ verse: { ...v, confidence: 1 }, detectedAt: now, streamElapsedMs: sessionElapsed(s.sessionStart, now), detectionLatencyMs: null }));
}
