// Read-aloud plugged into the console: the players, the ducking and the controls under the monitors.
import { memo, useEffect, useMemo, useRef } from 'react';
import { SquareIcon, Volume2Icon, VolumeXIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { useConsoleActions, useConsoleValue, useConsoleView } from '../ConsoleContext';
import { Tip } from '../Tip';
import type { ConsoleController } from '../controller/useConsoleController';
import { BrowserSpeaker, MicDucker, PlaybackGate, ServiceAudioPlayer, readAloudText } from './readAloud';

/** Registers the read-aloud players with the console controller for the page's life. */
export function useReadAloud(controller: ConsoleController): void {
  const c = useRef(controller);
  c.current = controller;

  const parts = useMemo(() => {
    const ducker = new MicDucker();
    const gate = new PlaybackGate((playing) => {
      if (playing) ducker.duck();
      else ducker.unduck();
      c.current.capture.setPaused(playing);
    });
    return { ducker, gate, speaker: new BrowserSpeaker(gate.hooks('speech')), player: new ServiceAudioPlayer(gate.hooks('clip')) };
  }, []);

  // A capture that starts while something plays stays paused until the playback ends.
  const capturing = controller.capture.isCapturing;
  useEffect(() => {
    if (capturing && parts.gate.playing) c.current.capture.setPaused(true);
  }, [capturing, parts]);

  const { registerReadAloud } = controller;
  useEffect(() => {
    const { ducker, speaker, player } = parts;
    registerReadAloud({
      gainNodeFactory: ducker.factory,
      speakVerses: (verses) => speaker.speak(readAloudText(verses), c.current.state.browserVoice),
      cancelAll: () => {
        speaker.cancel();
        player.cancel();
      },
      onTtsAudio: (b64, rate) => {
        if (!c.current.stateRef.current.readAloudOn) return;
        speaker.cancel();
        c.current.markServiceAudioUsed();
        void player.playAudioB64(b64, rate);
      },
    });
    return () => {
      speaker.cancel();
      player.cancel();
      registerReadAloud(null);
    };
  }, [parts, registerReadAloud]);
}

/** The "Read aloud" pair under the monitors: read or stop, and read-aloud on/off. */
export const ReadAloudControls = memo(function ReadAloudControls({ className }: { className?: string }) {
  const c = useConsoleActions();
  const hasVerse = useConsoleValue((s) => s.programVerse !== null);
  const readAloudOn = useConsoleValue((s) => s.readAloudOn);
  const engine = useConsoleValue((s) => s.engine);
  const hasEngine = !!engine && engine !== 'none';
  const disabled = !hasVerse || !readAloudOn || !hasEngine;
  const playing = useConsoleView((v) => v.playing);
  const readTip = !readAloudOn ? 'Read the verse aloud (TTS is off)' : hasEngine ? 'Read the verse aloud' : 'Read the verse aloud (ASR is off)';

  return (
    <div role="group" aria-label="Read aloud" className={cn('flex items-center', className)}>
      {playing ? (
        <Tip label="Stop audio" keys={['Esc']}>
          <span>
            <Button variant="outline" size="sm" className="rounded-r-none" aria-label="Stop audio" disabled={disabled} onClick={() => c.current.stopAudio()}>
              <SquareIcon />
              Stop
            </Button>
          </span>
        </Tip>
      ) : (
        <Tip label={readTip} keys={readAloudOn && hasEngine ? ['R'] : undefined}>
          <span>
            <Button variant="outline" size="sm" className="rounded-r-none" aria-label="Read the program verse aloud" disabled={disabled} onClick={() => c.current.readProgramVerse()}>
              <Volume2Icon />
              Read aloud
            </Button>
          </span>
        </Tip>
      )}
      <Tip label={readAloudOn ? 'Read aloud is on — click to turn off' : 'Read aloud is off — click to turn on'}>
        <Button
          variant={readAloudOn ? 'secondary' : 'outline'}
          size="icon-sm"
          className="rounded-l-none border-l-0"
          aria-pressed={readAloudOn}
          aria-label={readAloudOn ? 'Turn read-aloud off' : 'Turn read-aloud on'}
          onClick={() => c.current.toggleReadAloud()}
        >
          {readAloudOn ? <Volume2Icon /> : <VolumeXIcon />}
        </Button>
      </Tip>
    </div>
  );
});
