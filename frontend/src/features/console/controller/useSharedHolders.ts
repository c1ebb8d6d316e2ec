// What the console hands to the page's shared holders: the session id (outputs, app dialogs), the
// live record while listening (transport), the bug-report context, and the broadcast state every
// preview in the window draws.
import { useEffect } from 'react';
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
}
