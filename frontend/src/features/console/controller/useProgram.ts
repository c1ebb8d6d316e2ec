// Program, Preview and display control: staging and taking, presenting, stepping, the display
// switch and clearing, the emphasis, the broadcast mode, and the translation of the verses shown.
// These roads change only the console's state and tell the room's sender why (room/sender.ts): the
// sender alone sends the service what the room must show. A press means what the console showed
// when it was made: a Take takes the verse that showed as staged, a step steps from the Program
// verse that showed; slow answers change when things show, never what a press means.
import { useCallback, useRef } from 'react';
import { toast } from '@/lib/toast';
import { postBroadcastMode, type BroadcastMode } from '@/lib/api';
import { reportBugToast } from '@/lib/bugReport';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange } from '@/lib/theme/types';
import { fetchVerse } from '../api';
import { appendHistorySkippingConsecutiveDupes } from '../rules/history';
import { buildCursorDiagnostics, stepChapter, stepVerse, targetReference } from '../rules/program';
import type { AskRoad } from '../room/sender';
import type { ConsoleState, HistoryEntry } from '../types';
import { operatorEntries, type ConsoleCore } from './useConsoleState';

/**
 * Display live once a verse asked for is on air: yes, unless the output switch was pressed after it
 * was asked for; the operator's last press wins over a later answer.
 */
const liveAfterAnswer = (switchPresses: number, seenAtPress: number, s: ConsoleState) => (switchPresses === seenAtPress ? true : s.displayLive);

