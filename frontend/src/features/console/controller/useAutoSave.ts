// The sermon's auto-save: the snapshot, periodic saves while it has unsaved changes, the save on
// the way out, the page-hide beacon (or, for a sermon too long for one, keeping it for the next
// console), and the answer to the program's closing.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { onAppClosing } from '@/lib/shell/closing';
import { beaconSermon, postSermon } from '../api';
import { buildAutoSaveSnapshot, type AutoSaveSnapshot } from '../rules/sermon';
import { SermonSaver, wantsSave } from '../rules/sermonSaver';
import { forgetUnsentSermon, keepUnsentSermon, unsentSermons } from '../rules/unsentSermon';
import type { ConsoleState } from '../types';
import type { ConsoleCore } from './useConsoleState';

/** How often the periodic save looks whether a save is due. */
const SAVE_TICK_MS = 5000;
/** The shell waits a few seconds for a closing page; the last save must be answered within that. */
const CLOSING_SAVE_WAIT_MS = 2500;

export function useAutoSave(core: ConsoleCore, state: ConsoleState) {
  const { set } = core;
  const saverRef = useRef<SermonSaver | null>(null);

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

  useEffect(() => {
    const timer = setInterval(() => saver.tick(), SAVE_TICK_MS);
    // Sermons earlier pages kept on their way out have ids of their own: sending them touches no
    // other. Each stays kept until its send is answered as saved.
    for (const unsent of unsentSermons())
      void postSermon(unsent.id, unsent.record, 'periodic').then((answer) => {
        if (answer.ok) forgetUnsentSermon(unsent.id, unsent.keptAt);
      });
    const onHide = () => {
      const snap = snapshotRef.current;
      if (!wantsSave(snap) || saver.holds(snap)) return;
      if (!beaconSermon(snap.sermonId, snap.payload)) keepUnsentSermon(snap.sermonId, snap.payload);
    };
    window.addEventListener('pagehide', onHide);
    const offClosing = onAppClosing(() => Promise.race([saver.flush(), new Promise((resolve) => setTimeout(resolve, CLOSING_SAVE_WAIT_MS))]).then(() => undefined));
    return () => {
      clearInterval(timer);
      window.removeEventListener('pagehide', onHide);
      offClosing();
    };
  }, [saver]);

  return { snapshot, snapshotRef, saver, saveSermonNow };
}
