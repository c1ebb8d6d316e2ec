// The console's keyboard and voice commands: one table of conditions and actions, keyed by the
// shortcut ids of the shared shortcut list.
import { toast } from 'sonner';
import { VOICE_COMMAND_LABELS } from '@/lib/api';
import type { OutputChannel } from '@/lib/outputs';
import { ALL_SHORTCUTS, matchShortcut, openShortcutsOverlay, type ShortcutKeyEvent } from '@/lib/shortcuts';
import type { ConsoleState } from './types';
import type { NavigationAvailability } from './rules/program';

export interface ConsoleCommand {
  when: () => boolean;
  run: () => void;
}

export interface CommandContext {
  state: ConsoleState;
  navigation: NavigationAvailability;
  playing: boolean;
  channels: OutputChannel[];
  ops: {
    focusOverride: () => void;
    navigateVerse: (dir: 1 | -1) => void;
    navigateChapter: (dir: 1 | -1) => void;
    takePreview: () => void;
    clearDisplay: () => void;
    stageVerse: (v: NonNullable<ConsoleState['previewVerse']>) => void;
    discardPreview: () => void;
    stepChannelPart: (channelId: string, body: { delta: number }) => void;
    toggleReadAloud: () => void;
    readProgramVerse: () => void;
    stopAudio: () => void;
    goLive: () => void;
    openAlert: () => void;
    clearBanner: () => void;
    openDesign: () => void;
    openOutputs: () => void;
    openSettings: () => void;
    setDiagnosticsVisible: (visible: boolean) => void;
  };
}

/** The first channel whose pagination is on. */
export const paginatedChannel = (channels: OutputChannel[]) => channels.find((ch) => (ch.pagination?.mode ?? 'off') !== 'off') ?? null;

export function consoleCommands({ state: s, navigation: nav, playing, channels, ops }: CommandContext): Record<string, ConsoleCommand> {
  const always = () => true;
  const paged = paginatedChannel(channels);
  const part = (delta: number): ConsoleCommand => ({
    when: () => !!s.programVerse && paged !== null,
    run: () => paged && ops.stepChannelPart(paged.id, { delta }),
  });
  return {
    'focus-override': { when: () => !!s.sessionId, run: ops.focusOverride },
    'next-verse': { when: () => !!s.programVerse, run: () => ops.navigateVerse(1) },
    'prev-verse': { when: () => !!s.programVerse, run: () => ops.navigateVerse(-1) },
    'next-chapter': { when: () => nav.nextChapter, run: () => ops.navigateChapter(1) },
    'prev-chapter': { when: () => nav.prevChapter, run: () => ops.navigateChapter(-1) },
    'take-to-air': { when: () => s.staged && !!s.previewVerse, run: ops.takePreview },
    'clear-display': { when: () => !!s.sessionId && !playing, run: ops.clearDisplay },
    'broadcast-queue': { when: () => s.deck.length > 0, run: () => ops.stageVerse(s.deck[0].verse) },
    'discard-preview': { when: () => s.staged, run: ops.discardPreview },
    'next-part': part(1),
    'prev-part': part(-1),
    'toggle-tts': { when: always, run: ops.toggleReadAloud },
    'replay-audio': { when: () => !!s.programVerse, run: ops.readProgramVerse },
    'stop-audio': { when: () => playing, run: ops.stopAudio },
    'go-live': { when: always, run: ops.goLive },
    'show-shortcuts': { when: always, run: openShortcutsOverlay },
    'open-alert': { when: always, run: ops.openAlert },
    'clear-alert': { when: () => !!s.banner && !!s.sessionId, run: ops.clearBanner },
    'open-design': { when: always, run: ops.openDesign },
    'open-outputs': { when: always, run: ops.openOutputs },
    'open-settings': { when: always, run: ops.openSettings },
    'toggle-diagnostics': { when: always, run: () => ops.setDiagnosticsVisible(!s.diagnosticsVisible) },
  };
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

/**
 * Layers that own a key press they handle: dialogs (also non-modal ones), menus and lists. A
 * tooltip is not among them: it closes on Escape too, but must not hold the key back.
 */
export const KEY_LAYER_SELECTOR = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]';

/** Whether a key-owning layer is open; asked before any layer sees the key press. */
export const keyLayerOpen = (doc: Document = document) => doc.querySelector(KEY_LAYER_SELECTOR) !== null;

/**
 * Runs the first bound command whose key matches and whose condition holds; true when one ran.
 * `layerOpenAtPress` says whether a key-owning layer was open when the key went down (before the
 * layers handled it); unknown counts as open.
 */
export function dispatchConsoleKey(
  e: ShortcutKeyEvent & { target: EventTarget | null; defaultPrevented?: boolean; preventDefault: () => void },
  commands: Record<string, ConsoleCommand>,
  doc: Document = document,
  layerOpenAtPress?: boolean,
): boolean {
  if (isEditable(e.target)) return false;
  // A key a dialog already handled (Escape closing it) is spent: it must not also clear the display,
  // even when the dialog has left the page by the time it reaches us. A tooltip closing on the same
  // key handled it too, but holds nothing back.
  if (e.defaultPrevented && layerOpenAtPress !== false) return false;
  // A modal dialog owns the keyboard; a non-modal one (the diagnostics overlay) leaves it to the console.
  if (doc.querySelector('[role="dialog"]:not([aria-modal="false"]), [role="alertdialog"]')) return false;
  for (const entry of ALL_SHORTCUTS) {
    const command = commands[entry.id];
    if (!command || !matchShortcut(e, entry.key) || !command.when()) continue;
    e.preventDefault();
    command.run();
    return true;
  }
  return false;
}

const VOICE_ROWS: Record<string, 'next-verse' | 'prev-verse'> = { next_verse: 'next-verse', prev_verse: 'prev-verse' };

/** A spoken command from the service: runs its row or says why it cannot. */
export function dispatchVoiceCommand(command: string, phrase: string | undefined, commands: Record<string, ConsoleCommand>): void {
  const row = VOICE_ROWS[command];
  if (!row) return;
  const label = VOICE_COMMAND_LABELS[command as keyof typeof VOICE_COMMAND_LABELS] ?? command;
  const entry = commands[row];
  if (!entry.when()) {
    toast.info(`Voice: "${phrase ?? ''}" — ${label} unavailable`);
    return;
  }
  entry.run();
  toast.success(`Voice: ${label}`);
}

export const GO_LIVE_ARM_MS = 3000;

/**
 * The go-live key: starts when idle; while listening the first press arms a stop for three
 * seconds with a hint, and a second press within that time stops.
 */
export function createGoLivePress(p: { listening: () => boolean; start: () => void; stop: () => void; hint: () => void }) {
  let armed: ReturnType<typeof setTimeout> | null = null;
  const disarm = () => {
    if (armed !== null) clearTimeout(armed);
    armed = null;
  };
  const press = () => {
    if (!p.listening()) {
      p.start();
      return;
    }
    if (armed !== null) {
      disarm();
      p.stop();
      return;
    }
    p.hint();
    armed = setTimeout(() => (armed = null), GO_LIVE_ARM_MS);
  };
  return { press, dispose: disarm };
}
