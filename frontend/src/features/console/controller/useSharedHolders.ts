// What the console hands to the page's shared holders: the session id (outputs, app dialogs), the
// live record while listening (transport), the bug-report context, and the broadcast state every
// preview in the window draws.
import { useEffect, useLayoutEffect } from 'react';
import { setBugReportContextProvider } from '@/lib/bugReport';
import { useOutputs } from '@/lib/outputs';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { useSetLive } from '@/providers/TransportProvider';
import type { ConsoleState } from '../types';
import type { ConsoleCore } from './useConsoleState';

export function useSharedHolders(
  core: ConsoleCore,
  state: ConsoleState,
  outputs: ReturnType<typeof useOutputs>,
  ops: { stopListening: () => void; onToggleDisplayLive: () => void },
) {
  const { ref } = core;
  const { stopListening, onToggleDisplayLive } = ops;
  const dialogs = useAppDialogs();
  const setLive = useSetLive();

  const { setSessionId: setOutputsSession, publishBroadcast } = outputs;
  const { setSessionId: setDialogsSession } = dialogs;
  useEffect(() => {
    setOutputsSession(state.sessionId);
    setDialogsSession(state.sessionId);
  }, [state.sessionId, setOutputsSession, setDialogsSession]);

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
          asrBackend: s.engine ?? null,
          recentVerses: s.history.map((e) => e.verse.reference),
          ...(s.lastDiagnostics ? { routingDiagnostics: s.lastDiagnostics } : {}),
        };
      }),
    [ref],
  );

  // Handed over as the state changes, not after the console has drawn it: every preview of the
  // window draws a new verse in the same pass as the console's own monitors (one style and layout
  // pass for all of them), not in a pass and a frame of their own after it.
  const { subscribe } = core;
  useLayoutEffect(() => {
    let last: ConsoleState | null = null;
    const publish = () => {
      const s = ref.current;
      if (last && s.programVerse === last.programVerse && s.displayLive === last.displayLive && s.banner === last.banner && s.translation === last.translation && s.highlight === last.highlight) return;
      last = s;
      publishBroadcast({
        programVerse: s.programVerse,
        displayLive: s.displayLive,
        banner: s.banner,
        translationCode: s.translation.toUpperCase(),
        highlight: s.highlight,
        onToggleDisplayLive,
      });
    };
    publish();
    return subscribe(publish);
  }, [ref, subscribe, publishBroadcast, onToggleDisplayLive]);
}
