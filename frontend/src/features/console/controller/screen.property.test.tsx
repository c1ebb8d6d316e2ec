// The console and the room, read as the operator reads them. Random sequences over every road that
// changes what the room shows (the list is the room sender's own: a road added to the sender must be
// added here, or this file does not compile, and the type check of the test files runs in the suite)
// run against a service that answers late, in any order, and refuses once: it handles the requests it
// holds in any order, delivers their answers in any order, refuses one when the test says, lets the
// console give up on one that may still land after, restarts (with the console listening or not),
// detects verses and moves its Program itself at any moment, its news reaching the console's stream
// before or after its displays. The console may also load again while a verse is on air. The display
// pages are drawn by the display page's own reducer, fed what the service sends them; the console's
// own display feed hears the same.
//
// The oracle reads the display pages, the service and the console's screen. Whenever nothing is in
// flight (no request held, no refused one waiting for its retry) and the console does not mark its
// Live monitor, the console's Live monitor and switch, the service and every open display page agree,
// down to the text drawn. A blank never waits: Escape's clear and the switch's output off leave at the
// press, whatever is held. Each press means what the console showed when it was made, whatever the
// answers' timing: once every answer is in, the console shows what the presses mean (read in press
// order), unless the service refused or lost a verse asked for (its press then meant nothing, and what
// came after may read it otherwise).
import { act, renderHook } from '@testing-library/react';
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_EVENTS, dispatchAppEvent } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import { parseMessage } from '@/lib/service';
import type { HighlightRange } from '@/lib/theme/types';
import { displayReducer, initialDisplayState, type DisplayState } from '@/pages/display/displayState';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { stepChapter, stepVerse, targetReference } from '../rules/program';
import type { BibleMetadata } from '../bibleMetadata';
import { retryTiming, type RoomRoad } from '../room/sender';
import { record, route, sockets, useFakeService, verse } from './fakeService.testkit';
import { pressMeaning, type Shown } from './pressMeaning.testkit';
import { useConsoleCommands } from './useConsoleCommands';
import { useConsoleController } from './useConsoleController';

