// The live console's controller: the whole state of one live session and every operation on it.
// The console page creates it once; everything else reads it through `useConsole()`.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from 'sonner';
import { postBroadcastMode, postCustomCues, postVoiceCommands, loadCustomCues, loadVoiceCommands, type BroadcastMode } from '@/lib/api';
import { isLikelyVirtualDevice, surfaceMicError, useAudioCapture } from '@/lib/audio';
import { setBugReportContextProvider, reportBugToast } from '@/lib/bugReport';
import {
  APP_EVENTS,
  AUDIO_CHUNK_INTERVAL_MS,
  DEEPGRAM_CHUNK_INTERVAL_MS,
  SETTINGS_KEYS,
  dispatchAppEvent,
  getRawSetting,
  getSetting,
  onAppEvent,
  resolvePageSessionId,
  setRawSetting,
  setSetting,
} from '@/lib/config';
import { useOutputs } from '@/lib/outputs';
import type { AlertBanner, RoutingDiagnostics, ScriptureVerse } from '@/lib/scripture';
import { useWebSocket, type TranslationChangeMessage, type VoiceCommandMessage } from '@/lib/socket';
import { getActivePreset, subscribeToActivePreset } from '@/lib/theme/store';
import type { HighlightRange } from '@/lib/theme/types';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { useTransport } from '@/providers/TransportProvider';
import {
  beaconSermon,
  fetchAsrBackends,
  fetchControlKey,
  fetchTtsAvailable,
  fetchVerse,
  postBanner,
  postBannerClear,
  postClear,
  postHighlight,
  postOutput,
  postOverride,
  postReset,
  postSermon,
} from './api';
import { buildAutoSaveSnapshot, reserveSermonGeneration, type AutoSaveSnapshot } from './autosave';
import { SermonSaver, wantsSave } from './sermonSaver';
import { createSerialRunner } from './requestOrder';
import { onAppClosing } from '@/lib/shell/closing';
import { loadBibleMetadata, type BibleMetadata } from './bibleMetadata';
import { DECK_EXIT_MS, DECK_SWEEP_MS, expiredDeckIds, queueVerseOnDeck, reorderDeck as reorderDeckItems, togglePinned } from './deck';
import { appendHistorySkippingConsecutiveDupes, downloadBlob, historyBlob, historyFileName, type HistoryExportFormat } from './history';
import { buildCursorDiagnostics, navigationAvailability, nextPassage, stepChapter, stepVerse, targetReference, type NavigationAvailability } from './program';
import { appendTranscript, routeDetection, routeSuggestions, segmentIntensity, sessionElapsed } from './routing';
import { chooseEngine, silenceStep, SILENCE_WARNING_TOAST_ID, silenceSettings } from './session';
import type { AsrBackendInfo, BannerForm, ConsoleState, HistoryEntry, OnDeckItem } from './types';

export const LEVEL_SAMPLE_LIMIT = 3600;
const RETRY_MS = 1000;
const MAX_RETRIES = 10;
const CAPTURE_START_DELAY_MS = 200;
const RESTART_DELAY_MS = 400;
/** How often the periodic save looks whether a save is due. */
const SAVE_TICK_MS = 5000;
/** The shell waits a few seconds for a closing page; the last save must be answered within that. */
const CLOSING_SAVE_WAIT_MS = 2500;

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

