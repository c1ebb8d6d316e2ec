// What the console does with each message of its stream socket. The service's vocabulary has checked
// every message where it entered (lib/service/messages.ts): the handlers here take its typed values
// as they come. Handlers are rebound on every render, so they always see the newest state.
import { useRef } from 'react';
import { toast } from '@/lib/toast';
import { loadCustomCues, loadVoiceCommands, postBroadcastMode, postCustomCues, postVoiceCommands } from '@/lib/api';
import { reportBugToast } from '@/lib/bugReport';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import type { VoiceCommandMessage } from '@/lib/service';
import type { SocketHandlers } from '@/lib/socket';
import { showDetectionToast } from './detectionToast';
import { appendTranscript, routeDetection, routeSuggestions, segmentIntensity } from '../rules/routing';
import type { ConsoleCore } from './useConsoleState';

export interface SocketMessageDeps {
  restartListening: () => void;
  /** Fetches the staged Preview verse (and with `program`, the Program verse) in a translation. */
  refetchInTranslation: (code: string, which: { program: boolean }) => void;
  applyChannelPart: (channelId: string, index: number | null, count: number, text: string) => void;
}

/** The handlers for the console's stream socket, and where the voice commands are dispatched from. */
export function useSocketMessages(core: ConsoleCore, deps: SocketMessageDeps) {
  const { ref, readAloudRef, update, set, room } = core;
  const onVoiceCommandRef = useRef<((msg: VoiceCommandMessage) => void) | null>(null);

  const onScripture = (verses: ScriptureVerse[], transcript: string, _timestamp: number, latency: number) => {
    const now = Date.now();
    // A blank the operator pressed that has not reached the service yet stands: a verse detected
    // before it landed does not light the room again.
    const blanking = room.blankPending();
    let result: ReturnType<typeof routeDetection> | null = null;
    update((s) => {
      const r = routeDetection(
        { mode: s.broadcastMode, programVerse: s.programVerse, deck: s.deck, history: s.history, passageVerses: s.passageVerses, sessionStart: s.sessionStart },
        verses,
        latency,
        now,
      );
      result = r;
      return {
        ...s,
        transcript: appendTranscript(s.transcript, transcript),
        lastSegment: transcript,
        partial: '',
        history: r.history,
        deck: r.deck,
        passageVerses: r.passageVerses,
        ...(r.goLive && !blanking ? { programVerse: r.goLive, displayLive: true } : {}),
      };
    });
    const r = result as ReturnType<typeof routeDetection> | null;
    if (!r) return;
    // In auto mode the service put the verse on air itself; the sender brings the output live.
    if (r.goLive) room.note({ road: 'autoLive', shows: r.goLive });
    if (r.goLive && blanking) return;
    if (r.toast) showDetectionToast(r.toast.kind, r.toast.text);
    const s = ref.current;
    if (r.goLive && s.readAloudOn && !s.serviceAudioUsed && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(r.strong);
  };

  /**
   * The live verses in a new translation: the passage, and the Program when the first is the same
   * verse. Another verse means the change crossed a press, which stands: the Program is fetched in
   * the new translation instead (true). With no Program (blanked by Escape) nothing comes back on air.
   */
  const translate = (updated: ScriptureVerse[] | null, code?: string): boolean => {
    const program = ref.current.programVerse;
    if (!updated) return false;
    const same = program?.canonical === updated[0].canonical;
    set({ passageVerses: updated, ...(same ? { programVerse: updated[0] } : {}) });
    return !!program && !same && code !== undefined;
  };

  const handlers: SocketHandlers = {
    onScripture,
    onSuggestions: (candidates, _trigger, transcript) =>
      update((s) => ({
        ...s,
        ...(transcript !== '' ? { transcript: appendTranscript(s.transcript, transcript), lastSegment: transcript, partial: '' } : {}),
        deck: routeSuggestions(s.deck, candidates),
      })),
    onDiag: (diag) => set({ lastDiagnostics: diag }),
    onTranscript: (text, timestamp) =>
      update((s) => ({
        ...s,
        transcript: appendTranscript(s.transcript, text),
        lastSegment: text,
        partial: '',
        transcriptSegments: [...s.transcriptSegments, { text, elapsed_s: timestamp, intensity: segmentIntensity(s.levelSamples, timestamp) }],
      })),
    onTranscriptPartial: (text) => set({ partial: text }),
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
              deps.restartListening();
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
      if (index >= list.length) return;
      // An advance made before a blank pressed reached the service does not bring a verse back.
      if (!room.blankPending()) set({ programVerse: list[index] });
      room.note({ road: 'advance', shows: list[index] });
    },
    onTranslationChange: (msg) => {
      core.translationMoves.current += 1;
      const updated = msg.updated_verses && msg.updated_verses.length > 0 ? msg.updated_verses : null;
      if (updated) room.note({ road: 'translation', shows: updated[0] });
      // Without a code the verses change and the translation stays as it was.
      if (msg.code === undefined) {
        translate(updated);
        return;
      }
      setSetting(SETTINGS_KEYS.translation, msg.code);
      set({ translation: msg.code });
      const program = translate(updated, msg.code);
      toast.info(`Translation changed to ${msg.name ?? msg.code}`);
      if (program || ref.current.staged) deps.refetchInTranslation(msg.code, { program });
    },
    onVoiceCommand: (msg) => onVoiceCommandRef.current?.(msg),
    onChannelVersePart: deps.applyChannelPart,
  };

  return { handlers, onVoiceCommandRef };
}
