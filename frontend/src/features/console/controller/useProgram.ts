// Program, Preview and display control: staging and taking, presenting, stepping, the display
// switch and clearing, the emphasis, the broadcast mode, and the translation of the verses shown.
// Every request that changes what the screens show runs in the "screen" lane; the clear takes it over.
// A press means what the console showed when it was made: a Take takes the verse that showed as
// staged, a step steps from the Program verse that showed; slow answers change when things show,
// never what a press means.
import { useCallback, useRef } from 'react';
import { toast } from '@/lib/toast';
import { postBroadcastMode, type BroadcastMode } from '@/lib/api';
import { reportBugToast } from '@/lib/bugReport';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange } from '@/lib/theme/types';
import { fetchControlKey, fetchVerse, postClear, postHighlight, postOutput, postOverride } from '../api';
import { appendHistorySkippingConsecutiveDupes } from '../rules/history';
import { buildCursorDiagnostics, stepChapter, stepVerse, targetReference } from '../rules/program';
import type { ConsoleState, HistoryEntry } from '../types';
import type { StillCurrent } from '../rules/requestOrder';
import { operatorEntries, type ConsoleCore } from './useConsoleState';

/**
 * Display live once a verse asked for is on air: yes, unless the output switch was pressed after it
 * was asked for; the operator's last press wins over a later answer.
 */
const liveAfterAnswer = (switchPresses: number, seenAtPress: number, s: ConsoleState) => (switchPresses === seenAtPress ? true : s.displayLive);

/**
 * A verse asked for on air: the switch presses counted at the press, whether the display showed
 * blanked then, and whether the service refused the verse (nothing went on air).
 */
interface Put {
  switchSeen: number;
  blanked: boolean;
  refused: boolean;
}

/** Tells the service the output switch's state with the session's control key; whether it took it. */
async function sendOutput(session: string | null, on: boolean): Promise<boolean> {
  const key = session ? await fetchControlKey(session) : null;
  return !!session && !!key && (await postOutput(session, on, key));
}

