// The console read as the operator reads it. Random sequences of the operator's presses (stage,
// Present from the Bible Reader and the deck, Take, Discard, Escape, the output switch, steps, Space,
// Escape and Enter held down, the window losing the focus) run against a service that answers every
// request, but late and in any order: it handles the requests it holds in any order, and delivers
// their answers in any order.
//
// Each press means what the console showed when it was made: a Take takes the verse that showed as
// staged, a step steps from the Program verse that showed, a press whose control was not there does
// nothing, the switch sets the output, Escape clears. Read in press order with answers that come at
// once, that is the console's own algorithm; slow answers change when things show, never what a
// press means. So once every answer is in, the service, the console and the display show what the
// presses mean; and whenever no request is in flight, the console says what the service shows.
import { act, renderHook } from '@testing-library/react';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { stepChapter, stepVerse, targetReference } from '../rules/program';
import type { BibleMetadata } from '../bibleMetadata';
import { record, route, useFakeService, verse } from './fakeService.testkit';
import { pressMeaning, type Shown } from './pressMeaning.testkit';
import { useConsoleCommands } from './useConsoleCommands';
import { useConsoleController } from './useConsoleController';

useFakeService();

// The fake service's Bible: Genesis 1 (31 verses) and 2 (25 verses).
const META: BibleMetadata = { books: [{ name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] }] };
const verseOf = (reference: string) => {
  const [, chapter, n] = /(\d+):(\d+)$/.exec(reference)!;
  return verse('Genesis', 'GEN', +chapter, +n);
};
const ref = (n: number) => `Genesis 1:${n}`;

/** A request the service holds: handled (its effect on the service) and answered, each when the test says. */
interface Held {
  call: string;
  handled: boolean;
  handle: () => void;
  answer: () => void;
}

/**
 * A service that holds every request that changes what the screens show. Its display shows the
 * verse on air while the output is not switched off, as the stand-in's displays do.
 */
function holdingService() {
  const held: Held[] = [];
  const service = { program: null as string | null, output: null as boolean | null, held };
  const screenCall = (path: string, body: { reference?: string } | undefined): string | null => {
    if (path.startsWith('/api/scripture/override/')) return `override ${body?.reference}`;
    if (path.startsWith('/api/scripture/clear/')) return 'clear';
    if (/^\/api\/control\/[^/]+\/key$/.test(path)) return 'key';
    const output = /^\/api\/control\/[^/]+\/output\/(on|off)$/.exec(path);
    return output ? `output ${output[1]}` : null;
  };
  vi.mocked(fetch).mockImplementation(async (input, init) => {
    const { url, method, body } = record(String(input), init);
    const call = screenCall(url.pathname, body as { reference?: string });
    if (call === null) return route(url.pathname, method, body);
    return new Promise<Response>((resolve) => {
      let response: Response | null = null;
      const entry: Held = {
        call,
        handled: false,
        handle: () => {
          entry.handled = true;
          if (call === 'key') response = Response.json({ api_key: 'K' });
          else if (call.startsWith('override ')) {
            service.program = call.slice('override '.length);
            response = Response.json({ verses: [verseOf(service.program)] });
          } else {
            if (call === 'clear') service.program = null;
            else service.output = call === 'output on';
            response = Response.json({ ok: true });
          }
        },
        answer: () => resolve(response!),
      };
      held.push(entry);
    });
  });
  return { service, display: () => (service.output !== false ? service.program : null) };
}

/** Lets the answers given and the requests they release run their course. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
  });

/** The operator's presses and the service's moves. */
type Action =
  | { kind: 'stage'; n: number }
  | { kind: 'present'; n: number; from: 'reader' | 'deck' }
  | { kind: 'take' | 'discard'; by: 'button' | 'key' }
  | { kind: 'switch' }
  | { kind: 'step'; key: 'ArrowRight' | 'ArrowLeft'; shift: boolean }
  | { kind: 'stageFirstOnDeck' }
  | { kind: 'tap' | 'down' | 'repeat' | 'up'; key: HeldKey }
  | { kind: 'blur' }
  | { kind: 'handle' | 'answer'; pick: number };

type HeldKey = 'Space' | 'Escape' | 'Enter';
const KEYS: Record<HeldKey, string> = { Space: ' ', Escape: 'Escape', Enter: 'Enter' };

/** The focused control: the Bible Reader's Present button of one verse. */
const FOCUSED = 2;

