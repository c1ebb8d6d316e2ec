// Program, Preview and display control: staging and taking, presenting, stepping, the display
// switch and clearing, the emphasis, the broadcast mode, and the translation of the verses shown.
// Every request that changes what the screens show runs in the "screen" lane; the clear takes it over.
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

export function useProgram(core: ConsoleCore) {
  const { ref, metaRef, readAloudRef, socketRef, update, set, lanes } = core;

  // Presses of the output switch so far (see liveAfterAnswer).
  const switchPresses = useRef(0);

  // ---- Program and Preview ---------------------------------------------------------------
  // Each staging is counted, so that a Take waiting for its answer is not sent again for it. The
  // Take waiting holds a claim on its staging until it settles, or until a clear: a Take pressed
  // after the clear is a press of its own, and goes on air once the clear has gone out.
  const stagings = useRef(0);
  const takeWaiting = useRef<{ staging: number } | null>(null);
  const stageVerse = useCallback(
    (verse: ScriptureVerse) => {
      stagings.current += 1;
      set({ previewVerse: verse, staged: true });
      toast.info(`Staged: ${verse.reference} — Space to take`);
    },
    [set],
  );

  const discardPreview = useCallback(() => set({ staged: false }), [set]);

  /** Puts a reference on air; runs inside a "screen" turn. `switchSeen`: the switch presses counted when it was asked for. */
  const broadcastReferenceNow = useCallback(
    async (reference: string, current: StillCurrent, switchSeen: number): Promise<boolean> => {
      const ref_ = (reference ?? '').trim();
      const session = ref.current.sessionId;
      if (!ref_ || !session) return false;
      const result = await postOverride(session, ref_);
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
        displayLive: liveAfterAnswer(switchPresses.current, switchSeen, s),
        lastDiagnostics: buildCursorDiagnostics(first, 'manual override'),
        history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
      }));
      toast.success(`Broadcasting override: ${first.reference}`);
      const s = ref.current;
      if (s.readAloudOn && !s.serviceVoicesAvailable) readAloudRef.current?.speakVerses(result.verses);
      return true;
    },
    [ref, readAloudRef, update],
  );
  const broadcastReference = useCallback(
    async (reference: string) => {
      const seen = switchPresses.current;
      return (await lanes.run('screen', (current) => broadcastReferenceNow(reference, current, seen))) ?? false;
    },
    [lanes, broadcastReferenceNow],
  );

  /**
   * Takes what is staged at the press, however long the requests before it take. A staging goes on
   * air once: pressed again while its Take waits for the answer (and no clear came between), Take
   * does nothing.
   */
  const takePreview = useCallback(async () => {
    const s = ref.current;
    if (!s.staged || !s.previewVerse) return;
    const staging = stagings.current;
    if (takeWaiting.current?.staging === staging) return;
    const claim = { staging };
    takeWaiting.current = claim;
    const verse = s.previewVerse;
    const seen = switchPresses.current;
    try {
      await lanes.run('screen', async (current) => {
        if (!(await broadcastReferenceNow(verse.reference, current, seen))) return;
        update((st) => ({
          ...st,
          // A verse staged after the press stays staged.
          staged: st.staged && st.previewVerse?.canonical !== verse.canonical,
          deck: st.deck.filter((i) => i.pinned || i.canonical !== verse.canonical),
        }));
      });
    } finally {
      if (takeWaiting.current === claim) takeWaiting.current = null;
    }
  }, [ref, lanes, broadcastReferenceNow, update]);

  const presentVerse = useCallback(
    async (verse: ScriptureVerse): Promise<boolean> => {
      const seen = switchPresses.current;
      return (await lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        const result = session ? await postOverride(session, verse.reference, true) : null;
        if (!current()) return false;
        if (!result?.ok) {
          reportBugToast('Failed to broadcast suggestion');
          return false;
        }
        if (result.verses.length > 0) {
          update((s) => ({
            ...s,
            programVerse: result.verses[0],
            displayLive: liveAfterAnswer(switchPresses.current, seen, s),
            history: appendHistorySkippingConsecutiveDupes(s.history, operatorEntries(result.verses, s)),
          }));
        }
        toast.success(`Broadcasting: ${verse.reference}`);
        return true;
      })) ?? false;
    },
    [ref, lanes, update],
  );

  const rebroadcastEntry = useCallback(
    (entry: HistoryEntry) =>
      lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        const result = session ? await postOverride(session, entry.verse.reference, true) : null;
        if (!current()) return;
        if (!result?.ok) {
          reportBugToast('Failed to re-broadcast');
          return;
        }
        if (result.verses.length > 0) set({ programVerse: result.verses[0] });
        toast.success(`Re-broadcasting: ${entry.verse.reference}`);
      }),
    [ref, lanes, set],
  );

  const navigate = useCallback(
    (kind: 'verse' | 'chapter', dir: 1 | -1) => {
      if (ref.current.programVerse) readAloudRef.current?.cancelAll();
      // Counted from the verse on air when this step's turn comes: two quick steps move two verses.
      return lanes.run('screen', async (current) => {
        const s = ref.current;
        const program = s.programVerse;
        if (!program || !s.sessionId) return;
        const meta = metaRef.current;
        const target = kind === 'verse' ? stepVerse(meta, program, dir) : stepChapter(meta, program.book, program.chapter, dir);
        if (!target) return;
        const reference = targetReference(target);
        const result = await postOverride(s.sessionId, reference, true);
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
   * before a later press sets it back. The requests follow in the order of the presses.
   */
  const setDisplayLive = useCallback(
    (on: boolean) => {
      const press = ++switchPresses.current;
      set({ displayLive: on });
      return lanes.run('screen', async (current) => {
        const session = ref.current.sessionId;
        const key = session ? await fetchControlKey(session) : null;
        if (!current()) return;
        const switched = !!session && !!key && (await postOutput(session, on, key));
        if (switched || !current()) return;
        if (!on) {
          if (!session || !(await postClear(session))) {
            if (current()) reportBugToast('Failed to clear display');
          }
          return;
        }
        const program = ref.current.programVerse;
        if (program) await broadcastReferenceNow(program.reference, current, press);
      });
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
    takeWaiting.current = null;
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
