import { describe, expect, it } from 'vitest';
import { ALL_SHORTCUTS, SHORTCUT_GROUPS, detectMac, matchShortcut } from '.';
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
  it('lists every group in order and every entry once', () => {
    expect(SHORTCUT_GROUPS.map((g) => g.group)).toEqual([
      'Verse & display',
      'Audio',
      'Session',
      'Display',
      'Panels',
    ]);
    const ids = ALL_SHORTCUTS.map((s) => s.id);
    expect(ids).toHaveLength(25);
    expect(new Set(ids).size).toBe(25);
    expect(ALL_SHORTCUTS.find((s) => s.id === 'zoom-out')?.keys[1]).toBe('\u2212');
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