async function run(actions: Action[], finish: number[]) {
  const { service, display } = holdingService();
  const hook = renderHook(() => {
    const c = useConsoleController();
    useConsoleCommands(c, { openAlert: () => undefined });
    return c;
  });
  try {
    for (let i = 0; i < 50 && !hook.result.current.state.metadataReady; i++) await settle();
    expect(hook.result.current.state.metadataReady).toBe(true);
    const c = () => hook.result.current;
    act(() => [1, 2, 3].forEach((n) => c().queueVerse(verseOf(ref(n)))));

    const shown = (): Shown => {
      const s = c().stateRef.current;
      return { program: s.programVerse?.reference ?? null, staged: s.staged ? (s.previewVerse?.reference ?? null) : null, live: s.displayLive };
    };
    const presses = pressMeaning({ program: null, staged: null, live: true, output: null });
    const { meaning, log } = presses;
    const steppedFrom = (program: string, key: string, shift: boolean) => {
      const dir = key === 'ArrowRight' ? 1 : -1;
      const v = verseOf(program);
      const target = shift ? stepChapter(META, v.book, v.chapter, dir) : stepVerse(META, v, dir);
      return target ? targetReference(target) : null;
    };

    // The focused control, and what Chromium does with a key the page leaves to it: Enter going
    // down (a repeat too) clicks it; Space going down arms it (a repeat arms it again after the
    // window lost the focus) and its release clicks it when armed. A click is the operator's press
    // only when the key's press went to the control: the clicks of repeats mean nothing.
    const button = document.createElement('button');
    document.body.append(button);
    button.focus();
    const click = (byPress: boolean) => {
      if (byPress) presses.present(ref(FOCUSED), 'click Present');
      else presses.note(`a repeat clicks Present ${ref(FOCUSED)}`);
      act(() => void c().presentVerse(verseOf(ref(FOCUSED))));
    };
    const space = { armed: false, pressed: false };
    const down = new Set<HeldKey>();
    const key = (k: HeldKey, type: 'keydown' | 'keyup', repeat = false) => {
      const before = shown();
      const e = new KeyboardEvent(type, { key: KEYS[k], code: k, repeat, bubbles: true, cancelable: true });
      act(() => void button.dispatchEvent(e));
      const press = type === 'keydown' && !repeat;
      // A press runs a console command when its control shows.
      if (press && k === 'Space' && before.staged !== null) presses.take(before.staged, 'Space takes');
      if (press && k === 'Escape') presses.clear();
      if (press && k === 'Space') space.pressed = !e.defaultPrevented;
      if (!e.defaultPrevented) {
        if (type === 'keydown' && k === 'Enter') click(press);
        if (type === 'keydown' && k === 'Space') space.armed = true;
        if (type === 'keyup' && k === 'Space' && space.armed) click(space.pressed);
      }
      if (type === 'keyup' && k === 'Space') space.armed = space.pressed = false;
    };

    /** A key the console takes at its press, pressed and let go at once. */
    const tap = (k: string, code: string, shiftKey = false) => {
      for (const type of ['keydown', 'keyup']) act(() => void button.dispatchEvent(new KeyboardEvent(type, { key: k, code, shiftKey, bubbles: true, cancelable: true })));
    };

    /** One of the requests the service holds, handled or not yet. */
    const heldOne = (pick: number, handled: boolean) => {
      const some = service.held.filter((h) => h.handled === handled);
      return some.length > 0 ? some[pick % some.length] : null;
    };

    const step = async (a: Action) => {
      const s = shown();
      switch (a.kind) {
        case 'stage':
          presses.stage(ref(a.n));
          act(() => c().stageVerse(verseOf(ref(a.n))));
          break;
        case 'stageFirstOnDeck': {
          const first = c().stateRef.current.deck[0];
          if (first) presses.stage(first.verse.reference, 'B stages');
          tap('b', 'KeyB');
          break;
        }
        case 'present': {
          if (a.from === 'reader') {
            presses.present(ref(a.n));
            act(() => void c().presentVerse(verseOf(ref(a.n))));
          } else {
            const item = c().stateRef.current.deck.find((i) => i.verse.reference === ref(a.n));
            if (!item) return;
            presses.present(ref(a.n), 'Present On Deck');
            act(() => void c().presentDeckItem(item));
          }
          break;
        }
        case 'take':
          if (a.by === 'key') return step({ kind: 'tap', key: 'Space' });
          // The Take button shows while a verse is staged.
          if (s.staged === null) return;
          presses.take(s.staged);
          act(() => void c().takePreview());
          break;
        case 'discard':
          if (s.staged === null) return;
          presses.discard();
          if (a.by === 'button') act(() => c().discardPreview());
          else tap('x', 'KeyX');
          break;
        case 'switch':
          presses.toggle(s.live);
          act(() => void c().setDisplayLive(!s.live));
          break;
        case 'step': {
          const target = s.program ? steppedFrom(s.program, a.key, a.shift) : null;
          if (target) presses.step(target);
          tap(a.key, a.key, a.shift);
          break;
        }
        case 'tap':
          if (down.has(a.key)) return;
          key(a.key, 'keydown');
          key(a.key, 'keyup');
          break;
        case 'down':
          if (down.has(a.key)) return;
          down.add(a.key);
          key(a.key, 'keydown');
          break;
        case 'repeat':
          if (!down.has(a.key)) return;
          log.push(`${a.key} repeat`);
          key(a.key, 'keydown', true);
          break;
        case 'up':
          if (!down.delete(a.key)) return;
          log.push(`${a.key} up`);
          key(a.key, 'keyup');
          break;
        case 'blur':
          log.push('the window loses the focus and gets it back');
          act(() => void window.dispatchEvent(new FocusEvent('blur')));
          space.armed = false;
          act(() => void window.dispatchEvent(new FocusEvent('focus')));
          break;
        case 'handle':
        case 'answer': {
          const h = heldOne(a.pick, a.kind === 'answer');
          if (!h) return;
          if (a.kind === 'handle') h.handle();
          else {
            service.held.splice(service.held.indexOf(h), 1);
            act(() => h.answer());
          }
          break;
        }
      }
      await settle();
      // Nothing in flight: the console says what the service shows.
      if (service.held.length === 0) {
        const now = shown();
        expect({ program: now.program, onAir: now.live ? now.program : null }, log.join(' · ')).toEqual({ program: service.program, onAir: display() });
      }
    };

    for (const a of actions) await step(a);
    for (const k of [...down]) await step({ kind: 'up', key: k });
    // Every answer comes in: handled and answered in an order of the test's choice.
    for (let i = 0; service.held.length > 0 && i < 200; i++) {
      const pick = finish[i % finish.length];
      const handle = heldOne(pick, false) !== null && (pick % 2 === 0 || heldOne(pick, true) === null);
      await step({ kind: handle ? 'handle' : 'answer', pick });
    }
    expect(service.held.map((h) => h.call), 'requests left').toEqual([]);
    const end = shown();
    const where = log.join(' · ');
    expect({ service: { program: service.program, output: service.output }, display: display() }, where).toEqual({
      service: { program: meaning.program, output: meaning.output },
      display: meaning.live ? meaning.program : null,
    });
    expect(end, where).toEqual({ program: meaning.program, staged: meaning.staged, live: meaning.live });
  } finally {
    hook.unmount();
    document.body.replaceChildren();
  }
}

