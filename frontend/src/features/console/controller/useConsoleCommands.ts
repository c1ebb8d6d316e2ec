import { useEffect, useRef, useState } from 'react';
import { toast } from '@/lib/toast';
import { useOutputs } from '@/lib/outputs';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { consoleCommands, createConsoleKeys, createGoLivePress, dispatchVoiceCommand, keyLayerOpen, type KeyPressFacts } from '../commands';
import type { ConsoleController } from './useConsoleController';

/** Focuses the Bible Reader's search field. */
export function focusOverrideInput(): void {
  document.querySelector<HTMLInputElement>('#override-input input:not([type="hidden"])')?.focus();
}

/** Binds the keyboard and the service's voice commands to the console's operations. */
export function useConsoleCommands(c: ConsoleController, ui: { openAlert: () => void }) {
  const outputs = useOutputs();
  const dialogs = useAppDialogs();
  const ops = useRef(c);
  ops.current = c;
  const [goLive] = useState(() =>
    createGoLivePress({
      listening: () => ops.current.stateRef.current.listening,
      start: () => ops.current.requestStart(),
      stop: () => ops.current.stopListening(),
      hint: () => toast('Press G again to stop the live stream'),
    }),
  );

  const commands = consoleCommands({
    state: c.state,
    navigation: c.navigation,
    playing: c.playing,
    channels: outputs.channels,
    ops: {
      focusOverride: focusOverrideInput,
      navigateVerse: (d) => void c.navigateVerse(d),
      navigateChapter: (d) => void c.navigateChapter(d),
      takePreview: () => void c.takePreview(),
      clearDisplay: () => void c.clearDisplay(),
      stageVerse: c.stageVerse,
      discardPreview: c.discardPreview,
      stepChannelPart: (id, body) => void outputs.stepChannelPart(id, body),
      toggleReadAloud: c.toggleReadAloud,
      readProgramVerse: c.readProgramVerse,
      stopAudio: c.stopAudio,
      goLive: goLive.press,
      openAlert: ui.openAlert,
      clearBanner: () => void c.clearBanner(),
      openDesign: () => dialogs.openDesign(),
      openOutputs: () => dialogs.openOutputs(),
      openSettings: () => dialogs.openSettings(),
      setDiagnosticsVisible: c.setDiagnosticsVisible,
    },
  });
  const latest = useRef(commands);
  latest.current = commands;

  useEffect(() => {
    const keys = createConsoleKeys(() => latest.current);
    // The window's capture phase comes before every layer's own listener: a repeat of a key the
    // console holds stops there, and for a press note whether a key-owning layer was open when the
    // key went down. The root element's capture phase comes after the layers listening on the whole
    // document and before the focused widget: note whether one of those layers handled the key.
    const facts = new WeakMap<KeyboardEvent, KeyPressFacts>();
    const root = document.documentElement;
    const onWindowCapture = (e: KeyboardEvent) => {
      if (keys.takeRepeat(e)) e.stopPropagation();
      else facts.set(e, { layerOpen: keyLayerOpen(), handledByLayer: false });
    };
    const onRootCapture = (e: KeyboardEvent) => {
      const f = facts.get(e);
      if (f) f.handledByLayer = e.defaultPrevented;
    };
    const onKey = (e: KeyboardEvent) => void keys.press(e, facts.get(e));
    const onKeyUp = (e: KeyboardEvent) => keys.release(e);
    window.addEventListener('keydown', onWindowCapture, true);
    root.addEventListener('keydown', onRootCapture, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKeyUp, true);
    return () => {
      window.removeEventListener('keydown', onWindowCapture, true);
      root.removeEventListener('keydown', onRootCapture, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keyup', onKeyUp, true);
      goLive.dispose();
    };
  }, [goLive]);

  c.onVoiceCommandRef.current = (msg) => dispatchVoiceCommand(msg.command, msg.phrase, latest.current);
}
