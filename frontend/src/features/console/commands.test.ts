import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { consoleCommands, createGoLivePress, dispatchConsoleKey, dispatchVoiceCommand, keyLayerOpen, type CommandContext } from './commands';
import type { ConsoleState } from './types';

const verse = { reference: 'John 3:16', canonical: 'JHN:3:16', book: 'John', chapter: 3, verse: 16, text: 't' };

function setup(over: Partial<ConsoleState> = {}, extra: Partial<Omit<CommandContext, 'state' | 'ops'>> = {}) {
  const ops = new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get: (target, name: string) => (target[name] ??= vi.fn()),
  });
  const state = { sessionId: 'S', programVerse: null, staged: false, previewVerse: null, deck: [], banner: null, diagnosticsVisible: false, ...over } as ConsoleState;
  const commands = consoleCommands({
    state,
    navigation: { prevVerse: true, nextVerse: true, prevChapter: true, nextChapter: true },
    playing: false,
    channels: [],
    ops: ops as unknown as CommandContext['ops'],
    ...extra,
  });
  const press = (key: string, mods: Partial<KeyboardEvent> = {}, target: EventTarget | null = document.body) => {
    const preventDefault = vi.fn();
    const ran = dispatchConsoleKey({ key, code: '', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods, target, preventDefault }, commands);
    return { ran, prevented: preventDefault.mock.calls.length > 0 };
  };
  return { ops, commands, press };
}

afterEach(() => document.body.replaceChildren());

describe('keyboard commands', () => {
  it.each([
    ['b stages the first deck item', 'b', {}, { deck: [{ verse }] }, 'stageVerse'],
    ['Space takes a staged verse', ' ', {}, { staged: true, previewVerse: verse }, 'takePreview'],
    ['→ steps the verse', 'ArrowRight', {}, { programVerse: verse }, 'navigateVerse'],
    ['⇧→ steps the chapter', 'ArrowRight', { shiftKey: true }, { programVerse: verse }, 'navigateChapter'],
    ['Esc clears the display in silence', 'Escape', {}, {}, 'clearDisplay'],
    ['Ctrl+Shift+D toggles diagnostics', 'D', { ctrlKey: true, shiftKey: true }, {}, 'setDiagnosticsVisible'],
  ] as const)('%s', (_n, key, mods, state, op) => {
    const { ops, press } = setup(state as Partial<ConsoleState>);
    expect(press(key, mods as Partial<KeyboardEvent>)).toEqual({ ran: true, prevented: true });
    expect(ops[op]).toHaveBeenCalledTimes(1);
  });

  it('runs nothing when its condition fails, and lets the browser keep the key', () => {
    const { ops, press } = setup();
    expect(press('b')).toEqual({ ran: false, prevented: false });
    expect(press(' ')).toEqual({ ran: false, prevented: false });
    expect(ops.stageVerse).not.toHaveBeenCalled();
  });

  it('Escape stops the audio instead of clearing while read-aloud plays', () => {
    const { ops, press } = setup({}, { playing: true });
    press('Escape');
    expect(ops.stopAudio).toHaveBeenCalledTimes(1);
    expect(ops.clearDisplay).not.toHaveBeenCalled();
  });

  it('ignores keys typed in a field and any key while a dialog is open', () => {
    const { ops, press } = setup({ deck: [{ verse }] } as unknown as Partial<ConsoleState>);
    const input = document.createElement('input');
    document.body.append(input);
    expect(press('b', {}, input).ran).toBe(false);
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    expect(press('b').ran).toBe(false);
    expect(ops.stageVerse).not.toHaveBeenCalled();
    // A non-modal dialog (the diagnostics overlay) leaves the keys to the console.
    dialog.setAttribute('aria-modal', 'false');
    expect(press('b').ran).toBe(true);
  });

  it('leaves a key alone that a dialog already handled', () => {
    const { ops, press } = setup({ programVerse: verse });
    expect(press('Escape', { defaultPrevented: true }).ran).toBe(false);
    expect(ops.clearDisplay).not.toHaveBeenCalled();
    expect(press('Escape').ran).toBe(true);
  });

  it.each([
    ['a tooltip closed on it (no key-owning layer at the press)', true, false, true],
    ['a dialog closed on it', true, true, false],
    ['nothing handled it', false, false, true],
  ])('Escape that %s: clears the display %s', (_n, handled, layerAtPress, clears) => {
    const { ops, commands } = setup({ programVerse: verse });
    const ran = dispatchConsoleKey(
      { key: 'Escape', code: '', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, target: document.body, defaultPrevented: handled, preventDefault: vi.fn() },
      commands,
      document,
      layerAtPress,
    );
    expect(ran).toBe(clears);
    expect(ops.clearDisplay).toHaveBeenCalledTimes(clears ? 1 : 0);
  });

  it.each([
    ['tooltip', false],
    ['dialog', true],
    ['alertdialog', true],
    ['menu', true],
    ['listbox', true],
  ])('a %s counts as a key-owning layer: %s', (role, owns) => {
    const el = document.createElement('div');
    el.setAttribute('role', role);
    document.body.append(el);
    expect(keyLayerOpen()).toBe(owns);
  });

  it('steps the first paginated channel with ] and does nothing without one', () => {
    const paged = setup({ programVerse: verse }, { channels: [{ id: 'a' }, { id: 'b', pagination: { mode: 'auto' } }] as never });
    paged.press(']');
    expect(paged.ops.stepChannelPart).toHaveBeenCalledWith('b', { delta: 1 });
    const flat = setup({ programVerse: verse }, { channels: [{ id: 'a', pagination: { mode: 'off' } }] as never });
    expect(flat.press(']').ran).toBe(false);
  });
});

describe('voice commands', () => {
  it('runs "next verse" with a Program verse, and says it is unavailable without one', () => {
    const info = vi.spyOn(toast, 'info');
    const success = vi.spyOn(toast, 'success');
    const without = setup();
    dispatchVoiceCommand('next_verse', 'next verse', without.commands);
    expect(without.ops.navigateVerse).not.toHaveBeenCalled();
    expect(info).toHaveBeenCalledWith('Voice: "next verse" — Next verse unavailable');
    const withVerse = setup({ programVerse: verse });
    dispatchVoiceCommand('next_verse', 'next verse', withVerse.commands);
    expect(withVerse.ops.navigateVerse).toHaveBeenCalledWith(1);
    expect(success).toHaveBeenCalledWith('Voice: Next verse');
    dispatchVoiceCommand('first_verse', 'first', withVerse.commands);
    expect(withVerse.ops.navigateVerse).toHaveBeenCalledTimes(1);
  });
});

describe('go-live key', () => {
  it('starts when idle; while live a second press within 3 s stops, a press after 4 s only hints again', () => {
    vi.useFakeTimers();
    let listening = false;
    const start = vi.fn();
    const stop = vi.fn();
    const hint = vi.fn();
    const g = createGoLivePress({ listening: () => listening, start, stop, hint });
    g.press();
    expect(start).toHaveBeenCalledTimes(1);
    listening = true;
    g.press();
    vi.advanceTimersByTime(2900);
    g.press();
    expect([hint.mock.calls.length, stop.mock.calls.length]).toEqual([1, 1]);
    g.press();
    vi.advanceTimersByTime(4000);
    g.press();
    expect([hint.mock.calls.length, stop.mock.calls.length]).toEqual([3, 1]);
    g.dispose();
    vi.useRealTimers();
  });
});