const n = fc.integer({ min: 1, max: 3 });
const heldKey = fc.constantFrom<HeldKey>('Space', 'Escape', 'Enter');
const move = fc.nat(7);
const action: fc.Arbitrary<Action> = fc.oneof(
  n.map((n) => ({ kind: 'stage' as const, n })),
  fc.record({ kind: fc.constant('present' as const), n, from: fc.constantFrom('reader' as const, 'deck' as const) }),
  fc.record({ kind: fc.constantFrom('take' as const, 'discard' as const), by: fc.constantFrom('button' as const, 'key' as const) }),
  fc.constant({ kind: 'switch' as const }),
  fc.record({ kind: fc.constant('step' as const), key: fc.constantFrom('ArrowRight' as const, 'ArrowLeft' as const), shift: fc.boolean() }),
  fc.constant({ kind: 'stageFirstOnDeck' as const }),
  fc.record({ kind: fc.constantFrom('tap' as const, 'down' as const, 'repeat' as const, 'up' as const), key: heldKey }),
  fc.constant({ kind: 'blur' as const }),
  move.map((pick) => ({ kind: 'handle' as const, pick })),
  move.map((pick) => ({ kind: 'answer' as const, pick })),
  move.map((pick) => ({ kind: 'answer' as const, pick })),
);

afterEach(() => document.body.replaceChildren());

describe('every press means what the console showed when it was made', () => {
  it(
    'for every sequence of presses, with every answer late and in any order',
    async () => {
      await fc.assert(
        fc.asyncProperty(fc.array(action, { maxLength: 40, size: 'max' }), fc.array(fc.nat(7), { minLength: 1, maxLength: 8 }), run),
        propertyRuns(200),
      );
    },
    propertyTimeout,
  );
});
