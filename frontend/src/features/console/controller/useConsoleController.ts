// The live console's controller: the whole state of one live session and every operation on it,
// composed from the hooks beside it (listening and the session, Program/Preview and display
// control, the deck and history, the banner, the auto-save, read-aloud, the socket's messages,
// the page's events and devices, the shared holders). The console page creates it once;
// everything else reads it through `useConsole()`.
import { useCallback, useEffect, useMemo } from 'react';
import { useAudioCapture } from '@/lib/audio';
import { AUDIO_CHUNK_INTERVAL_MS, DEEPGRAM_CHUNK_INTERVAL_MS, SETTINGS_KEYS, APP_EVENTS, dispatchAppEvent, setRawSetting } from '@/lib/config';
import { useOutputs } from '@/lib/outputs';
import { useWebSocket } from '@/lib/socket';
import { getActivePreset, subscribeToActivePreset } from '@/lib/theme/store';
import { navigationAvailability, type NavigationAvailability } from '../rules/program';
import { useAutoSave } from './useAutoSave';
import { useBanner } from './useBanner';
import { useConsoleState } from './useConsoleState';
import { useDeck } from './useDeck';
import { useListening, useListeningFollowers } from './useListening';
import { usePageEvents } from './usePageEvents';
import { useProgram } from './useProgram';
import { useReadAloudControl } from './useReadAloudControl';
import { useSharedHolders } from './useSharedHolders';
import { useSocketMessages } from './useSocketMessages';
import { useStartupLoads } from './useStartupLoads';

export type { ReadAloudPort } from './useConsoleState';
export { LEVEL_SAMPLE_LIMIT } from './useListening';

export function useConsoleController() {
  const { state, core } = useConsoleState();
  const { ref, metaRef, readAloudRef, socketRef, captureRef, set } = core;
  const outputs = useOutputs();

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
  const { snapshot, snapshotRef, saver, saveSermonNow, sendSaveByHand } = useAutoSave(core, state);
  const listening = useListening(core, saver);
  const { startListening, stopListening, requestStart, restartListening, onInstallClosed, resetSession, loadEngines } = listening;
  const banner = useBanner(core);
  const { cancelBannerTimer, setBannerForm, clearBanner, fireBanner } = banner;
  const program = useProgram(core);
  const { onToggleDisplayLive, refetchInTranslation, stageVerse, takePreview, discardPreview, broadcastReference, presentVerse, rebroadcastEntry } = program;
  const { navigateVerse, navigateChapter, setDisplayLive, clearDisplay, setEmphasis, clearEmphasis, setBroadcastMode, setTranslation } = program;
  const deck = useDeck(core, program.presentVerse, state.removingIds);
  const { queueVerse, presentDeckItem, togglePin, dismissDeckItem, reorderDeck, clearUnpinned, clearHistory, exportHistory } = deck;
  const readAloud = useReadAloudControl(core);
  const { registerReadAloud, setReadAloudOn, markServiceAudioUsed, toggleReadAloud, readProgramVerse, stopAudio } = readAloud;

  const fullReset = useCallback(() => {
    void resetSession();
    set({ programVerse: null, previewVerse: null, staged: false });
    core.room.note({ road: 'fullReset' });
    cancelBannerTimer();
  }, [core, resetSession, set, cancelBannerTimer]);

  /** After the save dialog stored the sermon: keep going while live, else start the next sermon. */
  const onSermonSaved = useCallback(() => {
    saver.reset();
    if (ref.current.listening) set({ savedSignature: snapshotRef.current.signature });
    else void resetSession();
  }, [ref, set, resetSession, saver, snapshotRef]);

  const setDiagnosticsVisible = useCallback(
    (visible: boolean) => {
      set({ diagnosticsVisible: visible });
      setRawSetting(SETTINGS_KEYS.diagnosticsVisible, visible ? '1' : '0');
      dispatchAppEvent(APP_EVENTS.diagnosticsChanged, { visible });
    },
    [set],
  );
  const dismissPassage = useCallback(() => set({ passage: null }), [set]);

  // ---- the session socket ----------------------------------------------------------------
  const { handlers, onVoiceCommandRef } = useSocketMessages(core, { restartListening, refetchInTranslation, applyChannelPart: outputs.applyChannelPart });
  const socket = useWebSocket({ sessionId: state.sessionId, mode: 'host', asrBackend: state.engine, translation: state.translation, ...handlers });
  socketRef.current = socket;

  useListeningFollowers(core, state, socket.status, stopListening);
  useStartupLoads(core, loadEngines);
  usePageEvents(core, state, { capture, fullReset, setReadAloudOn });
  useSharedHolders(core, state, outputs, { stopListening, onToggleDisplayLive });

  // Program theme follows the theme store.
  useEffect(() => subscribeToActivePreset((preset) => set({ programTheme: preset ?? getActivePreset() })), [set]);

  // Leaving the page stops listening.
  useEffect(
    () => () => {
      if (ref.current.listening) {
        captureRef.current.stop();
        socketRef.current.disconnect();
      }
    },
    [ref, captureRef, socketRef],
  );

  const navigation: NavigationAvailability = useMemo(
    () => navigationAvailability(metaRef.current, state.programVerse, state.metadataReady),
    [metaRef, state.programVerse, state.metadataReady],
  );

  return {
    state,
    /** The newest state, for event handlers outside React's render. */
    stateRef: ref,
    /** Calls a listener after every change of the state (panels select their part of it). */
    subscribeState: core.subscribe,
    /** Settles once the room's sender has nothing left to send now. */
    roomIdle: () => core.room.idle(),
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
    sendSaveByHand,
    onSermonSaved,
  };
}

export type ConsoleController = ReturnType<typeof useConsoleController>;
