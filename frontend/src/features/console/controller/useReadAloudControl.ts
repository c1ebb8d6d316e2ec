// The console's side of read-aloud: the on/off setting, reading the Program verse, stopping, and
// the port the read-aloud players plug into (panels/useReadAloud).
import { useCallback } from 'react';
import { toast } from '@/lib/toast';
import { SETTINGS_KEYS, setSetting } from '@/lib/config';
import type { ConsoleCore, ReadAloudPort } from './useConsoleState';

export function useReadAloudControl(core: ConsoleCore) {
  const { ref, readAloudRef, set } = core;
  const registerReadAloud = useCallback(
    (port: ReadAloudPort | null) => {
      readAloudRef.current = port;
    },
    [readAloudRef],
  );
  const setReadAloudOn = useCallback(
    (on: boolean) => {
      set({ readAloudOn: on });
      setSetting(SETTINGS_KEYS.ttsDefaultEnabled, on);
      if (!on) readAloudRef.current?.cancelAll();
    },
    [set, readAloudRef],
  );
  const markServiceAudioUsed = useCallback(() => set({ serviceAudioUsed: true }), [set]);
  const toggleReadAloud = useCallback(() => {
    const on = !ref.current.readAloudOn;
    setReadAloudOn(on);
    toast.success(on ? 'Read aloud on' : 'Read aloud off');
  }, [ref, setReadAloudOn]);
  /** Reads the Program verse with the browser voice, also while read-aloud is off. */
  const readProgramVerse = useCallback(() => {
    const program = ref.current.programVerse;
    if (program) readAloudRef.current?.speakVerses([program]);
  }, [ref, readAloudRef]);
  const stopAudio = useCallback(() => readAloudRef.current?.cancelAll(), [readAloudRef]);

  return { registerReadAloud, setReadAloudOn, markServiceAudioUsed, toggleReadAloud, readProgramVerse, stopAudio };
}
