import { describe, expect, it } from 'vitest';
import { ALL_SHORTCUTS, MOD_KEY_LABEL, SHORTCUT_GROUPS, detectMac, matchShortcut } from '.';
import type { ShortcutKeyEvent } from '.';

const press = (key: string, mods: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key,
  code: '',
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...mods,
});

describe('matchShortcut', () => {
  it.each([
    // single keys
    ['b', press('b'), true],
    ['b', press('B'), true],
    ['b', press('b', { ctrlKey: true }), false],
    ['b', press('b', { metaKey: true }), false],
    ['b', press('b', { altKey: true }), false],
    ['b', press('B', { shiftKey: true }), false],
    ['arrowright', press('ArrowRight'), true],
    ['arrowright', press('ArrowRight', { shiftKey: true }), false],
    ['shift+arrowright', press('ArrowRight', { shiftKey: true }), true],
    ['shift+arrowright', press('ArrowRight'), false],
    ['shift+arrowright', press('ArrowRight', { shiftKey: true, altKey: true }), false],
    ['shift+c', press('C', { shiftKey: true }), true],
    ['shift+c', press('c', { shiftKey: true, ctrlKey: true }), false],
    // "?" and Escape allow Shift
    ['?', press('?', { shiftKey: true }), true],
    ['?', press('?', { shiftKey: true, ctrlKey: true }), false],
    ['escape', press('Escape'), true],
    ['escape', press('Escape', { shiftKey: true }), true],
    ['escape', press('Esc'), false],
    // space: by key or by physical key, never with Shift
    ['space', press(' '), true],
    ['space', press('Unidentified', { code: 'Space' }), true],
    ['space', press(' ', { shiftKey: true }), false],
    [',', press(','), true],
    [',', press(',', { shiftKey: true }), false],
    ['shift+,', press('<', { shiftKey: true, code: 'Comma' }), true],
    ['shift+,', press('<', { shiftKey: true, code: 'Comma', metaKey: true }), false],
    ['shift+.', press('>', { shiftKey: true, code: 'Period' }), true],
    ['shift+.', press('>', { code: 'Period' }), false],
    // mod combinations: Cmd or Ctrl exactly when "mod" is named
    ['mod+shift+d', press('D', { ctrlKey: true, shiftKey: true }), true],
    ['mod+shift+d', press('d', { metaKey: true, shiftKey: true }), true],
    ['mod+shift+d', press('d', { ctrlKey: true }), false],
    ['mod+shift+d', press('d', { shiftKey: true }), false],
    ['mod+shift+d', press('d', { ctrlKey: true, shiftKey: true, altKey: true }), false],
    // the zoom rows only document keys handled elsewhere
    ['mod+plus', press('+', { ctrlKey: true }), false],
    ['mod+dash', press('-', { ctrlKey: true }), false],
    ['mod+zero', press('0', { ctrlKey: true }), false],
  ])('%s against %o → %s', (key, event, expected) => {
    expect(matchShortcut(event, key)).toBe(expected);
  });

  it('Escape matches both the display and the audio entry, the display one first', () => {
    const hits = ALL_SHORTCUTS.filter((s) => matchShortcut(press('Escape'), s.key)).map((s) => s.id);
    expect(hits).toEqual(['clear-display', 'stop-audio']);
  });
});

describe('shortcut table', () => {
  // group, id, matching key, caps (MOD is the platform's modifier label), label: in table order.
  const TABLE = [
    ['Verse & display', 'focus-override', 'o', 'O', 'Focus manual override'],
    ['Verse & display', 'next-verse', 'arrowright', '→', 'Next verse'],
    ['Verse & display', 'prev-verse', 'arrowleft', '←', 'Previous verse'],
    ['Verse & display', 'next-chapter', 'shift+arrowright', '⇧ →', 'Next chapter'],
    ['Verse & display', 'prev-chapter', 'shift+arrowleft', '⇧ ←', 'Previous chapter'],
    ['Verse & display', 'take-to-air', 'space', 'Space', 'Take preview to air'],
    ['Verse & display', 'clear-display', 'escape', 'Esc', 'Clear the display'],
    ['Verse & display', 'broadcast-queue', 'b', 'B', 'Stage next On Deck verse to preview'],
    ['Verse & display', 'discard-preview', 'x', 'X', 'Discard staged preview'],
    ['Verse & display', 'next-part', ']', ']', 'Next verse portion (stage output)'],
    ['Verse & display', 'prev-part', '[', '[', 'Previous verse portion (stage output)'],
    ['Audio', 'toggle-tts', 'm', 'M', 'Mute / unmute TTS'],
    ['Audio', 'replay-audio', 'r', 'R', 'Replay current verse audio'],
    ['Audio', 'stop-audio', 'escape', 'Esc', 'Stop audio playback'],
    ['Session', 'go-live', 'g', 'G', 'Start / stop listening · press again to stop'],
    ['Display', 'zoom-in', 'mod+plus', 'MOD +', 'Zoom in'],
    ['Display', 'zoom-out', 'mod+dash', 'MOD −', 'Zoom out'],
    ['Display', 'zoom-reset', 'mod+zero', 'MOD 0', 'Reset zoom'],
    ['Panels', 'show-shortcuts', '?', '?', 'Show keyboard shortcuts'],
    ['Panels', 'open-alert', 'a', 'A', 'Open alert banner'],
    ['Panels', 'clear-alert', 'shift+c', '⇧ C', 'Clear the active alert banner'],
    ['Panels', 'open-design', 'd', 'D', 'Open display design'],
    ['Panels', 'open-outputs', 'shift+o', '⇧ O', 'Open outputs'],
    ['Panels', 'open-settings', ',', ',', 'Open settings'],
    ['Panels', 'toggle-diagnostics', 'mod+shift+d', 'MOD ⇧ D', 'Toggle diagnostics'],
  ];

  it('holds every entry in its group, in order, with its key, caps and label', () => {
    const shown = SHORTCUT_GROUPS.flatMap((g) => g.items.map((s) => [g.group, s.id, s.key, s.keys.join(' '), s.label]));
    const expected = TABLE.map(([g, id, key, caps, label]) => [g, id, key, caps.replace('MOD', MOD_KEY_LABEL), label]);
    expect(shown).toEqual(expected);
    expect(ALL_SHORTCUTS.map((s) => s.id)).toEqual(TABLE.map((r) => r[1]));
  });

  it.each([
    ['MacIntel', 'whatever', true],
    ['Linux x86_64', 'Mozilla/5.0 (Macintosh)', false],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', true],
    ['', 'Mozilla/5.0 (X11; Linux x86_64)', false],
    [undefined, undefined, false],
  ])('platform %j with user agent %j is a Mac: %s', (platform, ua, expected) => {
    expect(detectMac(platform, ua)).toBe(expected);
  });
});
