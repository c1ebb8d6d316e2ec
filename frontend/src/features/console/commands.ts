// The console's keyboard and voice commands: one table of conditions and actions, keyed by the
// shortcut ids of the shared shortcut list.
import { toast } from '@/lib/toast';
import { VOICE_COMMAND_LABELS } from '@/lib/api';
import type { OutputChannel } from '@/lib/outputs';
import { ALL_SHORTCUTS, matchShortcut, openShortcutsOverlay, type ShortcutKeyEvent } from '@/lib/shortcuts';
import type { ConsoleState } from './types';
import type { NavigationAvailability } from './rules/program';

export interface ConsoleCommand {
  when: () => boolean;
  run: () => void;
  /** A held key runs it again on each of its repeats (the steps); every other command acts once per press. */
  repeats?: boolean;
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
    repeats: true,
  });
  return {
    'focus-override': { when: () => !!s.sessionId, run: ops.focusOverride },
    'next-verse': { when: () => !!s.programVerse, run: () => ops.navigateVerse(1), repeats: true },
    'prev-verse': { when: () => !!s.programVerse, run: () => ops.navigateVerse(-1), repeats: true },
    'next-chapter': { when: () => nav.nextChapter, run: () => ops.navigateChapter(1), repeats: true },
    'prev-chapter': { when: () => nav.prevChapter, run: () => ops.navigateChapter(-1), repeats: true },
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

/** A letter typed on a focused list trigger picks from its list (type-ahead): the trigger's key. */
function typedIntoList(e: ShortcutKeyEvent & { target: EventTarget | null }): boolean {
  if (e.key.length !== 1 || e.ctrlKey || e.metaKey || e.altKey) return false;
  return e.target instanceof Element && e.target.closest('[role="combobox"]') !== null;
}

/**
 * Layers that own a key press they handle: modal dialogs, menus and lists. A tooltip is not among
 * them: it closes on Escape too, but must not hold the key back; nor is a dialog that leaves the
 * keyboard to the page (the diagnostics overlay).
 */
export const KEY_LAYER_SELECTOR = '[role="dialog"]:not([aria-modal="false"]), [role="alertdialog"], [role="menu"], [role="listbox"]';

/** Whether a key-owning layer is open; asked before any layer sees the key press. */
export const keyLayerOpen = (doc: Document = document) => doc.querySelector(KEY_LAYER_SELECTOR) !== null;

/** What was known of a key press before the page's own parts saw it. */
export interface KeyPressFacts {
  /** A key-owning layer was open when the key went down. */
  layerOpen: boolean;
  /**
   * The key was already handled when it reached the page's root element: by a layer that listens
   * on the whole document (a dialog, menu or tooltip closing on Escape), not by the focused widget.
   */
  handledByLayer: boolean;
}

/** A key event as the console reads it. */
export type ConsoleKeyEvent = ShortcutKeyEvent & {
  target: EventTarget | null;
  repeat?: boolean;
  defaultPrevented?: boolean;
  preventDefault: () => void;
};

/** A modal dialog owns the keyboard; a non-modal one (the diagnostics overlay) leaves it to the console. */
const modalOpen = (doc: Document) => doc.querySelector('[role="dialog"]:not([aria-modal="false"]), [role="alertdialog"]') !== null;

/** The first bound command whose key matches and whose condition holds. */
function commandFor(e: ShortcutKeyEvent, commands: Record<string, ConsoleCommand>): ConsoleCommand | null {
  for (const entry of ALL_SHORTCUTS) {
    const command = commands[entry.id];
    if (command && matchShortcut(e, entry.key) && command.when()) return command;
  }
  return null;
}

/**
 * A key press: runs the first bound command whose key matches and whose condition holds; true when
 * one ran. A key the focused widget handled (a keyboard drag, a list or menu trigger, a text field)
 * is the widget's; a key a key-owning layer handled is spent; a key only a tooltip handled still
 * runs its command. Without `press` a handled key counts as the widget's. A key repeat is not a
 * press (see `createConsoleKeys`).
 */
export function dispatchConsoleKey(e: ConsoleKeyEvent, commands: Record<string, ConsoleCommand>, doc: Document = document, press?: KeyPressFacts): boolean {
  if (e.repeat || isEditable(e.target) || typedIntoList(e)) return false;
  if (e.defaultPrevented && (!press || !press.handledByLayer || press.layerOpen)) return false;
  if (modalOpen(doc)) return false;
  const command = commandFor(e, commands);
  if (!command) return false;
  e.preventDefault();
  command.run();
  return true;
}

/** Where a repeat of Enter is typing (a new line), not a press. */
const typesEnter = (target: EventTarget | null) => target instanceof HTMLElement && (target.tagName === 'TEXTAREA' || target.isContentEditable);

/**
 * The console's keys while they are held. A key whose press ran a console command is the console's
 * until its own release or its next press, the window losing the focus meanwhile or not: its
 * repeats are taken, whatever the console's state is by then, so none reaches the focused control
 * (a button or switch would take them as a click on release); a repeat runs only a command that
 * repeats (the steps). The repeats of a key whose press the console left alone stay with the
 * browser, but for Enter's: a repeat is a press for no control (a button clicks on each, a verse
 * presents on each), so it is taken too, unless it types a new line.
 */
export function createConsoleKeys(commands: () => Record<string, ConsoleCommand>, doc: Document = document) {
  const held = new Set<string>();
  const keyOf = (e: { key: string; code: string }) => e.code || (e.key ?? '').toLowerCase();
  return {
    /** A press (a repeat is none): runs its command; the key is then held by the console. */
    press(e: ConsoleKeyEvent, facts?: KeyPressFacts): boolean {
      if (e.repeat) return false;
      held.delete(keyOf(e));
      if (!dispatchConsoleKey(e, commands(), doc, facts)) return false;
      held.add(keyOf(e));
      return true;
    },
    /** A repeat the console takes (true; the caller keeps it from the page's other parts). */
    takeRepeat(e: ConsoleKeyEvent): boolean {
      if (!e.repeat) return false;
      if (!held.has(keyOf(e))) {
        if (e.key !== 'Enter' || typesEnter(e.target)) return false;
        e.preventDefault();
        return true;
      }
      e.preventDefault();
      if (!isEditable(e.target) && !modalOpen(doc)) {
        const command = commandFor(e, commands());
        if (command?.repeats) command.run();
      }
      return true;
    },
    /** A key released: when the console held it, its release is the console's too. */
    release(e: Pick<ConsoleKeyEvent, 'key' | 'code' | 'preventDefault'>): void {
      if (held.delete(keyOf(e))) e.preventDefault();
    },
  };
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