export function useProgram(core: ConsoleCore) {
  const { ref, metaRef, readAloudRef, socketRef, update, set, lanes } = core;

  // Presses of the output switch so far (see liveAfterAnswer).
  const switchPresses = useRef(0);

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

  /** A verse asked for on air (Take, Present): what the console showed at the press. */
  const putAtPress = (): Put => ({ switchSeen: switchPresses.current, blanked: !ref.current.displayLive, refused: false });

  /**
   * A verse asked for while the display showed blanked puts the service's output live too, once the
   * verse is on air: in its turn, unless the switch was pressed after it.
   */
  const outputOnAfter = useCallback(
    (put: Put, current: StillCurrent) =>
      put.blanked && !put.refused && current() && switchPresses.current === put.switchSeen ? sendOutput(ref.current.sessionId, true) : Promise.resolve(false),
    [ref],
  );
  /**
   * What a clear that passes the put sends after itself: the clear replaces the verse, not the
   * output state, nor what else the put ends (`then`); unless the service refused the verse.
   */
  const keptOfPut = (put: Put, then?: () => void) => async () => {
    if (put.refused) return;
    then?.();
    if (put.blanked) await sendOutput(ref.current.sessionId, true);
  };

  /** Puts a reference on air; runs inside a "screen" turn. */
  const broadcastReferenceNow = useCallback(
    async (reference: string, current: StillCurrent, put: Put): Promise<boolean> => {
      const ref_ = (reference ?? '').trim();
      const session = ref.current.sessionId;
      if (!ref_ || !session) return false;
      const result = await postOverride(session, ref_);
      put.refused = !result.ok || result.verses.length === 0;
      if (!current()) return false;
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
        displayLive: liveAfterAnswer(switchPresses.current, put.switchSeen, s),
        lastDiagnostics: buildCursorDiagnostics(first, 'manual override'),
        history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
      }));
      toast.success(`Broadcasting override: ${first.reference}`);
      const s = ref.current;
      if (s.readAloudOn && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(result.verses);
      await outputOnAfter(put, current);
      return true;
    },
    [ref, readAloudRef, update, outputOnAfter],
  );
  const broadcastReference = useCallback(
    async (reference: string) => {
      endTakeClaim();
      const put = putAtPress();
      return (await lanes.run('screen', (current) => broadcastReferenceNow(reference, current, put), keptOfPut(put))) ?? false;
    },
    [lanes, broadcastReferenceNow],
  );

  /**
   * Takes what is staged at the press, however long the requests before it take, and puts the
   * output live. Pressed right after a Take of the same staging that still waits, Take does nothing:
   * the same verse twice needs one override.
   */
  const takePreview = useCallback(async () => {
    const s = ref.current;
    if (!s.staged || !s.previewVerse) return;
    const staging = stagings.current;
    if (takeWaiting.current?.staging === staging) return;
    const claim = { staging };
    takeWaiting.current = claim;
    const verse = s.previewVerse;
    const put = putAtPress();
    // The staging ends (a verse staged after the press stays staged) and the verse leaves the deck.
    const taken = () =>
      update((st) => ({
        ...st,
        staged: st.staged && stagings.current !== staging,
        deck: st.deck.filter((i) => i.pinned || i.canonical !== verse.canonical),
      }));
    try {
      await lanes.run(
        'screen',
        async (current) => {
          if (await broadcastReferenceNow(verse.reference, current, put)) taken();
        },
        keptOfPut(put, taken),
      );
    } finally {
      // Only its own claim: a later press may have ended this one and a later Take made another.
      if (takeWaiting.current === claim) takeWaiting.current = null;
    }
  }, [ref, lanes, broadcastReferenceNow, update]);

  const presentVerse = useCallback(
    async (verse: ScriptureVerse): Promise<boolean> => {
      endTakeClaim();
      const put = putAtPress();
      return (await lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        const result = session ? await postOverride(session, verse.reference, true) : null;
        put.refused = !result?.ok || result.verses.length === 0;
        if (!current()) return false;
        if (!result?.ok) {
          reportBugToast('Failed to broadcast suggestion');
          return false;
        }
        if (result.verses.length > 0) {
          update((s) => ({
            ...s,
            programVerse: result.verses[0],
            displayLive: liveAfterAnswer(switchPresses.current, put.switchSeen, s),
            history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
          }));
        }
        toast.success(`Broadcasting: ${verse.reference}`);
        await outputOnAfter(put, current);
        return true;
      }, keptOfPut(put))) ?? false;
    },
    [ref, lanes, update, outputOnAfter],
  );

  const rebroadcastEntry = useCallback(
    (entry: HistoryEntry) => {
      endTakeClaim();
      return lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        const result = session ? await postOverride(session, entry.verse.reference, true) : null;
        if (!current()) return;
        if (!result?.ok) {
          reportBugToast('Failed to re-broadcast');
          return;
        }
        if (result.verses.length > 0) set({ programVerse: result.verses[0] });
        toast.success(`Re-broadcasting: ${entry.verse.reference}`);
      });
    },
    [ref, lanes, set],
  );

  const navigate = useCallback(
    async (kind: 'verse' | 'chapter', dir: 1 | -1): Promise<void> => {
      // From the verse on air at the press: two quick steps from one verse both ask for its neighbour.
      const { programVerse: program, sessionId: session } = ref.current;
      if (!program) return;
      readAloudRef.current?.cancelAll();
      if (!session) return;
      const meta = metaRef.current;
      const target = kind === 'verse' ? stepVerse(meta, program, dir) : stepChapter(meta, program.book, program.chapter, dir);
      if (!target) return;
      endTakeClaim();
      const reference = targetReference(target);
      await lanes.run('screen', async (current) => {
        const result = await postOverride(session, reference, true);
        if (!current()) return;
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
    [ref, metaRef, readAloudRef, lanes, set],
  );
  const navigateVerse = useCallback((dir: 1 | -1) => navigate('verse', dir), [navigate]);
  const navigateChapter = useCallback((dir: 1 | -1) => navigate('chapter', dir), [navigate]);

  /**
   * The switch shows its new position at the press, and keeps it: no answer to a request made
   * before a later press sets it back. The requests follow in the order of the presses; a clear
   * that passes one sends it after itself (the clear replaces what shows, not the output state).
   */
  const setDisplayLive = useCallback(
    (on: boolean) => {
      endTakeClaim();
      const press = ++switchPresses.current;
      set({ displayLive: on });
      const send = () => sendOutput(ref.current.sessionId, on);
      return lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        if ((await send()) || !current()) return;
        if (!on) {
          if (!session || !(await postClear(session))) {
            if (current()) reportBugToast('Failed to clear display');
          }
          return;
        }
        const program = ref.current.programVerse;
        if (program) await broadcastReferenceNow(program.reference, current, { switchSeen: press, blanked: false, refused: false });
      }, send);
    },
    [ref, lanes, set, broadcastReferenceNow],
  );
  const setDisplayLiveRef = useRef(setDisplayLive);
  setDisplayLiveRef.current = setDisplayLive;
  const onToggleDisplayLive = useCallback(() => void setDisplayLiveRef.current(!ref.current.displayLive), [ref]);

  /**
   * Blanks both monitors at the press and the audience output at once, ahead of any waiting screen
   * request; a Take still waiting gives up its claim on the staging.
   */
  const clearDisplay = useCallback(() => {
    set({ programVerse: null, displayLive: false });
    const session = ref.current.sessionId;
    if (!session) {
      reportBugToast('Failed to clear display');
      return Promise.resolve();
    }
    endTakeClaim();
    return lanes.takeOver('screen', async (repeat) => {
      const ok = await postClear(session);
      if (!ok) reportBugToast('Failed to clear display');
      else if (!repeat) toast.success('Display cleared');
    });
  }, [ref, lanes, set]);

  const setEmphasis = useCallback(
    (ranges: HighlightRange[]) => {
      const highlight = ranges.length > 0 ? ranges : null;
      set({ highlight });
      const session = ref.current.sessionId;
      if (session) void lanes.run('emphasis', () => postHighlight(session, highlight ?? []));
    },
    [ref, lanes, set],
  );
  const clearEmphasis = useCallback(() => {
    set({ highlight: null });
    const session = ref.current.sessionId;
    if (session) void lanes.run('emphasis', () => postHighlight(session, []));
  }, [ref, lanes, set]);

  const setBroadcastMode = useCallback(
    (mode: BroadcastMode) => {
      set({ broadcastMode: mode });
      setSetting(SETTINGS_KEYS.broadcastMode, mode);
      const session = ref.current.sessionId;
      if (session) void lanes.run('mode', () => postBroadcastMode(session, mode));
    },
    [ref, lanes, set],
  );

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