function initialState(): ConsoleState {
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

export function useConsoleController() {
  const [state, setState] = useState<ConsoleState>(initialState);
  const ref = useRef(state);
  const metaRef = useRef<BibleMetadata | null>(null);
  const update = useCallback((fn: (s: ConsoleState) => ConsoleState) => {
    const prev = ref.current;
    const next = settle(prev, fn(prev), metaRef.current);
    if (next === prev) return;
    ref.current = next;
    setState(next);
  }, []);
  const set = useCallback((patch: Partial<ConsoleState>) => update((s) => ({ ...s, ...patch })), [update]);

  const saverRef = useRef<SermonSaver | null>(null);
  const readAloudRef = useRef<ReadAloudPort | null>(null);
  const registerReadAloud = useCallback((port: ReadAloudPort | null) => {
    readAloudRef.current = port;
  }, []);

  const serialRef = useRef(createSerialRunner());
  const serial = serialRef.current;
  const outputs = useOutputs();
  const dialogs = useAppDialogs();
  const transport = useTransport();

  // ---- socket and capture ---------------------------------------------------------------
  const socketRef = useRef<ReturnType<typeof useWebSocket>>(null!);
  const streaming = state.engine === 'deepgram_streaming';
  const capture = useAudioCapture({
    onChunk: (chunk) => socketRef.current.sendAudio(chunk),
    chunkIntervalMs: streaming ? DEEPGRAM_CHUNK_INTERVAL_MS : AUDIO_CHUNK_INTERVAL_MS,
    hasBrowserVad: !streaming,
    gainNodeFactory: (ctx) => readAloudRef.current?.gainNodeFactory?.(ctx) ?? ctx.createGain(),
  });
  const captureRef = useRef(capture);
  captureRef.current = capture;
  const playing = capture.isPaused;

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

  // ---- history helpers -------------------------------------------------------------------
  const operatorEntries = (verses: ScriptureVerse[], s: ConsoleState): HistoryEntry[] => {
    const now = Date.now();
    return verses.map((v) => ({ verse: { ...v, confidence: 1 }, detectedAt: now, streamElapsedMs: sessionElapsed(s.sessionStart, now), detectionLatencyMs: null }));
  };

  // ---- listening -------------------------------------------------------------------------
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
    saverRef.current?.reset();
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
    const session = ref.current.sessionId;
    if (session && !(await postReset(session))) {
      toast.error('Could not reset backend state. Restart the session if detections look stale.');
    }
  }, [update]);

  const bannerTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelBannerTimer = () => {
    if (bannerTimer.current !== null) clearTimeout(bannerTimer.current);
    bannerTimer.current = null;
  };
  useEffect(() => cancelBannerTimer, []);

  const fullReset = useCallback(() => {
    void resetSession();
    set({ programVerse: null, previewVerse: null, staged: false });
    cancelBannerTimer();
  }, [resetSession, set]);

  // ---- Program and Preview ---------------------------------------------------------------
  const stageVerse = useCallback(
    (verse: ScriptureVerse) => {
      set({ previewVerse: verse, staged: true });
      toast.info(`Staged: ${verse.reference} — Space to take`);
    },
    [set],
  );

  const discardPreview = useCallback(() => set({ staged: false }), [set]);

  /** Puts a reference on air; runs inside a "screen" turn. */
  const broadcastReferenceNow = useCallback(
    async (reference: string): Promise<boolean> => {
      const ref_ = (reference ?? '').trim();
      const session = ref.current.sessionId;
      if (!ref_ || !session) return false;
      const result = await postOverride(session, ref_);
      let error: string | null = null;
      if (!result.ok) error = result.detail ?? 'Failed to broadcast override';
      else if (result.verses.length === 0) error = 'Broadcast failed';
      if (error !== null || !result.ok) {
        reportBugToast(error || 'Broadcast failed');
        return false;
      }
      const [first] = result.verses;
      update((s) => ({
        ...s,
        programVerse: first,
        displayLive: true,
        lastDiagnostics: buildCursorDiagnostics(first, 'manual override'),
        history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
      }));
      toast.success(`Broadcasting override: ${first.reference}`);
      const s = ref.current;
      if (s.readAloudOn && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(result.verses);
      return true;
    },
    [update],
  );
  const broadcastReference = useCallback((reference: string) => serial('screen', () => broadcastReferenceNow(reference)), [serial, broadcastReferenceNow]);

  const takePreview = useCallback(
    () =>
      serial('screen', async () => {
        const s = ref.current;
        if (!s.staged || !s.previewVerse) return;
        const verse = s.previewVerse;
        if (!(await broadcastReferenceNow(verse.reference))) return;
        update((st) => ({
          ...st,
          staged: false,
          deck: st.deck.filter((i) => i.pinned || i.canonical !== verse.canonical),
        }));
      }),
    [serial, broadcastReferenceNow, update],
  );

  const presentVerse = useCallback(
    (verse: ScriptureVerse): Promise<boolean> => serial('screen', async () => {
      const session = ref.current.sessionId;
      const result = session ? await postOverride(session, verse.reference, true) : null;
      if (!result?.ok) {
        reportBugToast('Failed to broadcast suggestion');
        return false;
      }
      if (result.verses.length > 0) {
        update((s) => ({
          ...s,
          programVerse: result.verses[0],
          displayLive: true,
          history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
        }));
      }
      toast.success(`Broadcasting: ${verse.reference}`);
      return true;
    }),
    [serial, update],
  );

  const rebroadcastEntry = useCallback(
    (entry: HistoryEntry) => serial('screen', async () => {
      const session = ref.current.sessionId;
      const result = session ? await postOverride(session, entry.verse.reference, true) : null;
      if (!result?.ok) {
        reportBugToast('Failed to re-broadcast');
        return;
      }
      if (result.verses.length > 0) set({ programVerse: result.verses[0] });
      toast.success(`Re-broadcasting: ${entry.verse.reference}`);
    }),
    [serial, set],
  );

  const navigate = useCallback(
    (kind: 'verse' | 'chapter', dir: 1 | -1) => {
      if (ref.current.programVerse) readAloudRef.current?.cancelAll();
      // Counted from the verse on air when this step's turn comes: two quick steps move two verses.
      return serial('screen', async () => {
      const s = ref.current;
      const program = s.programVerse;
      if (!program || !s.sessionId) return;
      const meta = metaRef.current;
      const target = kind === 'verse' ? stepVerse(meta, program, dir) : stepChapter(meta, program.book, program.chapter, dir);
      if (!target) return;
      const reference = targetReference(target);
      const result = await postOverride(s.sessionId, reference, true);
      if (!result.ok) {
        reportBugToast(
          result.status === null
            ? kind === 'verse'
              ? 'Failed to navigate verse'
              : 'Failed to navigate chapter'
            : `${kind === 'verse' ? 'Verse' : 'Chapter'} not found: ${reference}`,
        );
        return;
      }
      if (result.verses.length > 0) {
        const first = result.verses[0];
        set({ programVerse: first, lastDiagnostics: buildCursorDiagnostics(first, 'operator navigation') });
      }
      });
    },
    [serial, set],
  );
  const navigateVerse = useCallback((dir: 1 | -1) => navigate('verse', dir), [navigate]);
  const navigateChapter = useCallback((dir: 1 | -1) => navigate('chapter', dir), [navigate]);

  const setDisplayLive = useCallback(
    (on: boolean) => serial('screen', async () => {
      set({ displayLive: on });
      const session = ref.current.sessionId;
      const key = session ? await fetchControlKey(session) : null;
      const switched = !!session && !!key && (await postOutput(session, on, key));
      if (switched) return;
      if (!on) {
        if (!session || !(await postClear(session))) reportBugToast('Failed to clear display');
        return;
      }
      const program = ref.current.programVerse;
      if (program) await broadcastReferenceNow(program.reference);
    }),
    [serial, set, broadcastReferenceNow],
  );
  const setDisplayLiveRef = useRef(setDisplayLive);
  setDisplayLiveRef.current = setDisplayLive;
  const onToggleDisplayLive = useCallback(() => void setDisplayLiveRef.current(!ref.current.displayLive), []);

  const clearDisplay = useCallback(
    () =>
      serial('screen', async () => {
        set({ programVerse: null, displayLive: false });
        const session = ref.current.sessionId;
        if (session && (await postClear(session))) toast.success('Display cleared');
        else reportBugToast('Failed to clear display');
      }),
    [serial, set],
  );

  const setEmphasis = useCallback(
    (ranges: HighlightRange[]) => {
      const highlight = ranges.length > 0 ? ranges : null;
      set({ highlight });
      const session = ref.current.sessionId;
      if (session) void serial('emphasis', () => postHighlight(session, highlight ?? []));
    },
    [serial, set],
  );
  const clearEmphasis = useCallback(() => {
    set({ highlight: null });
    const session = ref.current.sessionId;
    if (session) void serial('emphasis', () => postHighlight(session, []));
  }, [serial, set]);

  const setBannerForm = useCallback((patch: Partial<BannerForm>) => update((s) => ({ ...s, bannerForm: { ...s.bannerForm, ...patch } })), [update]);

  const clearBanner = useCallback(
    () =>
      serial('banner', async () => {
        cancelBannerTimer();
        const before = ref.current.banner;
        set({ banner: null });
        const session = ref.current.sessionId;
        if (session && (await postBannerClear(session))) toast.success('Banner cleared');
        else {
          set({ banner: before });
          reportBugToast('Failed to clear banner');
        }
      }),
    [serial, set],
  );

  const fireBanner = useCallback(() => {
    const form = ref.current.bannerForm;
    const text = form.text.trim();
    if (!text) return Promise.resolve();
    return serial('banner', async () => {
    cancelBannerTimer();
    const before = ref.current.banner;
    const banner: AlertBanner = { type: 'display_banner', text, background: form.background, scroll_speed: form.scrollSpeed, scroll_count: form.scrollCount };
    update((s) => ({ ...s, banner, bannerForm: { ...s.bannerForm, firing: true } }));
    const session = ref.current.sessionId;
    if (session && (await postBanner(session, banner))) {
      toast.success('Banner shown');
      if (banner.scroll_count > 0) {
        bannerTimer.current = setTimeout(() => {
          bannerTimer.current = null;
          void clearBanner();
        }, 10000 * banner.scroll_count + 750);
      }
    } else {
      set({ banner: before });
      reportBugToast('Failed to fire banner');
    }
    setBannerForm({ firing: false });
    });
  }, [serial, update, set, setBannerForm, clearBanner]);

  const setBroadcastMode = useCallback(
    (mode: BroadcastMode) => {
      set({ broadcastMode: mode });
      setSetting(SETTINGS_KEYS.broadcastMode, mode);
      const session = ref.current.sessionId;
      if (session) void serial('mode', () => postBroadcastMode(session, mode));
    },
    [serial, set],
  );

  // ---- On Deck ---------------------------------------------------------------------------
  const removeDeckItem = useCallback(
    (id: string, delay = DECK_EXIT_MS) => {
      update((s) => ({ ...s, removingIds: new Set(s.removingIds).add(id) }));
      later(() => {
        update((s) => {
          const removingIds = new Set(s.removingIds);
          removingIds.delete(id);
          return { ...s, deck: s.deck.filter((i) => i.id !== id), removingIds };
        });
      }, delay);
    },
    [update, later],
  );

  const queueVerse = useCallback(
    (verse: ScriptureVerse) => {
      update((s) => ({ ...s, deck: queueVerseOnDeck(s.deck, verse) }));
      toast.info(`Queued: ${verse.reference}`);
    },
    [update],
  );

  const presentDeckItem = useCallback(
    async (item: OnDeckItem) => {
      if (!(await presentVerse(item.verse))) return;
      update((s) => ({ ...s, deck: s.deck.map((i) => (i.id === item.id && !i.pinned ? { ...i, added_at: Date.now() } : i)) }));
    },
    [presentVerse, update],
  );

  const togglePin = useCallback(
    (id: string) => {
      const result = togglePinned(ref.current.deck, id);
      if (result.limitReached) {
        toast.warning('You can pin up to 2 verses — unpin one first.');
        return;
      }
      set({ deck: result.deck });
    },
    [set],
  );

  const dismissDeckItem = useCallback(
    (id: string) => {
      const item = ref.current.deck.find((i) => i.id === id);
      if (item && !item.pinned) removeDeckItem(id);
    },
    [removeDeckItem],
  );

  const reorderDeck = useCallback((activeId: string, overId: string | null | undefined) => update((s) => ({ ...s, deck: reorderDeckItems(s.deck, activeId, overId) })), [update]);

  const clearUnpinned = useCallback(() => {
    const ids = ref.current.deck.filter((i) => !i.pinned).map((i) => i.id);
    const n = ids.length;
    if (n === 0) return;
    if (!window.confirm(`Clear ${n} verse${n === 1 ? '' : 's'} from On Deck? Pinned verses will stay.`)) return;
    update((s) => ({ ...s, removingIds: new Set([...s.removingIds, ...ids]) }));
    later(() => {
      update((s) => {
        const removingIds = new Set(s.removingIds);
        ids.forEach((id) => removingIds.delete(id));
        return { ...s, deck: s.deck.filter((i) => i.pinned), removingIds };
      });
      toast.success(`Cleared ${n} from On Deck`);
    }, DECK_EXIT_MS);
  }, [update, later]);

  const clearHistory = useCallback(() => {
    if (ref.current.history.length === 0) return;
    if (!window.confirm('Are you sure you want to clear the session history?')) return;
    // Only the log empties: the verse on air stays on the projector, so Program and Preview keep it.
    set({ history: [] });
    toast.success('History cleared');
  }, [set]);

  const exportHistory = useCallback(async (format: HistoryExportFormat) => {
    const { history, sessionId } = ref.current;
    if (history.length === 0) {
      reportBugToast('No data to export');
      return;
    }
    const name = historyFileName(sessionId, format);
    try {
      downloadBlob(await historyBlob(history, format), name);
      toast.success(`Saved ${name}`, { description: 'Check your Downloads folder.' });
    } catch (err) {
      reportBugToast(`Could not export the history: ${err instanceof Error ? err.message : String(err)}`);
    }
  }, []);

  // ---- translation -----------------------------------------------------------------------
  const refetchAbort = useRef<AbortController | null>(null);
  const refetchInTranslation = useCallback(
    (code: string, which: { program: boolean }) => {
      refetchAbort.current?.abort();
      const ctrl = new AbortController();
      refetchAbort.current = ctrl;
      const s = ref.current;
      const program = which.program ? s.programVerse : null;
      const preview = s.staged ? s.previewVerse : null;
      if (program) {
        void fetchVerse(program.canonical, code, ctrl.signal).then((v) => {
          if (v && !ctrl.signal.aborted && ref.current.programVerse?.canonical === program.canonical) set({ programVerse: v });
        });
      }
      if (preview) {
        void fetchVerse(preview.canonical, code, ctrl.signal).then((v) => {
          const now = ref.current;
          if (v && !ctrl.signal.aborted && now.staged && now.previewVerse?.canonical === preview.canonical) set({ previewVerse: v });
        });
      }
    },
    [set],
  );
  const setTranslation = useCallback(
    (code: string) => {
      if (code === ref.current.translation) return;
      set({ translation: code });
      setSetting(SETTINGS_KEYS.translation, code);
      if (socketRef.current.status !== 'connected') refetchInTranslation(code, { program: true });
    },
    [set, refetchInTranslation],
  );

  // ---- diagnostics, passage, read-aloud flags ---------------------------------------------
  const setDiagnosticsVisible = useCallback(
    (visible: boolean) => {
      set({ diagnosticsVisible: visible });
      setRawSetting(SETTINGS_KEYS.diagnosticsVisible, visible ? '1' : '0');
      dispatchAppEvent(APP_EVENTS.diagnosticsChanged, { visible });
    },
    [set],
  );
  const dismissPassage = useCallback(() => set({ passage: null }), [set]);
  const setReadAloudOn = useCallback(
    (on: boolean) => {
      set({ readAloudOn: on });
      setSetting(SETTINGS_KEYS.ttsDefaultEnabled, on);
      if (!on) readAloudRef.current?.cancelAll();
    },
    [set],
  );
  const markServiceAudioUsed = useCallback(() => set({ serviceAudioUsed: true }), [set]);
  const toggleReadAloud = useCallback(() => {
    const on = !ref.current.readAloudOn;
    setReadAloudOn(on);
    toast.success(on ? 'Read aloud on' : 'Read aloud off');
  }, [setReadAloudOn]);
  /** Reads the Program verse with the browser voice, also while read-aloud is off. */
  const readProgramVerse = useCallback(() => {
    const program = ref.current.programVerse;
    if (program) readAloudRef.current?.speakVerses([program]);
  }, []);
  const stopAudio = useCallback(() => readAloudRef.current?.cancelAll(), []);

  // ---- sermon save -----------------------------------------------------------------------
  const snapshot: AutoSaveSnapshot = useMemo(
    () =>
      buildAutoSaveSnapshot({
        sessionId: state.sessionId,
        sermonGeneration: state.sermonGeneration,
        transcript: state.transcript,
        history: state.history,
        transcriptSegments: state.transcriptSegments,
        sessionStart: state.sessionStart,
        translation: state.translation,
        savedSignature: state.savedSignature,
      }),
    [state.sessionId, state.sermonGeneration, state.transcript, state.history, state.transcriptSegments, state.sessionStart, state.translation, state.savedSignature],
  );
  const snapshotRef = useRef(snapshot);
  snapshotRef.current = snapshot;

  if (saverRef.current === null) {
    saverRef.current = new SermonSaver({
      snapshot: () => snapshotRef.current,
      post: (snap, mode) => postSermon(snap.sermonId, snap.payload, mode),
      onSaved: (snap) => {
        if (snapshotRef.current.sermonId === snap.sermonId) set({ savedSignature: snap.signature });
      },
    });
  }
  const saver = saverRef.current;

  /** The save on the way out (leave guard, program closing); resolves once it is answered. */
  const saveSermonNow = useCallback(() => saver.flush(), [saver]);

  /** After the save dialog stored the sermon: keep going while live, else start the next sermon. */
  const onSermonSaved = useCallback(() => {
    saver.reset();
    if (ref.current.listening) set({ savedSignature: snapshotRef.current.signature });
    else void resetSession();
  }, [set, resetSession, saver]);

  useEffect(() => {
    const timer = setInterval(() => saver.tick(), SAVE_TICK_MS);
    const onHide = () => {
      const snap = snapshotRef.current;
      if (wantsSave(snap)) beaconSermon(snap.sermonId, snap.payload);
    };
    window.addEventListener('pagehide', onHide);
    const offClosing = onAppClosing(() => Promise.race([saver.flush(), new Promise((resolve) => setTimeout(resolve, CLOSING_SAVE_WAIT_MS))]).then(() => undefined));
    return () => {
      clearInterval(timer);
      window.removeEventListener('pagehide', onHide);
      offClosing();
    };
  }, [saver]);

  // ---- socket handlers (rebound every render, so they always see the newest state) ---------
  const onScripture = (verses: ScriptureVerse[], transcript: string, _timestamp: number, latency: number) => {
    const now = Date.now();
    let goLive: ScriptureVerse | null = null;
    let toastSpec: ReturnType<typeof routeDetection>['toast'] = null;
    let strong: ScriptureVerse[] = [];
    update((s) => {
      const r = routeDetection(
        { mode: s.broadcastMode, programVerse: s.programVerse, deck: s.deck, history: s.history, passageVerses: s.passageVerses, sessionStart: s.sessionStart },
        verses,
        latency,
        now,
      );
      goLive = r.goLive;
      toastSpec = r.toast;
      strong = r.strong;
      const text = typeof transcript === 'string' ? transcript : '';
      return {
        ...s,
        transcript: appendTranscript(s.transcript, text),
        lastSegment: text,
        partial: '',
        history: r.history,
        deck: r.deck,
        passageVerses: r.passageVerses,
        ...(r.goLive ? { programVerse: r.goLive, displayLive: true } : {}),
      };
    });
    const t = toastSpec as ReturnType<typeof routeDetection>['toast'];
    if (t) (t.kind === 'success' ? toast.success : toast.info)(t.text);
    const s = ref.current;
    if (goLive && s.readAloudOn && !s.serviceAudioUsed && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(strong);
  };

  const onVoiceCommandRef = useRef<((msg: VoiceCommandMessage) => void) | null>(null);

  const socket = useWebSocket({
    sessionId: state.sessionId,
    mode: 'host',
    asrBackend: state.engine,
    translation: state.translation,
    onScripture,
    onSuggestions: (candidates, _trigger, transcript) =>
      update((s) => ({
        ...s,
        ...(typeof transcript === 'string' && transcript !== ''
          ? { transcript: appendTranscript(s.transcript, transcript), lastSegment: transcript, partial: '' }
          : {}),
        deck: routeSuggestions(s.deck, candidates),
      })),
    onDiag: (diag: RoutingDiagnostics) => set({ lastDiagnostics: diag }),
    onTranscript: (text, timestamp) =>
      update((s) => ({
        ...s,
        transcript: appendTranscript(s.transcript, text),
        lastSegment: text ?? '',
        partial: '',
        transcriptSegments: [...s.transcriptSegments, { text: text ?? '', elapsed_s: timestamp, intensity: segmentIntensity(s.levelSamples, timestamp) }],
      })),
    onTranscriptPartial: (text) => set({ partial: text ?? '' }),
    onStatus: (status, message) => {
      if (status === 'ready') {
        toast.success(message || 'Connection established');
        const session = ref.current.sessionId;
        if (!session) return;
        const cues = loadCustomCues();
        if (cues.synonyms.length > 0 || cues.passages.length > 0) void postCustomCues(session, cues);
        const commands = loadVoiceCommands().commands;
        if (commands.length > 0) void postVoiceCommands(session, commands);
        void postBroadcastMode(session, ref.current.broadcastMode);
      } else if (status === 'asr_stopped') {
        toast.warning(message || 'Transcription stopped. Resume to keep listening.', {
          id: 'asr-stopped',
          duration: Infinity,
          action: {
            label: 'Resume listening',
            onClick: () => {
              toast.dismiss('asr-stopped');
              restartListening();
            },
          },
        });
      }
    },
    onError: (message, code) => {
      if (code === 'TRANSPORT_INTERRUPTED') toast.warning(message, { duration: 4000 });
      else reportBugToast(message);
    },
    onTTSAudio: (b64, rate) => readAloudRef.current?.onTtsAudio?.(b64, rate),
    onDisplayVerseAdvance: (index) => {
      const list = ref.current.passageVerses;
      if (Number.isInteger(index) && index >= 0 && index < list.length) set({ programVerse: list[index] });
    },
    onTranslationChange: (msg: TranslationChangeMessage) => {
      setSetting(SETTINGS_KEYS.translation, msg.code);
      const updated = Array.isArray(msg.updated_verses) && msg.updated_verses.length > 0 ? msg.updated_verses : null;
      set({ translation: msg.code, ...(updated ? { programVerse: updated[0], passageVerses: updated } : {}) });
      toast.info(`Translation changed to ${msg.name ?? msg.code}`);
      if (ref.current.staged) refetchInTranslation(msg.code, { program: false });
    },
    onVoiceCommand: (msg) => onVoiceCommandRef.current?.(msg),
    onChannelVersePart: (channelId, index, count, text) => outputs.applyChannelPart(channelId, index, count, text),
  });
  socketRef.current = socket;

  // ---- timers and followers --------------------------------------------------------------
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
    if (socket.status !== 'error' || !ref.current.listening) return;
    captureRef.current.stop();
    // As after a stop: the save dialog works from the segments heard so far.
    update((s) => ({ ...s, listening: false, savedSegments: [...s.transcriptSegments] }));
    if (typeof navigator === 'undefined' || navigator.onLine !== false) reportBugToast('Streaming stopped after multiple reconnect attempts failed.');
  }, [socket.status, update]);

  // The deck's sweep.
  useEffect(() => {
    const timer = setInterval(() => {
      expiredDeckIds(ref.current.deck, ref.current.removingIds).forEach((id) => removeDeckItem(id));
    }, DECK_SWEEP_MS);
    return () => clearInterval(timer);
  }, [state.removingIds, removeDeckItem]);

  // Engines, service voices and Bible metadata at page start, each retried quietly.
  useEffect(() => {
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = (task: () => Promise<unknown>, n: number, onGiveUp?: () => void) => {
      task().catch(() => {
        if (!alive) return;
        if (n >= MAX_RETRIES) onGiveUp?.();
        else timer = setTimeout(() => attempt(task, n + 1, onGiveUp), RETRY_MS);
      });
    };
    attempt(() => loadEngines(), 0);
    void fetchTtsAvailable().then((available) => alive && set({ serviceVoicesAvailable: available }));
    attempt(
      async () => {
        const meta = await loadBibleMetadata();
        if (!alive) return;
        metaRef.current = meta;
        set({ metadataReady: true });
      },
      0,
      () => reportBugToast('Could not load Bible metadata — verse navigation is unavailable. Check the backend connection.'),
    );
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [loadEngines, set]);

  // Program theme follows the theme store.
  useEffect(() => subscribeToActivePreset((preset) => set({ programTheme: preset ?? getActivePreset() })), [set]);

  // Settings and events from elsewhere in the page.
  useEffect(() => {
    const offs = [
      onAppEvent(APP_EVENTS.audioDeviceChanged, (d) => d && captureRef.current.setDeviceId(d.deviceId ?? null)),
      onAppEvent(APP_EVENTS.audioRawChanged, (d) => d && captureRef.current.setRawAudio(!!d.raw)),
      onAppEvent(APP_EVENTS.asrBackendChanged, (d) => {
        if (!d?.backendId) return;
        const info = ref.current.engines.find((e) => e.id === d.backendId);
        if (info?.requires_key && !info.ready) {
          toast.info(`${info.label ?? info.id} is unavailable. Choose another ASR backend.`);
          return;
        }
        set({ engine: d.backendId });
        setSetting(SETTINGS_KEYS.asrBackend, d.backendId);
      }),
      onAppEvent(APP_EVENTS.sessionReset, () => {
        const s = ref.current;
        if (s.transcript.trim() !== '' || s.history.length > 0) fullReset();
      }),
      onAppEvent(APP_EVENTS.ttsEnabledChanged, (d) => d && setReadAloudOn(!!d.enabled)),
      onAppEvent(APP_EVENTS.diagnosticsChanged, (d) => d && set({ diagnosticsVisible: !!d.visible })),
    ];
    return () => offs.forEach((off) => off());
  }, [set, fullReset, setReadAloudOn]);

  // Device names stay hidden until microphone access is granted: ask once at page start.
  const askedAccess = useRef(false);
  useEffect(() => {
    if (askedAccess.current || ref.current.listening || capture.devices.length === 0) return;
    askedAccess.current = true;
    if (capture.devices.every((d) => !d.deviceId)) void capture.requestDeviceAccess();
  }, [capture.devices, capture]);

  // Picking another input sets raw capture to suit it: on for virtual or loopback inputs, off for
  // microphones. Only a change of input does this (applied once not listening), never a reload or a
  // later change of raw mode, so the operator's Noise reduction choice stands.
  const selectedId = capture.selectedDeviceId;
  const selectedLabel = capture.devices.find((d) => d.deviceId === selectedId)?.label ?? null;
  const rawRuleAppliedFor = useRef(selectedId);
  useEffect(() => {
    if (state.listening || selectedId === rawRuleAppliedFor.current) return;
    if (selectedId !== null && selectedLabel === null) return; // not listed yet: wait for its name
    rawRuleAppliedFor.current = selectedId;
    const raw = isLikelyVirtualDevice(selectedLabel);
    if (raw === captureRef.current.rawAudio) return;
    captureRef.current.setRawAudio(raw);
    dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw });
  }, [state.listening, selectedId, selectedLabel]);

  // Shared holders: session id, live record, bug-report context, broadcast state.
  const { setSessionId: setOutputsSession, publishBroadcast } = outputs;
  const { setSessionId: setDialogsSession } = dialogs;
  useEffect(() => {
    setOutputsSession(state.sessionId);
    setDialogsSession(state.sessionId);
  }, [state.sessionId, setOutputsSession, setDialogsSession]);

  const { setLive } = transport;
  const currentRef = state.programVerse?.reference ?? null;
  useEffect(() => {
    if (!state.listening) {
      setLive(null);
      return;
    }
    setLive({ active: true, startedAt: state.sessionStart, currentRef, onStop: stopListening });
  }, [state.listening, state.sessionStart, currentRef, stopListening, setLive]);
  useEffect(() => () => setLive(null), [setLive]);

  useEffect(
    () =>
      setBugReportContextProvider(() => {
        const s = ref.current;
        return {
          transcript: s.transcript,
          lastSegment: s.lastSegment,
          currentPartial: s.partial,
          ...(s.engine ? { asrBackend: s.engine } : {}),
          recentVerses: s.history.map((e) => e.verse.reference),
          ...(s.lastDiagnostics ? { routingDiagnostics: s.lastDiagnostics } : {}),
        };
      }),
    [],
  );

  useEffect(() => {
    publishBroadcast({
      programVerse: state.programVerse,
      displayLive: state.displayLive,
      banner: state.banner,
      translationCode: state.translation.toUpperCase(),
      highlight: state.highlight,
      onToggleDisplayLive,
    });
  }, [state.programVerse, state.displayLive, state.banner, state.translation, state.highlight, onToggleDisplayLive, publishBroadcast]);

  // Leaving the page stops listening.
  useEffect(
    () => () => {
      if (ref.current.listening) {
        captureRef.current.stop();
        socketRef.current.disconnect();
      }
    },
    [],
  );

  const navigation: NavigationAvailability = useMemo(
    () => navigationAvailability(metaRef.current, state.programVerse, state.metadataReady),
    [state.programVerse, state.metadataReady],
  );

  return {
    state,
    /** The newest state, for event handlers outside React's render. */
    stateRef: ref,
    socket,
    capture,
    playing,
    navigation,
    snapshot,
    metadata: metaRef.current,
    registerReadAloud,
    onVoiceCommandRef,
    // listening
    requestStart,
    startListening,
    stopListening,
    restartListening,
    resetSession,
    fullReset,
    onInstallClosed,
    // Program / Preview / display
    stageVerse,
    takePreview,
    discardPreview,
    broadcastReference,
    presentVerse,
    rebroadcastEntry,
    navigateVerse,
    navigateChapter,
    setDisplayLive,
    clearDisplay,
    setEmphasis,
    clearEmphasis,
    fireBanner,
    clearBanner,
    setBannerForm,
    setBroadcastMode,
    // On Deck and history
    queueVerse,
    presentDeckItem,
    togglePin,
    dismissDeckItem,
    reorderDeck,
    clearUnpinned,
    clearHistory,
    exportHistory,
    // the rest
    setTranslation,
    setDiagnosticsVisible,
    dismissPassage,
    setReadAloudOn,
    toggleReadAloud,
    readProgramVerse,
    stopAudio,
    markServiceAudioUsed,
    saveSermonNow,
    onSermonSaved,
  };
}

export type ConsoleController = ReturnType<typeof useConsoleController>;
