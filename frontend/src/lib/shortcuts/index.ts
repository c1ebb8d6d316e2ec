import { APP_EVENTS, dispatchAppEvent } from '../config';

/** One keyboard shortcut: `key` is what `matchShortcut` compares, `keys` the caps shown to the operator. */
export interface ShortcutEntry {
  id: string;
  key: string;
  keys: string[];
  label: string;
}

export interface ShortcutGroup {
  group: string;
  items: ShortcutEntry[];
}

/** Mac when the navigator's platform says so, or, with no platform text, when the user agent does. */
export function detectMac(platform: string | undefined, userAgent: string | undefined): boolean {
  if (platform) return platform.toLowerCase().includes('mac');
  return (userAgent ?? '').includes('Mac');
}

const IS_MAC =
  typeof navigator !== 'undefined' && detectMac(navigator.platform, navigator.userAgent);

export const MOD_KEY_LABEL = IS_MAC ? '⌘' : 'Ctrl';
export const KBD_TOGGLE_DIAGNOSTICS = IS_MAC ? '⌘⇧D' : 'Ctrl+Shift+D';
export const KBD_TOGGLE_DIAGNOSTICS_TITLE = IS_MAC ? 'Cmd+Shift+D' : 'Ctrl+Shift+D';

const entry = (id: string, key: string, keys: string[], label: string): ShortcutEntry => ({
  id,
  key,
  keys,
  label,
});

export const SHORTCUT_GROUPS: ShortcutGroup[] = [
  {
    group: 'Verse & display',
    items: [
      entry('focus-override', 'o', ['O'], 'Focus manual override'),
      entry('next-verse', 'arrowright', ['→'], 'Next verse'),
      entry('prev-verse', 'arrowleft', ['←'], 'Previous verse'),
      entry('next-chapter', 'shift+arrowright', ['⇧', '→'], 'Next chapter'),
      entry('prev-chapter', 'shift+arrowleft', ['⇧', '←'], 'Previous chapter'),
      entry('take-to-air', 'space', ['Space'], 'Take preview to air'),
      entry('clear-display', 'escape', ['Esc'], 'Clear the display'),
      entry('broadcast-queue', 'b', ['B'], 'Stage next On Deck verse to preview'),
      entry('discard-preview', 'x', ['X'], 'Discard staged preview'),
      entry('next-part', ']', [']'], 'Next verse portion (stage output)'),
      entry('prev-part', '[', ['['], 'Previous verse portion (stage output)'),
    ],
  },
  {
    group: 'Audio',
    items: [
      entry('toggle-tts', 'm', ['M'], 'Mute / unmute TTS'),
      entry('replay-audio', 'r', ['R'], 'Replay current verse audio'),
      entry('stop-audio', 'escape', ['Esc'], 'Stop audio playback'),
    ],
  },
  {
    group: 'Session',
    items: [entry('go-live', 'g', ['G'], 'Start / stop listening · press again to stop')],
  },
  {
    // Documentation only: ZoomProvider handles these keys, and their key strings never match.
    group: 'Display',
    items: [
      entry('zoom-in', 'mod+plus', [MOD_KEY_LABEL, '+'], 'Zoom in'),
      entry('zoom-out', 'mod+dash', [MOD_KEY_LABEL, '−'], 'Zoom out'),
      entry('zoom-reset', 'mod+zero', [MOD_KEY_LABEL, '0'], 'Reset zoom'),
    ],
  },
  {
    group: 'Panels',
    items: [
      entry('show-shortcuts', '?', ['?'], 'Show keyboard shortcuts'),
      entry('open-alert', 'a', ['A'], 'Open alert banner'),
      entry('clear-alert', 'shift+c', ['⇧', 'C'], 'Clear the active alert banner'),
      entry('open-design', 'd', ['D'], 'Open display design'),
      entry('open-outputs', 'shift+o', ['⇧', 'O'], 'Open outputs'),
      entry('open-settings', ',', [','], 'Open settings'),
      entry('toggle-diagnostics', 'mod+shift+d', [MOD_KEY_LABEL, '⇧', 'D'], 'Toggle diagnostics'),
    ],
  },
];

export const ALL_SHORTCUTS: ShortcutEntry[] = SHORTCUT_GROUPS.flatMap((g) => g.items);

/** The parts of a key event that matching looks at. */
export type ShortcutKeyEvent = Pick<
  KeyboardEvent,
  'key' | 'code' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey'
>;

/** Whether a key press triggers the shortcut written as `key` (see `SHORTCUT_GROUPS`). */
export function matchShortcut(e: ShortcutKeyEvent, key: string): boolean {
  const mod = e.metaKey || e.ctrlKey;
  const pressed = (e.key ?? '').toLowerCase();

  if (key === 'shift+,' || key === 'shift+.') {
    const code = key === 'shift+,' ? 'Comma' : 'Period';
    return e.shiftKey && e.code === code && !mod && !e.altKey;
  }

  if (key.includes('+')) {
    const parts = key.split('+');
    const last = parts[parts.length - 1];
    return (
      mod === parts.includes('mod') &&
      e.shiftKey === parts.includes('shift') &&
      !e.altKey &&
      pressed === last
    );
  }

  if (mod || e.altKey) return false;
  switch (key) {
    case '?':
      return e.key === '?';
    case 'escape':
      return e.key === 'Escape';
    case 'space':
      return !e.shiftKey && (e.key === ' ' || e.code === 'Space');
    case ',':
      return !e.shiftKey && e.key === ',';
    default:
      return !e.shiftKey && pressed === key;
  }
}

/** Opens the keyboard-shortcuts overlay wherever it is mounted. */
export function openShortcutsOverlay(): void {
  dispatchAppEvent(APP_EVENTS.openShortcuts);
}
