// The sermon's auto-save: the snapshot, periodic saves while it has unsaved changes, the save on
// the way out, the page-hide beacon (or, for a sermon too long for one, keeping it for the next
// console), sending what earlier pages kept, and the answer to the program's closing.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { onAppClosing } from '@/lib/shell/closing';
import { beaconSermon, fetchStoredSermon, postSermon } from '../api';
import { buildAutoSaveSnapshot, type AutoSaveSnapshot } from '../rules/sermon';
import { SermonSaver, wantsSave } from '../rules/sermonSaver';
import { forgetUnsentSermon, keepUnsentSermon, keptCopyStep, parseStoredSermon, unsentSermons, type UnsentSermon } from '../rules/unsentSermon';
import type { ConsoleState } from '../types';
import type { ConsoleCore } from './useConsoleState';

/** How often the periodic save looks whether a save is due. */
const SAVE_TICK_MS = 5000;
/** The shell waits a few seconds for a closing page; the last save must be answered within that. */
const CLOSING_SAVE_WAIT_MS = 2500;

/**
 * A sermon an earlier page kept on its way out (it has an id of its own, so sending it touches no
 * other): read what the service holds now, then send, drop or keep it. It stays kept until a send
 * of it is answered as saved.
 */
async function sendKeptCopy(unsent: UnsentSermon): Promise<void> {
  const answer = await fetchStoredSermon(unsent.id);
  const step = keptCopyStep(unsent, answer.kind === 'found' ? { kind: 'found', sermon: parseStoredSermon(answer.body) } : answer);
  if (step.kind === 'drop') {
    console.info(`Dropped the kept copy of sermon ${unsent.id}: ${step.why}.`);
    forgetUnsentSermon(unsent.id, unsent.keptAt);
  } else if (step.kind === 'keep') {
    console.info(`Kept back the copy of sermon ${unsent.id}: ${step.why}.`);
  } else if ((await postSermon(unsent.id, step.record, 'periodic')).ok) {
    forgetUnsentSermon(unsent.id, unsent.keptAt);
  }
}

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
  /** Sends the save dialog's save of the sermon as it stands; auto-saves wait for it and keep off what it stored. */
  const sendSaveByHand = useCallback((send: () => Promise<Response>) => saver.saveByHand(snapshotRef.current, send, (res) => res.ok), [saver]);

  useEffect(() => {
    const timer = setInterval(() => saver.tick(), SAVE_TICK_MS);
    for (const unsent of unsentSermons()) void sendKeptCopy(unsent);
    // The copy this page keeps as it goes; a page that comes back from the browser's page cache
    // takes it back, as it saves its sermon itself again.
    let kept: { id: string; keptAt: number } | null = null;
    const onHide = () => {
      const snap = snapshotRef.current;
      if (!wantsSave(snap) || saver.holds(snap)) return;
      if (beaconSermon(snap.sermonId, snap.payload)) return;
      const keptAt = Date.now();
      keepUnsentSermon(snap.sermonId, snap.payload, keptAt, saver.hasSaved(snap.sermonId));
      kept = { id: snap.sermonId, keptAt };
    };
    const onShow = (e: PageTransitionEvent) => {
      if (!e.persisted || kept === null) return;
      forgetUnsentSermon(kept.id, kept.keptAt);
      kept = null;
    };
    window.addEventListener('pagehide', onHide);
    window.addEventListener('pageshow', onShow);
    const offClosing = onAppClosing(() => Promise.race([saver.flush(), new Promise((resolve) => setTimeout(resolve, CLOSING_SAVE_WAIT_MS))]).then(() => undefined));
    return () => {
      clearInterval(timer);
      window.removeEventListener('pagehide', onHide);
      window.removeEventListener('pageshow', onShow);
      offClosing();
    };
  }, [saver, snapshotRef]);

  return { snapshot, snapshotRef, saver, saveSermonNow, sendSaveByHand };
}