export function useProgram(core: ConsoleCore) {
  const { ref, metaRef, readAloudRef, socketRef, update, set, lanes, room, presentAgainRef } = core;

  // Presses of the output switch so far (see liveAfterAnswer).
  const switchPresses = useRef(0);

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
  /**
   * A verse asked for before the service changed the translation and answered after: the Program is
   * fetched in the new one, so the console draws the text the room was told.
   */
  const inTranslationSince = useCallback(
    (movesAtAsk: number) => {
      if (core.translationMoves.current !== movesAtAsk) refetchInTranslation(ref.current.translation, { program: true });
    },
    [ref, core, refetchInTranslation],
  );

  // ---- Program and Preview ---------------------------------------------------------------
  // Each staging is counted. A Take waiting for its answer holds a claim on its staging, so that a
  // Take pressed right after it (a double press) is not sent again. Any other screen press ends the
  // claim: a Take pressed after it is a press of its own and goes on air in its turn.
  const stagings = useRef(0);
  const takeWaiting = useRef<{ staging: number } | null>(null);
  const endTakeClaim = () => (takeWaiting.current = null);
  const stageVerse = useCallback(
    (verse: ScriptureVerse) => {
      stagings.current += 1;
      set({ previewVerse: verse, staged: true });
      toast.info(`Staged: ${verse.reference} — Space to take`);
    },
    [set],
  );

  const discardPreview = useCallback(() => set({ staged: false }), [set]);

  /**
   * What a verse asked for on air does to the switch, whether or not it still decides the Program:
   * it goes live, unless the switch (or Escape) was pressed after it. A verse a later road took the
   * place of (dropped, or answered after that road) still counts: the press was made.
   */
  const liveAfter = useCallback(
    (switchSeen: number) => update((s) => ({ ...s, displayLive: liveAfterAnswer(switchPresses.current, switchSeen, s) })),
    [update],
  );

  /**
   * Asks for a reference on air (a Take, or the Program verse presented again); true once it is on
   * air. `taken` hears whether the service refused it (a dropped ask counts as taken: a later press
   * took its place).
   */
  const askOnAir = useCallback(
    (reference: string, road: Extract<AskRoad, 'take' | 'broadcast'>, taken?: (refused: boolean) => void): Promise<boolean> => {
      const trimmed = (reference ?? '').trim();
      const session = ref.current.sessionId;
      if (!trimmed || !session) return Promise.resolve(false);
      const switchSeen = switchPresses.current;
      const movesAtAsk = core.translationMoves.current;
      let onAir = false;
      return room
        .ask({
          road,
          reference: trimmed,
          override: false,
          dropped: () => {
            taken?.(false);
            liveAfter(switchSeen);
          },
          answered: (result, current) => {
            const refused = !result.ok || result.verses.length === 0;
            taken?.(refused);
            if (!current) {
              if (!refused) liveAfter(switchSeen);
              return;
            }
            if (!result.ok || result.verses.length === 0) {
              const error = !result.ok ? (result.detail ?? 'Failed to broadcast override') : 'Broadcast failed';
              reportBugToast(error || 'Broadcast failed');
              return;
            }
            const [first] = result.verses;
            update((s) => ({
              ...s,
              programVerse: first,
              displayLive: liveAfterAnswer(switchPresses.current, switchSeen, s),
              lastDiagnostics: buildCursorDiagnostics(first, 'manual override'),
              history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
            }));
            inTranslationSince(movesAtAsk);
            toast.success(`Broadcasting override: ${first.reference}`);
            const s = ref.current;
            if (s.readAloudOn && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(result.verses);
            onAir = true;
          },
        })
        .then(() => onAir);
    },
    [ref, room, update, readAloudRef, liveAfter, inTranslationSince],
  );
  const broadcastReference = useCallback(
    (reference: string) => {
      endTakeClaim();
      return askOnAir(reference, 'broadcast');
    },
    [askOnAir],
  );
  presentAgainRef.current = (reference) => void broadcastReference(reference);

  /**
   * Takes what is staged at the press, however long the requests before it take. Pressed right after
   * a Take of the same staging that still waits, Take does nothing: the same verse twice needs one override.
   */
  const takePreview = useCallback(async () => {
    const s = ref.current;
    if (!s.staged || !s.previewVerse) return;
    const staging = stagings.current;
    if (takeWaiting.current?.staging === staging) return;
    const claim = { staging };
    takeWaiting.current = claim;
    const verse = s.previewVerse;
    // The staging ends (a verse staged after the press stays staged) and the verse leaves the deck.
    const taken = (refused: boolean) => {
      if (refused) return;
      update((st) => ({
        ...st,
        staged: st.staged && stagings.current !== staging,
        deck: st.deck.filter((i) => i.pinned || i.canonical !== verse.canonical),
      }));
    };
    try {
      await askOnAir(verse.reference, 'take', taken);
    } finally {
      // Only its own claim: a later press may have ended this one and a later Take made another.
      if (takeWaiting.current === claim) takeWaiting.current = null;
    }
  }, [ref, askOnAir, update]);

  const presentVerse = useCallback(
    (verse: ScriptureVerse): Promise<boolean> => {
      endTakeClaim();
      if (!ref.current.sessionId) {
        reportBugToast('Failed to broadcast suggestion');
        return Promise.resolve(false);
      }
      const switchSeen = switchPresses.current;
      const movesAtAsk = core.translationMoves.current;
      let onAir = false;
      return room
        .ask({
          road: 'present',
          reference: verse.reference,
          override: true,
          dropped: () => liveAfter(switchSeen),
          answered: (result, current) => {
            if (!current) {
              if (result.ok && result.verses.length > 0) liveAfter(switchSeen);
              return;
            }
            if (!result.ok) {
              reportBugToast('Failed to broadcast suggestion');
              return;
            }
            if (result.verses.length > 0) {
              update((s) => ({
                ...s,
                programVerse: result.verses[0],
                displayLive: liveAfterAnswer(switchPresses.current, switchSeen, s),
                history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
              }));
              inTranslationSince(movesAtAsk);
            }
            toast.success(`Broadcasting: ${verse.reference}`);
            onAir = true;
          },
        })
        .then(() => onAir);
    },
    [ref, room, update, liveAfter, inTranslationSince],
  );

  const rebroadcastEntry = useCallback(
    (entry: HistoryEntry): Promise<void> => {
      endTakeClaim();
      if (!ref.current.sessionId) {
        reportBugToast('Failed to re-broadcast');
        return Promise.resolve();
      }
      const movesAtAsk = core.translationMoves.current;
      return room.ask({
        road: 'rebroadcast',
        reference: entry.verse.reference,
        override: true,
        answered: (result, current) => {
          if (!current) return;
          if (!result.ok) {
            reportBugToast('Failed to re-broadcast');
            return;
          }
          if (result.verses.length > 0) {
            set({ programVerse: result.verses[0] });
            inTranslationSince(movesAtAsk);
          }
          toast.success(`Re-broadcasting: ${entry.verse.reference}`);
        },
      });
    },
    [ref, room, set, inTranslationSince],
  );

  const navigate = useCallback(
    (kind: 'verse' | 'chapter', dir: 1 | -1): Promise<void> => {
      // From the verse on air at the press: while a step is answered, a step pressed again asks for
      // the same verse and is the same press (a held key sends one request at a time).
      const { programVerse: program, sessionId: session } = ref.current;
      if (!program) return Promise.resolve();
      readAloudRef.current?.cancelAll();
      if (!session) return Promise.resolve();
      const meta = metaRef.current;
      const target = kind === 'verse' ? stepVerse(meta, program, dir) : stepChapter(meta, program.book, program.chapter, dir);
      if (!target) return Promise.resolve();
      endTakeClaim();
      const reference = targetReference(target);
      const movesAtAsk = core.translationMoves.current;
      return room.ask({
        road: 'step',
        reference,
        override: true,
        key: `step ${reference}`,
        answered: (result, current) => {
          if (!current) return;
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
            inTranslationSince(movesAtAsk);
          }
        },
      });
    },
    [ref, metaRef, readAloudRef, room, set, inTranslationSince],
  );
  const navigateVerse = useCallback((dir: 1 | -1) => navigate('verse', dir), [navigate]);
  const navigateChapter = useCallback((dir: 1 | -1) => navigate('chapter', dir), [navigate]);

  /** The switch shows its new position at the press, and keeps it: no answer to a request made before a later press sets it back. */
  const setDisplayLive = useCallback(
    (on: boolean) => {
      endTakeClaim();
      switchPresses.current += 1;
      set({ displayLive: on });
      room.note({ road: 'switch' });
      return room.idle();
    },
    [room, set],
  );
  const setDisplayLiveRef = useRef(setDisplayLive);
  setDisplayLiveRef.current = setDisplayLive;
  const onToggleDisplayLive = useCallback(() => void setDisplayLiveRef.current(!ref.current.displayLive), [ref]);

  /** Blanks both monitors and the room at the press; a verse asked for before it no longer goes on air. */
  const clearDisplay = useCallback(() => {
    // Blanking, like the switch: a verse asked for before it does not put the output live again.
    switchPresses.current += 1;
    set({ programVerse: null, displayLive: false });
    if (!ref.current.sessionId) {
      reportBugToast('Failed to clear display');
      return Promise.resolve();
    }
    endTakeClaim();
    room.note({ road: 'clear' });
    return room.idle();
  }, [ref, room, set]);

  const setEmphasis = useCallback(
    (ranges: HighlightRange[]) => {
      set({ highlight: ranges.length > 0 ? ranges : null });
      room.note({ road: 'emphasis' });
    },
    [room, set],
  );
  const clearEmphasis = useCallback(() => {
    set({ highlight: null });
    room.note({ road: 'emphasis' });
  }, [room, set]);

  const setBroadcastMode = useCallback(
    (mode: BroadcastMode) => {
      set({ broadcastMode: mode });
      setSetting(SETTINGS_KEYS.broadcastMode, mode);
      const session = ref.current.sessionId;
      if (session) void lanes.run('mode', () => postBroadcastMode(session, mode));
    },
    [ref, lanes, set],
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

  return {
    stageVerse,
    discardPreview,
    broadcastReference,
    takePreview,
    presentVerse,
    rebroadcastEntry,
    navigateVerse,
    navigateChapter,
    setDisplayLive,
    onToggleDisplayLive,
    clearDisplay,
    setEmphasis,
    clearEmphasis,
    setBroadcastMode,
    refetchInTranslation,
    setTranslation,
  };
}
