import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { consoleCommands, createConsoleKeys, createGoLivePress, dispatchConsoleKey, dispatchVoiceCommand, keyLayerOpen, type CommandContext } from './commands';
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
  return { ops, commands, press, state };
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

  describe('a held key', () => {
    /** A key held down: its press, then repeats; what each event did. */
    function hold(over: Partial<ConsoleState>, extra: Partial<Omit<CommandContext, 'state' | 'ops'>> = {}) {
      const rig = setup(over, extra);
      const keys = createConsoleKeys(() => rig.commands);
      const event = (key: string, repeat: boolean, target: EventTarget = document.body) => {
        const e = { key, code: key === ' ' ? 'Space' : key, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, repeat, target, preventDefault: vi.fn() };
        const taken = repeat ? keys.takeRepeat(e) : keys.press(e);
        return { taken, prevented: e.preventDefault.mock.calls.length > 0 };
      };
      const up = (key: string) => {
        const preventDefault = vi.fn();
        keys.release({ key, code: key === ' ' ? 'Space' : key, preventDefault });
        return preventDefault.mock.calls.length > 0;
      };
      return { ...rig, keys, down: (key: string, target?: EventTarget) => event(key, false, target), repeat: (key: string, target?: EventTarget) => event(key, true, target), up };
    }

    it.each([
      ['Space takes once', ' ', { staged: true, previewVerse: verse }, false, { takePreview: 1 }],
      ['G presses go-live once', 'g', {}, false, { goLive: 1 }],
      ['Escape clears once', 'Escape', { programVerse: verse }, false, { clearDisplay: 1 }],
      ['Escape that stopped the audio never clears the display', 'Escape', {}, true, { stopAudio: 1, clearDisplay: 0 }],
      ['→ steps on every repeat', 'ArrowRight', { programVerse: verse }, false, { navigateVerse: 4 }],
    ] as const)('%s; every repeat is the console\'s, also once the command no longer applies', (_n, key, over, playing, calls) => {
      const h = hold(over as Partial<ConsoleState>, { playing });
      expect(h.down(key)).toEqual({ taken: true, prevented: true });
      for (let i = 0; i < 3; i++) expect(h.repeat(key)).toEqual({ taken: true, prevented: true });
      // The console has moved on (the verse taken, the display cleared): the repeats are still its own.
      Object.assign(h.state, { staged: false, programVerse: null });
      expect(h.repeat(key, document.createElement('button'))).toEqual({ taken: true, prevented: true });
      for (const [op, n] of Object.entries(calls)) expect(h.ops[op], op).toHaveBeenCalledTimes(n);
      expect(h.up(key)).toBe(true);
      // Released, the key's next event is a press again.
      expect(h.repeat(key)).toEqual({ taken: false, prevented: false });
    });

    it('a key whose press the console left alone keeps its repeats with the browser, even once its command applies', () => {
      const h = hold({});
      expect(h.down(' ')).toEqual({ taken: false, prevented: false });
      Object.assign(h.state, { staged: true, previewVerse: verse });
      expect(h.repeat(' ')).toEqual({ taken: false, prevented: false });
      expect(h.up(' ')).toBe(false);
      expect(h.ops.takePreview).not.toHaveBeenCalled();
      expect(h.down(' ')).toEqual({ taken: true, prevented: true });
      expect(h.ops.takePreview).toHaveBeenCalledTimes(1);
    });

    it('O held: the search field it focused gets none of the repeats; the key is the console\'s until its release or its next press', () => {
      const h = hold({});
      const input = document.createElement('input');
      document.body.append(input);
      h.down('o');
      expect(h.repeat('o', input)).toEqual({ taken: true, prevented: true });
      expect(h.ops.focusOverride).toHaveBeenCalledTimes(1);
      // Released while the window had no focus: the release never came, the next press decides.
      expect(h.down('o', input)).toEqual({ taken: false, prevented: false });
      expect(h.repeat('o', input).taken).toBe(false);
    });

    it.each([
      ['on a button', () => document.createElement('button'), true],
      ['on a verse of the Bible Reader', () => Object.assign(document.createElement('li'), { tabIndex: 0 }), true],
      ['in a text field', () => document.createElement('input'), true],
      ['in a text area, where it types a new line', () => document.createElement('textarea'), false],
    ])('Enter held %s: its repeats are no press (taken: %s)', (_n, make, taken) => {
      const h = hold({});
      const target = make();
      document.body.append(target);
      expect(h.down('Enter', target)).toEqual({ taken: false, prevented: false });
      expect(h.repeat('Enter', target)).toEqual({ taken, prevented: taken });
    });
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
    ['Escape that a tooltip closed on (no key-owning layer at the press) clears', 'Escape', { handled: true, layerOpen: false, handledByLayer: true }, 'clearDisplay'],
    ['Escape that a dialog closed on is spent', 'Escape', { handled: true, layerOpen: true, handledByLayer: true }, null],
    ['Escape nothing handled clears, the diagnostics overlay open or not', 'Escape', { handled: false, layerOpen: false, handledByLayer: false }, 'clearDisplay'],
    ['Escape that cancelled a keyboard drag stays with the drag', 'Escape', { handled: true, layerOpen: false, handledByLayer: false }, null],
    ['Space that picked up a drag handle or opened a list or menu trigger stays with it', ' ', { handled: true, layerOpen: false, handledByLayer: false }, null],
    ['Space nothing handled takes the staged verse', ' ', { handled: false, layerOpen: false, handledByLayer: false }, 'takePreview'],
    ['a handled key runs nothing when the facts are unknown', ' ', { handled: true }, null],
  ] as const)('%s', (_n, key, facts, op) => {
    const { ops, commands } = setup({ programVerse: verse, staged: true, previewVerse: verse });
    const { handled, ...press } = facts;
    const ran = dispatchConsoleKey(
      { key, code: '', shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, target: document.body, defaultPrevented: handled, preventDefault: vi.fn() },
      commands,
      document,
      'layerOpen' in press ? press : undefined,
    );
    expect(ran).toBe(op !== null);
    for (const name of ['clearDisplay', 'takePreview']) expect(ops[name]).toHaveBeenCalledTimes(name === op ? 1 : 0);
  });

  it('a letter typed on a focused list trigger picks from its list and stages nothing', () => {
    const { ops, press } = setup({ deck: [{ verse }] } as unknown as Partial<ConsoleState>);
    const trigger = document.createElement('button');
    trigger.setAttribute('role', 'combobox');
    document.body.append(trigger);
    expect(press('b', {}, trigger).ran).toBe(false);
    expect(press('b').ran).toBe(true);
    expect(ops.stageVerse).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['tooltip', null, false],
    ['dialog', null, true],
    ['dialog', 'false', false],
    ['alertdialog', null, true],
    ['menu', null, true],
    ['listbox', null, true],
  ])('a %s (aria-modal %s) counts as a key-owning layer: %s', (role, modal, owns) => {
    const el = document.createElement('div');
    el.setAttribute('role', role);
    if (modal) el.setAttribute('aria-modal', modal);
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