useFakeService();
beforeEach(() => {
  // The page cannot reach a microphone here; listening goes on without one.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

// The fake service's Bible: Genesis 1 (31 verses) and 2 (25 verses).
const META: BibleMetadata = { books: [{ name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] }] };
const verseOf = (reference: string, translation = 'kjv'): ScriptureVerse => {
  const [, chapter, n] = /(\d+):(\d+)$/.exec(reference)!;
  const v = verse('Genesis', 'GEN', +chapter, +n);
  return translation === 'kjv' ? v : { ...v, text: `[${translation.toUpperCase()}] ${v.text}` };
};
const ref = (n: number) => `Genesis 1:${n}`;
const emphasisKey = (ranges: HighlightRange[] | null | undefined) => (ranges && ranges.length > 0 ? JSON.stringify(ranges) : null);

/** A request the service holds: handled (its effect on the service), answered or failed, each when the test says. */
interface Held {
  call: string;
  handled: boolean;
  refused: boolean;
  /** The console gave up on it (its time ran out): no answer reaches it, but the service may still carry it out. */
  givenUp: boolean;
  handle: () => void;
  answer: () => void;
  /** No answer comes: the service went away, or the console stopped waiting. */
  fail: () => void;
}

interface Display {
  state: DisplayState;
}

/**
 * The service as the stand-in plays it: it holds every request that changes what the room shows;
 * a handled one changes its state and tells its displays (and the console's display feed) at once;
 * a refused one changes nothing. Verses come in its translation.
 */
function holdingService() {
  const held: Held[] = [];
  const svc = {
    program: null as ScriptureVerse | null,
    output: null as boolean | null,
    highlight: [] as HighlightRange[],
    /** Told anything since it started: a display that opens is sent the state, else nothing. */
    told: false,
    auto: true,
    translation: 'kjv',
    /** The strong verses of its last detection, which an advance indexes. */
    passage: [] as ScriptureVerse[],
  };
  const displays: Display[] = [];
  const reduce = displayReducer(() => null);
  /** Tells display pages (all of them, and the consoles' feeds, unless `to` names pages) a message. */
  const deliver = (message: object, to?: Display[]) => {
    const parsed = parseMessage(JSON.stringify(message));
    if (!parsed) throw new Error(`the display could not read ${JSON.stringify(message)}`);
    for (const d of to ?? displays) d.state = reduce(d.state, parsed);
    if (!to) for (const feed of sockets.feeds) if (feed.readyState === 1) feed.onmessage?.({ data: JSON.stringify(message) });
  };
  const shown = () => svc.program !== null && svc.output !== false;
  const programMessages = (): object[] => {
    if (!shown()) return [{ type: 'display_clear' }];
    const messages: object[] = [{ type: 'scripture', verses: [svc.program], transcript: '', timestamp: 0, detection_latency_ms: 0 }];
    if (svc.highlight.length > 0) messages.push({ type: 'verse_highlight', highlight: svc.highlight });
    return messages;
  };
  const tell = (to?: Display[]) => programMessages().forEach((m) => deliver(m, to));
  const putOnAir = (v: ScriptureVerse | null) => {
    svc.program = v;
    svc.highlight = [];
    svc.told = true;
    if (v === null || shown()) tell();
  };
  // A console's feed that opens is told the state, as a display is.
  sockets.opening = () => (svc.told ? programMessages() : []);

  const screenCall = (path: string, method: string): string | null => {
    if (path.startsWith('/api/scripture/override/')) return 'override';
    if (path.startsWith('/api/scripture/clear/')) return 'clear';
    if (path.startsWith('/api/scripture/reset/')) return 'reset';
    if (path.startsWith('/api/scripture/highlight/')) return 'highlight';
    if (/^\/api\/control\/[^/]+\/key$/.test(path)) return 'key';
    const output = /^\/api\/control\/[^/]+\/output\/(on|off)$/.exec(path);
    if (output && method === 'POST') return `output ${output[1]}`;
    return null;
  };
  vi.mocked(fetch).mockImplementation(async (input, init) => {
    const { url, method, body } = record(String(input), init);
    const b = body as { reference?: string; ranges?: HighlightRange[]; auto?: boolean } | undefined;
    if (url.pathname.endsWith('/broadcast-mode')) svc.auto = b?.auto === true;
    const range = /^\/api\/scripture\/range\/GEN\/(\d+)\/(\d+)\//.exec(url.pathname);
    const call = range ? `range ${range[1]}:${range[2]}` : screenCall(url.pathname, method);
    if (call === null) return route(url.pathname, method, body);
    return new Promise<Response>((resolve, reject) => {
      let response: Response | null = null;
      const name = call === 'override' ? `override ${b?.reference}` : call === 'highlight' ? `highlight ${JSON.stringify(b?.ranges)}` : call;
      const entry: Held = {
        call: name,
        handled: false,
        refused: false,
        givenUp: false,
        handle: () => {
          entry.handled = true;
          if (entry.refused) {
            response = Response.json({ detail: 'refused' }, { status: 503 });
            return;
          }
          // A verse fetched in a translation (the console's refetch).
          if (range) response = Response.json([verseOf(`Genesis ${range[1]}:${range[2]}`, url.searchParams.get('translation') ?? 'kjv')]);
          else if (call === 'key') response = Response.json({ api_key: 'K' });
          else if (call === 'override') {
            const v = verseOf(b!.reference!, svc.translation);
            putOnAir(v);
            response = Response.json({ verses: [v] });
          } else {
            // A reset starts the detection state over; what is on air stays.
            if (call === 'reset') svc.passage = [];
            else if (call === 'clear') putOnAir(null);
            else if (call === 'highlight') {
              svc.highlight = b?.ranges ?? [];
              svc.told = true;
              if (shown()) deliver({ type: 'verse_highlight', highlight: svc.highlight });
            } else {
              svc.output = call === 'output on';
              svc.told = true;
              tell();
            }
            response = Response.json({ ok: true });
          }
        },
        answer: () => resolve(response!),
        fail: () => reject(range ? new DOMException('stopped', 'AbortError') : new TypeError('no answer')),
      };
      held.push(entry);
    });
  });

  return {
    svc,
    held,
    displays,
    open: () => {
      const d: Display = { state: initialDisplayState(null, false, null) };
      displays.push(d);
      if (svc.told) tell([d]);
    },
    /** A display's link dropped and came back: it is sent the opening state; until then it keeps what it showed. */
    reconnect: (d: Display) => svc.told && tell([d]),
    close: (d: Display) => displays.splice(displays.indexOf(d), 1),
    /** A detection: its strong verse goes on air in auto mode; what the console is sent, and what the room is then told. */
    detect: (given: ScriptureVerse[]) => {
      const verses = given.map((v) => ({ ...v, text: verseOf(v.reference, svc.translation).text }));
      const strong = verses.filter((v) => (v.match_kind ?? 'direct') === 'direct' && (v.confidence ?? 0) >= 0.8);
      if (strong.length > 0) svc.passage = strong;
      const onAir = svc.auto && strong.length > 0 && strong[0].canonical !== svc.program?.canonical ? strong[0] : undefined;
      return { message: { type: 'scripture', verses, transcript: 'and God said', timestamp: 1, detection_latency_ms: 90 }, room: () => onAir && putOnAir(onAir) };
    },
    /** The service steps through the passage of its last detection. */
    advance: (index: number) => {
      if (index >= svc.passage.length) return null;
      const to = svc.passage[index];
      return { message: { type: 'display_verse_advance', verse_index: index }, room: () => putOnAir(to) };
    },
    /** The service switches the translation: its Program in the new one, every later verse too. */
    translate: () => {
      if (!svc.program) return null;
      svc.translation = svc.translation === 'kjv' ? 'esv' : 'kjv';
      const updated = [verseOf(svc.program.reference, svc.translation)];
      svc.program = updated[0];
      svc.passage = updated;
      const message = { type: 'translation_change', code: svc.translation, name: svc.translation.toUpperCase(), updated_verses: updated };
      return { message, room: () => shown() && deliver(message) };
    },
    /** The service stops and starts again: it forgets what it was told (not its translation); the requests it held get no answer. */
    restart: () => {
      held.splice(0).forEach((h) => !h.givenUp && h.fail());
      Object.assign(svc, { program: null, output: null, highlight: [], told: false, passage: [] });
    },
  };
}

/** Lets the answers given and the requests they release run their course. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 6; i++) await new Promise((r) => setTimeout(r, 0));
  });

type HeldKey = 'Space' | 'Escape' | 'Enter' | 'ArrowRight' | 'ArrowLeft';
const KEYS: Record<HeldKey, string> = { Space: ' ', Escape: 'Escape', Enter: 'Enter', ArrowRight: 'ArrowRight', ArrowLeft: 'ArrowLeft' };

/** The operator's presses and the service's moves; `streamFirst`: the move reaches the console's stream before the displays. */
type Action =
  | { kind: 'stage'; n: number }
  | { kind: 'stageFirstOnDeck' }
  | { kind: 'present'; n: number; from: 'reader' | 'deck' | 'search' }
  | { kind: 'take' | 'discard'; by: 'button' | 'key' }
  | { kind: 'switch' }
  | { kind: 'step'; key: 'ArrowRight' | 'ArrowLeft'; shift: boolean }
  | { kind: 'tap' | 'down' | 'repeat' | 'up'; key: HeldKey }
  | { kind: 'rebroadcast'; pick: number }
  | { kind: 'emphasis'; end: number | null }
  | { kind: 'detect'; verses: Array<{ n: number; confidence?: number; reading: boolean }>; streamFirst: boolean }
  | { kind: 'mode'; auto: boolean }
  | { kind: 'advance'; index: number; streamFirst: boolean }
  | { kind: 'translation'; streamFirst: boolean }
  | { kind: 'restart' }
  | { kind: 'reload' }
  | { kind: 'sessionReset' }
  | { kind: 'save' }
  | { kind: 'listen' }
  | { kind: 'display'; op: 'open' | 'drop' | 'close'; pick: number }
  | { kind: 'blur' }
  | { kind: 'handle' | 'answer' | 'refuse' | 'giveUp'; pick: number };

/** The focused control: the Bible Reader's Present button of one verse. */
const FOCUSED = 2;

function mountConsole() {
  return renderHook(() => {
    const c = useConsoleController();
    useConsoleCommands(c, { openAlert: () => undefined });
    return c;
  });
}

async function run(actions: Action[], finish: number[]) {
  // Each sequence starts on a page that stored nothing (a translation, a mode) in an earlier one.
  localStorage.clear();
  const service = holdingService();
  const { svc, held, displays } = service;
  let hook = mountConsole();
  const c = () => hook.result.current;
  /** The console page loads: its Bible metadata, its display feed's first look at the room, its deck. */
  const loaded = async () => {
    for (let i = 0; i < 50 && !c().state.metadataReady; i++) await settle();
    expect(c().state.metadataReady).toBe(true);
    await act(() => Promise.race([c().roomIdle(), new Promise((r) => setTimeout(r, 50))]));
    act(() => [1, 2, 3].forEach((n) => c().queueVerse(verseOf(ref(n)))));
  };
  try {
    await loaded();

    // The console listens: its socket opens and the service greets it.
    const toConsole = (message: object) => {
      const stream = c().stateRef.current.listening ? sockets.list.at(-1) : undefined;
      act(() => stream?.onmessage?.({ data: JSON.stringify(message) }));
    };
    const greet = () => {
      act(() => sockets.list.at(-1)?.onopen?.());
      toConsole({ type: 'status', status: 'ready', message: 'Listening' });
    };
    const listen = () => {
      act(() => c().startListening());
      greet();
    };
    listen();
    service.open();

    const shown = (): Shown => {
      const s = c().stateRef.current;
      return {
        program: s.programVerse?.reference ?? null,
        staged: s.staged ? (s.previewVerse?.reference ?? null) : null,
        live: s.displayLive,
        emphasis: s.programVerse ? emphasisKey(s.highlight) : null,
      };
    };
    const presses = pressMeaning({ program: null, staged: null, live: true, emphasis: null, output: null });
    const { meaning, log } = presses;
    /** A verse asked for was refused or lost: its press meant nothing, so the reading in press order no longer holds. */
    let askRefused = false;
    /** Requests the console sent since the service held `count` (a blank must not wait for any of them to be answered). */
    const sentSince = (count: number) => held.slice(count).map((h) => h.call);
    /**
     * The verse last asked for while its answer is still to come (its request once sent): a move of
     * the service that comes meanwhile crosses it, and the press stands.
     */
    let pendingAsk: { reference: string; known: Set<Held>; entry: Held | null } | null = null;
    const asked = (reference: string) => {
      if (pendingAsk?.reference !== reference || pendingAsk.entry?.handled) pendingAsk = { reference, known: new Set(held), entry: null };
    };
    /** Finds the request of the verse asked for once it is sent (looked for after every step, before any answer). */
    const track = () => {
      if (pendingAsk && !pendingAsk.entry) pendingAsk.entry = held.find((h) => !pendingAsk!.known.has(h) && h.call === `override ${pendingAsk!.reference}`) ?? null;
    };
    const crossing = () => {
      track();
      return pendingAsk !== null && (pendingAsk.entry === null || held.includes(pendingAsk.entry));
    };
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
      asked(ref(FOCUSED));
      act(() => void c().presentVerse(verseOf(ref(FOCUSED))));
    };
    const space = { armed: false, pressed: false };
    const down = new Set<HeldKey>();
    /** Keys whose press ran a console command: their repeats are the console's. */
    const consoleHeld = new Set<HeldKey>();
    const key = (k: HeldKey, type: 'keydown' | 'keyup', repeat = false) => {
      const before = shown();
      const sent = held.length;
      const e = new KeyboardEvent(type, { key: KEYS[k], code: k, repeat, bubbles: true, cancelable: true });
      act(() => void button.dispatchEvent(e));
      const press = type === 'keydown' && !repeat;
      const arrow = k === 'ArrowRight' || k === 'ArrowLeft';
      if (press) {
        if (e.defaultPrevented) consoleHeld.add(k);
        else consoleHeld.delete(k);
      }
      // A press runs a console command when its control shows; a held arrow's repeats step on.
      if (arrow && type === 'keydown' && (press || consoleHeld.has(k)) && before.program) {
        const target = steppedFrom(before.program, k, false);
        if (target) {
          presses.step(target);
          asked(target);
        }
      }
      if (press && k === 'Space' && before.staged !== null) {
        presses.take(before.staged, 'Space takes');
        asked(before.staged);
      }
      if (press && k === 'Escape') {
        presses.clear();
        pendingAsk = null;
        // A blank never waits: the clear and the output switch's key leave at the press, whatever is held.
        expect(sentSince(sent), log.join(' · ')).toEqual(expect.arrayContaining(['clear', 'key']));
      }
      if (press && k === 'Space') space.pressed = !e.defaultPrevented;
      if (!e.defaultPrevented) {
        if (type === 'keydown' && k === 'Enter') click(press);
        if (type === 'keydown' && k === 'Space') space.armed = true;
        if (type === 'keyup' && k === 'Space' && space.armed) click(space.pressed);
      }
      if (type === 'keyup') {
        if (k === 'Space') space.armed = space.pressed = false;
        consoleHeld.delete(k);
      }
    };

    /** A key the console takes at its press, pressed and let go at once. */
    const tap = (k: string, code: string, shiftKey = false) => {
      for (const type of ['keydown', 'keyup']) act(() => void button.dispatchEvent(new KeyboardEvent(type, { key: k, code, shiftKey, bubbles: true, cancelable: true })));
    };

    /** One of the requests the service holds: handled or not yet (given up or not), or, for an answer, handled and still awaited. */
    const heldOne = (pick: number, which: 'unhandled' | 'awaited' | 'any') => {
      const some = held.filter((h) => (which === 'any' ? !h.givenUp : which === 'unhandled' ? !h.handled : h.handled && !h.givenUp));
      return some.length > 0 ? some[pick % some.length] : null;
    };
    /**
     * A verse asked for, or a clear, carried out after the console gave up on it while the output was
     * off, or while a blank of the console's was on its way: what reaches the displays is a blank they
     * show anyway, so what the service holds under it is not the console's to know until the output
     * goes live again (then the feed shows it, and the console puts it right).
     */
    let hiddenLanding = false;
    /** A request carried out after the console gave up on it: no answer is left to give. */
    const handle = (h: Held) => {
      const blankOut = held.some((o) => o !== h && !o.givenUp && (o.call === 'clear' || o.call === 'key' || o.call === 'output off'));
      if (h.givenUp && (svc.output === false || blankOut) && (h.call === 'clear' || h.call.startsWith('override'))) hiddenLanding = true;
      act(() => h.handle());
      if (h.givenUp) held.splice(held.indexOf(h), 1);
      if (h.call === 'output on' && !h.refused) hiddenLanding = false;
    };

    /** What the room shows by the console (its Live monitor), by the service, and by each open display page: the verse, its text and emphasis. */
    const rooms = () => {
      const s = c().stateRef.current;
      const picture = (v: ScriptureVerse | null | undefined, h: HighlightRange[] | null | undefined) => (v ? { verse: v.reference, text: v.text, emphasis: emphasisKey(h) } : null);
      return {
        console: s.displayLive ? picture(s.programVerse, s.highlight) : null,
        service: svc.output !== false ? picture(svc.program, svc.highlight) : null,
        displays: displays.map((d) => (d.state.cleared ? null : picture(d.state.current, d.state.highlight))),
        programs: { console: s.programVerse?.reference ?? null, service: svc.program?.reference ?? null },
      };
    };
    const agree = () => {
      const r = rooms();
      const where = log.join(' · ');
      expect({ service: r.service, displays: r.displays }, where).toEqual({ service: r.console, displays: displays.map(() => r.console) });
      if (!hiddenLanding) expect(r.programs.service, where).toEqual(r.programs.console);
    };
    /** A move of the service: its news to the console's stream and to the room, in either order. */
    const move = (moved: { message: object; room: () => unknown }, streamFirst: boolean) => {
      if (streamFirst) toConsole(moved.message);
      act(() => void moved.room());
      if (!streamFirst) toConsole(moved.message);
    };

    const step = async (a: Action) => {
      const s = shown();
      const state = c().stateRef.current;
      const before = held.length;
      switch (a.kind) {
        case 'stage':
          presses.stage(ref(a.n));
          act(() => c().stageVerse(verseOf(ref(a.n))));
          break;
        case 'stageFirstOnDeck': {
          const first = state.deck[0];
          if (first) presses.stage(first.verse.reference, 'B stages');
          tap('b', 'KeyB');
          break;
        }
        case 'present': {
          if (a.from === 'deck') {
            const item = state.deck.find((i) => i.verse.reference === ref(a.n));
            if (!item) return;
            presses.present(ref(a.n), 'Present On Deck');
            asked(ref(a.n));
            act(() => void c().presentDeckItem(item));
          } else {
            presses.present(ref(a.n), a.from === 'search' ? 'Present a search result' : 'Present');
            asked(ref(a.n));
            act(() => void c().presentVerse(verseOf(ref(a.n))));
          }
          break;
        }
        case 'take':
          if (a.by === 'key') return step({ kind: 'tap', key: 'Space' });
          // The Take button shows while a verse is staged.
          if (s.staged === null) return;
          presses.take(s.staged);
          asked(s.staged);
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
          // Turned off, the output request leaves at once (its key first), whatever is held.
          if (s.live) expect(sentSince(before), log.join(' · ')).toContain('key');
          break;
        case 'step': {
          const target = s.program ? steppedFrom(s.program, a.key, a.shift) : null;
          if (target) {
            presses.step(target);
            asked(target);
          }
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
        case 'rebroadcast': {
          // A row of the Full log.
          const entry = state.history[a.pick % Math.max(1, state.history.length)];
          if (!entry) return;
          presses.rebroadcast(entry.verse.reference);
          asked(entry.verse.reference);
          act(() => void c().rebroadcastEntry(entry));
          break;
        }
        case 'emphasis':
          if (a.end === null) {
            // The emphasis pill shows while there is emphasis.
            if (!s.emphasis) return;
            presses.emphasize(s.program, null);
            act(() => c().clearEmphasis());
          } else {
            // The gesture works on a verse of a monitor that is not dimmed.
            if (!s.program || !s.live) return;
            const ranges = [{ start: 0, end: a.end }];
            presses.emphasize(s.program, JSON.stringify(ranges));
            act(() => c().setEmphasis(ranges));
          }
          break;
        case 'detect': {
          if (!state.listening) return;
          const verses = a.verses.map(({ n, confidence, reading }) => ({ ...verseOf(ref(n)), ...(confidence === undefined ? {} : { confidence }), ...(reading ? { match_kind: 'reading' } : {}) }));
          const strong = verses.filter((v) => (v.match_kind ?? 'direct') === 'direct' && (v.confidence ?? 0) >= 0.8);
          const detected = service.detect(verses);
          // While a blank pressed is on its way, a verse detected before it landed does not light the room again.
          const blanking = held.some((h) => !h.givenUp && (h.call === 'clear' || h.call === 'output off' || h.call === 'key'));
          const live = state.broadcastMode === 'auto' && strong.length > 0 && strong[0].reference !== s.program;
          if (live && blanking) askRefused = true;
          else if (live && crossing()) presses.serviceLive(`auto-live ${strong[0].reference}, crossing the press of ${pendingAsk!.reference}`);
          else if (live) presses.serviceOnAir(strong[0].reference, 'auto-live', true);
          else presses.note(`detected ${verses.map((v) => v.reference).join(', ')}`);
          move(detected, a.streamFirst);
          break;
        }
        case 'mode':
          presses.note(a.auto ? 'Auto' : 'Manual');
          act(() => c().setBroadcastMode(a.auto ? 'auto' : 'manual'));
          break;
        case 'advance': {
          if (!state.listening) return;
          const moved = service.advance(a.index);
          if (!moved) return;
          const list = state.passageVerses;
          // Crossing a blank on its way, the advance does not bring a verse back: what it means depends on the order.
          if (held.some((h) => !h.givenUp && (h.call === 'clear' || h.call === 'output off' || h.call === 'key'))) askRefused = true;
          else if (a.index < list.length && crossing()) presses.note(`advance to ${list[a.index].reference}, crossing the press of ${pendingAsk!.reference}`);
          else if (a.index < list.length) presses.serviceOnAir(list[a.index].reference, 'advance to', false);
          move(moved, a.streamFirst);
          break;
        }
        case 'translation': {
          const moved = state.listening ? service.translate() : null;
          if (!moved) return;
          const updated = moved.message.updated_verses[0];
          // The same verse in the new translation; another verse means the change crossed a press, which stands.
          if (updated.reference === s.program) presses.note(`translation ${moved.message.code} of ${updated.reference}`);
          else presses.note(`translation ${moved.message.code} of ${updated.reference}, crossing a press`);
          move(moved, a.streamFirst);
          break;
        }
        case 'restart': {
          // With the console listening or not: every link drops, and comes back to a service that holds nothing.
          presses.note(`the service restarts${state.listening ? '' : ' (the console not listening)'}`);
          // A verse asked for and not yet answered is lost with it: its press meant nothing.
          if (held.some((h) => h.call.startsWith('override'))) askRefused = true;
          track();
          act(() => service.restart());
          hiddenLanding = false;
          for (const socket of [...sockets.feeds, ...(state.listening ? [sockets.list.at(-1)] : [])]) {
            if (!socket || socket.readyState === 3) continue;
            socket.readyState = 3;
            act(() => socket.onclose?.({ wasClean: false }));
          }
          // The links' retries go at once when the browser says it is online.
          act(() => void window.dispatchEvent(new Event('online')));
          await settle();
          if (state.listening) greet();
          break;
        }
        case 'reload': {
          // The page going away takes what it had in flight with it: the test lets it all land and be answered first.
          for (let i = 0; held.length > 0 && i < 50; i++) {
            const h = held[0];
            if (!h.handled) handle(h);
            if (held.includes(h)) {
              held.splice(held.indexOf(h), 1);
              act(() => h.answer());
            }
            await settle();
          }
          // A display kept a verse the restarted service no longer holds: the console that loads cannot know it (left out).
          if (!svc.told && displays.some((d) => d.state.current && !d.state.cleared)) return;
          const onAir = svc.told && svc.output !== false && svc.program ? { program: svc.program.reference, emphasis: emphasisKey(svc.highlight) } : null;
          hook.unmount();
          for (const k of [...down]) down.delete(k);
          presses.load(onAir);
          askRefused = false;
          pendingAsk = null;
          hook = mountConsole();
          await loaded();
          break;
        }
        case 'sessionReset':
          if (state.transcript.trim() === '' && state.history.length === 0) return;
          presses.reset();
          pendingAsk = null;
          act(() => dispatchAppEvent(APP_EVENTS.sessionReset));
          break;
        case 'save':
          presses.note(state.listening ? 'Save sermon while listening' : 'Save sermon: the next one starts');
          act(() => c().onSermonSaved());
          break;
        case 'listen':
          if (state.listening) {
            presses.note('Stop Listening');
            act(() => c().stopListening());
          } else {
            presses.note('Start Listening');
            listen();
          }
          break;
        case 'display': {
          const d = displays.length > 0 ? displays[a.pick % displays.length] : null;
          if (a.op === 'open' && displays.length < 3) service.open();
          else if (a.op === 'drop' && d) service.reconnect(d);
          else if (a.op === 'close' && d) service.close(d);
          else return;
          presses.note(`a display ${a.op}`);
          break;
        }
        case 'blur':
          log.push('the window loses the focus and gets it back');
          act(() => void window.dispatchEvent(new FocusEvent('blur')));
          space.armed = false;
          act(() => void window.dispatchEvent(new FocusEvent('focus')));
          break;
        case 'refuse': {
          const h = heldOne(a.pick, 'unhandled');
          if (!h || h.refused || h.givenUp) return;
          h.refused = true;
          presses.note(`the service refuses ${h.call}`);
          if (h.call.startsWith('override')) askRefused = true;
          break;
        }
        case 'giveUp': {
          const h = heldOne(a.pick, 'any');
          if (!h) return;
          track();
          h.givenUp = true;
          presses.note(`the console gives up on ${h.call}${h.handled ? ' (carried out)' : ' (it may still land)'}`);
          if (h.call.startsWith('override')) askRefused = true;
          act(() => h.fail());
          if (h.handled) held.splice(held.indexOf(h), 1);
          break;
        }
        case 'handle': {
          const h = heldOne(a.pick, 'unhandled');
          if (h) handle(h);
          else return;
          break;
        }
        case 'answer': {
          const h = heldOne(a.pick, 'awaited');
          if (!h) return;
          track();
          held.splice(held.indexOf(h), 1);
          act(() => h.answer());
          break;
        }
      }
      await settle();
      track();
      // Nothing in flight, and the console not marking its Live monitor: console, service and room agree.
      if (held.length === 0) {
        await act(() => Promise.race([c().roomIdle(), new Promise((r) => setTimeout(r, 50))]));
        await settle();
        if (held.length === 0 && !c().stateRef.current.roomLag) agree();
      }
    };

    for (const a of actions) await step(a);
    for (const k of [...down]) await step({ kind: 'up', key: k });
    // Every answer comes in, handled and answered in an order of the test's choice; refused requests are tried again.
    for (let i = 0; (held.length > 0 || c().stateRef.current.roomLag) && i < 300; i++) {
      if (held.length === 0) {
        await act(() => new Promise((r) => setTimeout(r, retryTiming.longestMs)));
        await settle();
        continue;
      }
      const pick = finish[i % finish.length];
      const toHandle = heldOne(pick, 'unhandled') !== null && (pick % 2 === 0 || heldOne(pick, 'awaited') === null);
      await step({ kind: toHandle ? 'handle' : 'answer', pick });
    }
    expect(held.map((h) => h.call), 'requests left').toEqual([]);
    expect(c().stateRef.current.roomLag, 'the room still marked').toBe(null);
    agree();
    const where = log.join(' · ');
    // The output switch as the service holds it shows only with a Program (without one the room is blank either way).
    if (c().stateRef.current.programVerse) expect(svc.output !== false, where).toBe(c().stateRef.current.displayLive);
    if (!askRefused) {
      const end = shown();
      const emphasis = meaning.emphasisEither && end.emphasis === meaning.emphasisEither ? meaning.emphasisEither : meaning.emphasis;
      expect(end, where).toEqual({ program: meaning.program, staged: meaning.staged, live: meaning.live, emphasis });
    }
  } finally {
    hook.unmount();
    document.body.replaceChildren();
  }
}

const n = fc.integer({ min: 1, max: 3 });
const pick = fc.nat(7);
const arrow = fc.constantFrom('ArrowRight' as const, 'ArrowLeft' as const);
const held = (keys: fc.Arbitrary<HeldKey>) =>
  fc.oneof(fc.record({ kind: fc.constantFrom('tap' as const, 'down' as const, 'repeat' as const, 'repeat' as const, 'up' as const), key: keys }));
const detection = fc.array(
  fc.record({ n: fc.integer({ min: 1, max: 5 }), confidence: fc.option(fc.constantFrom(0.92, 0.85, 0.75), { nil: undefined }), reading: fc.boolean() }, { requiredKeys: ['n', 'reading'] }),
  { minLength: 1, maxLength: 2 },
);

/** Every road that changes what the room shows, as the sender names them, with the actions that take it. */
const ROADS: Record<RoomRoad, fc.Arbitrary<Action>> = {
  take: fc.record({ kind: fc.constant('take' as const), by: fc.constantFrom('button' as const, 'key' as const) }),
  // Asked by the sender itself when the output refuses the switch turned on.
  broadcast: fc.constant({ kind: 'switch' as const }),
  present: fc.record({ kind: fc.constant('present' as const), n, from: fc.constantFrom('reader' as const, 'deck' as const, 'search' as const) }),
  rebroadcast: pick.map((p) => ({ kind: 'rebroadcast' as const, pick: p })),
  step: fc.oneof(fc.record({ kind: fc.constant('step' as const), key: arrow, shift: fc.boolean() }), held(arrow)),
  clear: held(fc.constant('Escape' as const)),
  switch: fc.constant({ kind: 'switch' as const }),
  emphasis: fc.option(fc.integer({ min: 0, max: 6 }), { nil: null }).map((end) => ({ kind: 'emphasis' as const, end })),
  fullReset: fc.constant({ kind: 'sessionReset' as const }),
  autoLive: fc.record({ kind: fc.constant('detect' as const), verses: detection, streamFirst: fc.boolean() }),
  advance: fc.record({ kind: fc.constant('advance' as const), index: fc.integer({ min: 0, max: 1 }), streamFirst: fc.boolean() }),
  translation: fc.record({ kind: fc.constant('translation' as const), streamFirst: fc.boolean() }),
  resetSession: fc.constant({ kind: 'save' as const }),
  lateLanding: pick.map((p) => ({ kind: 'giveUp' as const, pick: p })),
  restart: fc.constant({ kind: 'restart' as const }),
  load: fc.constant({ kind: 'reload' as const }),
};

const action: fc.Arbitrary<Action> = fc.oneof(
  ...Object.values(ROADS),
  n.map((n) => ({ kind: 'stage' as const, n })),
  fc.constant({ kind: 'stageFirstOnDeck' as const }),
  fc.record({ kind: fc.constant('discard' as const), by: fc.constantFrom('button' as const, 'key' as const) }),
  fc.boolean().map((auto) => ({ kind: 'mode' as const, auto })),
  fc.constant({ kind: 'listen' as const }),
  fc.record({ kind: fc.constant('display' as const), op: fc.constantFrom('open' as const, 'drop' as const, 'close' as const), pick }),
  fc.constant({ kind: 'blur' as const }),
  held(fc.constantFrom<HeldKey>('Space', 'Enter')),
  pick.map((p) => ({ kind: 'refuse' as const, pick: p })),
  pick.map((p) => ({ kind: 'handle' as const, pick: p })),
  pick.map((p) => ({ kind: 'answer' as const, pick: p })),
  pick.map((p) => ({ kind: 'answer' as const, pick: p })),
  pick.map((p) => ({ kind: 'handle' as const, pick: p })),
);

const timing = { ...retryTiming };
beforeEach(() => {
  // Retries after a refusal come at once: the test waits for them, not the clock.
  Object.assign(retryTiming, { firstMs: 1, longestMs: 5 });
});
afterEach(() => {
  Object.assign(retryTiming, timing);
  document.body.replaceChildren();
});

describe('console and room', () => {
  it(
    'agree whenever nothing is in flight, and end on what the presses meant, for every sequence of roads with answers late, given up, in any order and refused, service moves, restarts and reloads',
    async () => {
      await fc.assert(
        fc.asyncProperty(fc.array(action, { maxLength: 40, size: 'max' }), fc.array(fc.nat(7), { minLength: 1, maxLength: 8 }), run),
        propertyRuns(200),
      );
    },
    propertyTimeout,
  );
});
