// The live console's controller: the whole state of one live session and every operation on it,
// composed from its parts in controller/ (listening and the session, detection routing and the
// deck, Program/Preview and display control, the banner, the auto-save). The console page creates
// it once; everything else reads it through `useConsole()`.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { toast } from 'sonner';
import { postBroadcastMode, postCustomCues, postVoiceCommands, loadCustomCues, loadVoiceCommands } from '@/lib/api';
import { isLikelyVirtualDevice, useAudioCapture } from '@/lib/audio';
import { setBugReportContextProvider, reportBugToast } from '@/lib/bugReport';
import {
  APP_EVENTS,
  AUDIO_CHUNK_INTERVAL_MS,
  DEEPGRAM_CHUNK_INTERVAL_MS,
  SETTINGS_KEYS,
  dispatchAppEvent,
  onAppEvent,
  setRawSetting,
  setSetting,
} from '@/lib/config';
import { useOutputs } from '@/lib/outputs';
import type { RoutingDiagnostics } from '@/lib/scripture';
import { useWebSocket, type TranslationChangeMessage, type VoiceCommandMessage } from '@/lib/socket';
import { getActivePreset, subscribeToActivePreset } from '@/lib/theme/store';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { useTransport } from '@/providers/TransportProvider';
import { fetchTtsAvailable } from './api';
import { loadBibleMetadata } from './bibleMetadata';
import { useAutoSave } from './controller/autosave';
import { useBanner } from './controller/banner';
import { useConsoleCore, type ReadAloudPort } from './controller/core';
import { useDeck } from './controller/deck';
import { useListening, useListeningFollowers } from './controller/listening';
import { useProgram } from './controller/program';
import { navigationAvailability, type NavigationAvailability } from './program';
import { appendTranscript, segmentIntensity } from './routing';

export type { ReadAloudPort } from './controller/core';
export { LEVEL_SAMPLE_LIMIT } from './controller/listening';

const RETRY_MS = 1000;
const MAX_RETRIES = 10;

export function useConsoleController() {
  const { state, core } = useConsoleCore();
  const { ref, metaRef, readAloudRef, socketRef, captureRef, update, set } = core;
  const registerReadAloud = useCallback(
    (port: ReadAloudPort | null) => {
      readAloudRef.current = port;
    },
    [readAloudRef],
  );

  const outputs = useOutputs();
  const dialogs = useAppDialogs();
  const transport = useTransport();

  // ---- capture ---------------------------------------------------------------------------
  const streaming = state.engine === 'deepgram_streaming';
  const capture = useAudioCapture({
    onChunk: (chunk) => socketRef.current.sendAudio(chunk),
    chunkIntervalMs: streaming ? DEEPGRAM_CHUNK_INTERVAL_MS : AUDIO_CHUNK_INTERVAL_MS,
    hasBrowserVad: !streaming,
    gainNodeFactory: (ctx) => readAloudRef.current?.gainNodeFactory?.(ctx) ?? ctx.createGain(),
  });
  captureRef.current = capture;
  const playing = capture.isPaused;

  // ---- the parts -------------------------------------------------------------------------
  const { snapshot, snapshotRef, saver, saveSermonNow } = useAutoSave(core, state);
  const listening = useListening(core, saver);
  const { startListening, stopListening, requestStart, restartListening, onInstallClosed, resetSession, loadEngines } = listening;
  const banner = useBanner(core);
  const { cancelBannerTimer, setBannerForm, clearBanner, fireBanner } = banner;
  const program = useProgram(core);
  const { onToggleDisplayLive, refetchInTranslation, stageVerse, takePreview, discardPreview, broadcastReference, presentVerse, rebroadcastEntry } = program;
  const { navigateVerse, navigateChapter, setDisplayLive, clearDisplay, setEmphasis, clearEmphasis, setBroadcastMode, setTranslation } = program;
  const deck = useDeck(core, program.presentVerse, state.removingIds);
  const { onScripture, onSuggestions, queueVerse, presentDeckItem, togglePin, dismissDeckItem, reorderDeck, clearUnpinned, clearHistory, exportHistory } = deck;

  const fullReset = useCallback(() => {
    void resetSession();
    set({ programVerse: null, previewVerse: null, staged: false });
    cancelBannerTimer();
  }, [resetSession, set, cancelBannerTimer]);

  /** After the save dialog stored the sermon: keep going while live, else start the next sermon. */
  const onSermonSaved = useCallback(() => {
    saver.reset();
    if (ref.current.listening) set({ savedSignature: snapshotRef.current.signature });
    else void resetSession();
  }, [ref, set, resetSession, saver, snapshotRef]);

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

  // ---- the session socket (handlers rebound every render, so they always see the newest state) ---
  const onVoiceCommandRef = useRef<((msg: VoiceCommandMessage) => void) | null>(null);

  const socket = useWebSocket({
    sessionId: state.sessionId,
    mode: 'host',
    asrBackend: state.engine,
    translation: state.translation,
    onScripture,
    onSuggestions,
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

  useListeningFollowers(core, state, socket.status, stopListening);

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
