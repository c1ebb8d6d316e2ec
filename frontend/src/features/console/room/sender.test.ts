import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange } from '@/lib/theme/types';
import type { OverrideResult, RoomEndpoints } from './endpoints';
import { retryTiming, RoomSender, roomTiming, type RoomLag, type RoomState, type VerseAsk } from './sender';

vi.mock('@/lib/bugReport', () => ({ reportBugToast: vi.fn() }));
vi.mock('@/lib/toast', () => ({ toast: { success: vi.fn() } }));

const verse = (n: number, text = `verse ${n}`): ScriptureVerse => ({ reference: `Genesis 1:${n}`, canonical: `GEN:1:${n}`, book: 'Genesis', chapter: 1, verse: n, text });
const numberOf = (reference: string) => +reference.split(':')[1];

/**
 * A service whose every request waits until the test answers it (or refuses it, or lets it land
 * with no answer), with displays told of every change as the stand-in tells them, and a console
 * state the test sets. `log` names the requests in the order they were sent. With `feed`, the
 * sender hears the displays through the console's display feed once the test opens it.
 */
function rig(start: Partial<RoomState> = {}) {
  const log: string[] = [];
  const open: Array<{ call: string; settle: (how: 'ok' | 'refuse' | 'lost') => void; land: () => void }> = [];
  const service = { program: null as number | null, output: true, highlight: '', translation: '' };
  const feed = { open: false };
  /** What a display shows: the Program while the output is live. */
  const view = () => ({
    verse: service.program !== null && service.output ? verse(service.program, `${service.translation}verse ${service.program}`) : null,
    highlight: service.highlight ? (JSON.parse(service.highlight) as HighlightRange[]) : null,
  });
  const tell = () => feed.open && sender.heard(view());
  const hold = <T>(call: string, answer: (ok: boolean) => T, apply: () => boolean | void): Promise<T> => {
    log.push(call);
    return new Promise<T>((resolve, reject) => {
      let landed = false;
      // The service carries it out: its displays hear of it before its answer leaves.
      const land = () => {
        if (landed) return;
        landed = true;
        if (apply() !== false) tell();
      };
      open.push({
        call,
        land,
        settle: (how) => {
          if (how === 'ok') land();
          if (how === 'lost') reject(new Error('no answer'));
          else resolve(answer(how === 'ok'));
        },
      });
    }).catch(() => answer(false));
  };
  const endpoints: RoomEndpoints = {
    override: (_s, reference, override) =>
      hold<OverrideResult>(
        `override ${reference}${override ? '' : ' (again)'}`,
        (ok) => (ok ? { ok: true, verses: [verse(numberOf(reference), `${service.translation}verse ${numberOf(reference)}`)] } : { ok: false, status: 404, detail: 'no' }),
        () => {
          service.program = numberOf(reference);
          service.highlight = '';
          return service.output;
        },
      ),
    clear: () => hold('clear', (ok) => ok, () => void ((service.program = null), (service.highlight = ''))),
    reset: () => hold('reset', (ok) => ok, () => false),
    output: (_s, on) => hold(`output ${on ? 'on' : 'off'}`, (ok) => ok, () => void (service.output = on)),
    highlight: (_s, ranges) =>
      hold(`highlight ${JSON.stringify(ranges)}`, (ok) => ok, () => {
        service.highlight = ranges.length > 0 ? JSON.stringify(ranges) : '';
        return service.output && service.program !== null;
      }),
  };
  const state: RoomState = { program: null, live: true, highlight: null, ...start };
  const lags: Array<RoomLag | null> = [];
  const presentedAgain: string[] = [];
  const taken: Array<{ verse: string; highlight: HighlightRange[] | null }> = [];
  /** How often the sender looked at what the console wants: the work it does, requests or not. */
  const looks = { n: 0 };
  const sender = new RoomSender({
    wanted: () => (looks.n++, { ...state }),
    session: () => 'S',
    endpoints,
    lag: (lag) => lags.push(lag),
    presentAgain: (r) => presentedAgain.push(r),
    takeOnAir: (v, highlight) => {
      taken.push({ verse: v.reference, highlight });
      change({ program: v, live: true, highlight });
    },
    takeText: (v) => change({ program: v }),
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  /** Changes the console's state as a road would. */
  const change = (patch: Partial<RoomState>) => {
    Object.assign(state, patch);
    sender.changed();
  };
  /** Answers the oldest open request (or the one of that call): refused, or lost with no answer. */
  const answer = async (how: 'ok' | 'refuse' | 'lost' = 'ok', call?: string) => {
    const at = call === undefined ? 0 : open.findIndex((o) => o.call === call);
    const next = at >= 0 ? open.splice(at, 1)[0] : undefined;
    if (!next) throw new Error(`nothing to answer; sent: ${log.join(', ')}`);
    next.settle(how);
    await flush();
    await flush();
  };
  /** Answers every request until none is open. */
  const drain = async () => {
    await flush();
    for (let i = 0; open.length > 0 && i < 50; i++) await answer();
  };
  /** Answers everything until the sender has looked at the room and has nothing left to send. */
  const quiet = async () => {
    for (let i = 0; i < 50; i++) {
      await drain();
      await new Promise((r) => setTimeout(r, 3 * roomTiming.settleMs));
      let idle = false;
      void sender.idle().then(() => (idle = true));
      await flush();
      if (idle && open.length === 0) return;
    }
    throw new Error(`never quiet; sent: ${log.join(', ')}`);
  };
  /** An ask as the Program's roads make it: a current answer puts its verse on the Program. */
  const ask = (n: number, extra: Partial<VerseAsk> = {}) => {
    const answers: boolean[] = [];
    const done = sender.ask({
      road: 'present',
      reference: `Genesis 1:${n}`,
      override: true,
      answered: (result, current) => {
        answers.push(current);
        // As the console does: a new Program verse has no emphasis.
        if (current && result.ok) change({ program: result.verses[0], live: true, highlight: null });
      },
      ...extra,
    });
    return { done, answers };
  };
  /** The console's display feed opens; the service sends its opening state when it holds one. */
  const openFeed = async (holdsSomething: boolean) => {
    feed.open = true;
    sender.opened();
    if (holdsSomething) tell();
    await quiet();
  };
  /** Starts from a service that holds the console's state, the feed open (or with no feed), the log emptied. */
  const sync = async (withFeed = true) => {
    if (state.program) service.program = numberOf(state.program.reference);
    service.output = state.live;
    service.highlight = state.highlight ? JSON.stringify(state.highlight) : '';
    if (withFeed) await openFeed(true);
    else sender.note({ road: 'emphasis' });
    await quiet();
    log.length = 0;
  };
  return { sender, state, service, log, looks, open, lags, presentedAgain, taken, feed, view, tell, change, answer, drain, quiet, ask, flush, sync, openFeed };
}

const timing = { ...roomTiming };
beforeEach(() => Object.assign(roomTiming, { settleMs: 5, openingMs: 5 }));
afterEach(() => {
  Object.assign(roomTiming, timing);
  vi.useRealTimers();
});

describe('the room sender', () => {
  it('sends one request at a time; what changes meanwhile is folded into the next, so the newest state wins', async () => {
    const r = rig();
    await r.sync();
    r.ask(1);
    await r.flush();
    r.ask(2);
    r.ask(3);
    r.change({ live: false });
    r.change({ live: true });
    expect(r.log).toEqual(['override Genesis 1:1']);
    await r.quiet();
    expect(r.log).toEqual(['override Genesis 1:1', 'override Genesis 1:3']);
    expect(r.service).toMatchObject({ program: 3, output: true, highlight: '' });
  });

  it('a press asked again while its like is out or waiting is the same press (a held step, a double press)', async () => {
    const r = rig({ program: verse(1) });
    await r.sync();
    const step = (n: number) => r.ask(n, { road: 'step', key: `step ${n}` });
    const first = step(2);
    await r.flush();
    const repeats = [step(2), step(2), step(2)];
    await r.answer();
    expect(first.answers).toEqual([true]);
    expect(repeats.map((x) => x.answers)).toEqual([[], [], []]);
    step(3);
    step(3);
    await r.quiet();
    expect(r.log).toEqual(['override Genesis 1:2', 'override Genesis 1:3']);
    // Another road between two like presses makes the second a press of its own.
    r.sender.note({ road: 'fullReset' });
    step(3);
    await r.quiet();
    expect(r.log.slice(2)).toEqual(['override Genesis 1:3']);
  });

  it('lights the room only once the Program is right: the verse asked for, then output on, then the emphasis', async () => {
    const s = rig({ program: verse(1), live: true });
    await s.sync(false);
    s.change({ program: null, live: false });
    await s.quiet();
    expect(s.log).toEqual(['clear', 'output off']);
    s.change({ program: verse(2), live: true, highlight: [{ start: 0, end: 1 }] });
    await s.quiet();
    expect(s.log.slice(2)).toEqual(['override Genesis 1:2 (again)', 'output on', 'highlight [{"start":0,"end":1}]']);
  });

  describe('a blank never waits', () => {
    it('Escape sends the clear and output off at once beside a verse in flight and ahead of a reset waiting; its late answer leaves the room blank, and the next press waits for no more than what is out', async () => {
      const r = rig({ program: verse(1) });
      await r.sync();
      const out = r.ask(2);
      await r.flush();
      void r.sender.reset();
      r.change({ program: null, live: false });
      r.sender.note({ road: 'clear' });
      await r.flush();
      expect(r.log).toEqual(['override Genesis 1:2', 'clear', 'output off']);
      await r.answer('ok', 'clear');
      await r.answer('ok', 'output off');
      expect(r.view().verse).toBeNull();
      // The overtaken verse lands and is answered late: the output is off, so the room stays blank.
      const next = r.ask(3);
      await r.answer('ok', 'override Genesis 1:2');
      expect(out.answers).toEqual([false]);
      expect(r.view().verse).toBeNull();
      await r.flush();
      expect(r.log.slice(3)).toEqual(['reset']);
      await r.answer();
      expect(r.log.slice(4)).toEqual(['override Genesis 1:3']);
      await r.quiet();
      expect(next.answers).toEqual([true]);
      expect(r.log.slice(5)).toEqual(['output on']);
      expect(r.service).toMatchObject({ program: 3, output: true });
    });

    it('the switch turned off goes at once beside output on in flight; if the late on lights the room, off goes again at once', async () => {
      const r = rig({ program: verse(1), live: false });
      await r.sync();
      r.change({ live: true });
      r.sender.note({ road: 'switch' });
      await r.flush();
      r.change({ live: false });
      r.sender.note({ road: 'switch' });
      await r.flush();
      expect(r.log).toEqual(['output on', 'output off']);
      await r.answer('ok', 'output off');
      await r.answer('ok', 'output on');
      expect(r.view().verse?.canonical).toBe('GEN:1:1');
      await r.flush();
      expect(r.log.slice(2)).toEqual(['output off']);
      await r.quiet();
      expect(r.view().verse).toBeNull();
    });
  });

  describe('what the display feed shows', () => {
    it('a console that loads takes the verse on air with its emphasis and sends nothing; a blank room it leaves blank, a service that holds nothing alone', async () => {
      const onAir = rig();
      Object.assign(onAir.service, { program: 5, highlight: JSON.stringify([{ start: 2, end: 4 }]) });
      await onAir.openFeed(true);
      expect(onAir.taken).toEqual([{ verse: 'Genesis 1:5', highlight: [{ start: 2, end: 4 }] }]);
      expect(onAir.log).toEqual([]);

      // Blank because the output is off over a verse: the console, with no Program, clears it and puts the output live.
      const blank = rig();
      Object.assign(blank.service, { program: 5, output: false });
      await blank.openFeed(true);
      expect(blank.taken).toEqual([]);
      expect(blank.log).toEqual(['clear', 'output on']);
      expect(blank.view().verse).toBeNull();

      const fresh = rig();
      await fresh.openFeed(false);
      expect(fresh.log).toEqual([]);
    });

    it('a restart it did not hear of (the feed came back to a service that holds nothing): the Program goes again with its emphasis', async () => {
      const r = rig({ program: verse(4), highlight: [{ start: 1, end: 3 }] });
      await r.sync();
      r.sender.closed();
      Object.assign(r.service, { program: null, output: true, highlight: '' });
      await r.openFeed(false);
      expect(r.log).toEqual(['override Genesis 1:4 (again)', 'highlight [{"start":1,"end":3}]']);
      // With the displays shown the same again on reconnecting, nothing is sent.
      r.sender.closed();
      await r.openFeed(true);
      expect(r.log).toHaveLength(2);
    });

    it('a clear given up on that lands after the next verse: the room goes blank, the console marks it and presents its verse again', async () => {
      const r = rig({ program: verse(1) });
      await r.sync();
      r.change({ program: null, live: false });
      r.sender.note({ road: 'clear' });
      await r.flush();
      const clear = r.open.find((o) => o.call === 'clear')!;
      await r.answer('lost', 'clear');
      await r.answer('ok', 'output off');
      r.ask(2);
      await r.quiet();
      expect(r.service).toMatchObject({ program: 2, output: true });
      r.lags.length = 0;
      // The given-up clear lands now.
      clear.land();
      await r.flush();
      expect(r.view().verse).toBeNull();
      await r.quiet();
      expect(r.lags).toEqual(['correcting', null]);
      expect(r.log.at(-1)).toBe('override Genesis 1:2 (again)');
      expect(r.view().verse?.canonical).toBe('GEN:1:2');
    });

    it('a refused correction the room then agrees with (the console took the service\'s move) is not tried again, and the sender rests', async () => {
      const r = rig({ program: verse(1) });
      await r.sync();
      r.service.program = 9;
      r.tell();
      await new Promise((done) => setTimeout(done, 3 * roomTiming.settleMs));
      await r.flush();
      expect(r.log).toEqual(['override Genesis 1:1 (again)']);
      vi.useFakeTimers();
      r.open.shift()!.settle('refuse');
      await vi.advanceTimersByTimeAsync(0);
      expect(r.lags.at(-1)).toBe('retrying');
      r.sender.note({ road: 'advance', shows: verse(9) });
      r.change({ program: verse(9) });
      await vi.advanceTimersByTimeAsync(100);
      const looked = r.looks.n;
      await vi.advanceTimersByTimeAsync(60_000);
      expect(r.log).toEqual(['override Genesis 1:1 (again)']);
      expect(r.lags.at(-1)).toBeNull();
      // Nothing to send, nothing to wait for: no timer runs it again and again.
      expect(r.looks.n - looked).toBeLessThan(20);
    });

    it('a move of the service heard on the feed before the console hears of it is taken, not undone; one the console never hears of is put right', async () => {
      const r = rig({ program: verse(1) });
      await r.sync();
      r.service.program = 7;
      r.tell();
      r.sender.note({ road: 'advance', shows: verse(7) });
      r.change({ program: verse(7) });
      await r.quiet();
      expect(r.log).toEqual([]);
      r.service.program = 9;
      r.tell();
      await r.quiet();
      expect(r.log).toEqual(['override Genesis 1:7 (again)']);
    });

    it('a verse the service put on air itself crossing a press: the press stands, and is sent again only when the room shows otherwise', async () => {
      for (const order of ['move first', 'press first'] as const) {
        const r = rig({ program: verse(1) });
        await r.sync();
        const press = r.ask(2);
        await r.flush();
        if (order === 'press first') r.open[0].land();
        r.service.program = 9;
        r.tell();
        r.sender.note({ road: 'autoLive', shows: verse(9) });
        r.change({ program: verse(9), live: true });
        if (order === 'move first') r.open[0].land();
        await r.quiet();
        expect(press.answers, order).toEqual([true]);
        expect(r.state.program?.canonical, order).toBe('GEN:1:2');
        expect(r.service.program, order).toBe(2);
        expect(r.log, order).toEqual(order === 'move first' ? ['override Genesis 1:2'] : ['override Genesis 1:2', 'override Genesis 1:2 (again)']);
      }
    });

    it('after a reset the room is read before anything is sent again: a service that kept what is on air is sent nothing', async () => {
      const r = rig({ program: verse(3), highlight: [{ start: 0, end: 2 }] });
      await r.sync();
      void r.sender.reset();
      await r.quiet();
      expect(r.log).toEqual(['reset']);
      // With no feed to read, the Program and its emphasis go again.
      const blind = rig({ program: verse(3), highlight: [{ start: 0, end: 2 }] });
      await blind.sync(false);
      void blind.sender.reset();
      await blind.quiet();
      expect(blind.log).toEqual(['reset', 'override Genesis 1:3 (again)', 'highlight [{"start":0,"end":2}]']);
    });

    it('the Program presented again comes back in another text (the service changed translation): the console draws that text', async () => {
      const r = rig({ program: verse(6) });
      await r.sync(false);
      r.service.translation = '[ESV] ';
      void r.sender.reset();
      await r.quiet();
      expect(r.log).toEqual(['reset', 'override Genesis 1:6 (again)']);
      expect(r.state.program?.text).toBe('[ESV] verse 6');
    });
  });

  it('a refused request is tried again with a back-off, the room marked until the service confirms, and marked as given up after the last try', async () => {
    const r = rig({ program: verse(1) });
    await r.sync(false);
    vi.useFakeTimers();
    r.change({ live: false });
    r.sender.note({ road: 'switch' });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.log).toEqual(['output off']);
    r.open.shift()!.settle('refuse');
    await vi.advanceTimersByTimeAsync(0);
    // Refused: the clear keeps the room blank meanwhile.
    expect(r.log).toEqual(['output off', 'clear']);
    r.open.shift()!.settle('ok');
    await vi.advanceTimersByTimeAsync(0);
    expect(r.lags).toEqual(['retrying']);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(r.log.at(-1)).toBe('output off');
    r.open.shift()!.settle('ok');
    await vi.advanceTimersByTimeAsync(0);
    // Confirmed: the Program goes back to the service (blank in the room), and the marker goes.
    expect(r.log.at(-1)).toBe('override Genesis 1:1 (again)');
    r.open.shift()!.settle('ok');
    await vi.advanceTimersByTimeAsync(0);
    expect(r.lags).toEqual(['retrying', null]);
    expect(r.service).toMatchObject({ program: 1, output: false });

    // A service that keeps refusing is asked a bounded number of times, and the marker then says so.
    r.change({ highlight: [{ start: 0, end: 0 }] });
    r.sender.note({ road: 'emphasis' });
    for (let i = 0; i < 3 * retryTiming.limit; i++) {
      await vi.advanceTimersByTimeAsync(10_000);
      r.open.shift()?.settle('refuse');
    }
    expect(r.log.filter((c) => c.startsWith('highlight'))).toHaveLength(retryTiming.limit);
    expect(r.lags.slice(-2)).toEqual(['retrying', 'stopped']);
  });

  it('the switch turned on and refused presents the Program verse again, once per press', async () => {
    const r = rig({ program: verse(3), live: false });
    await r.sync(false);
    r.change({ live: true });
    r.sender.note({ road: 'switch' });
    await r.flush();
    await r.answer('refuse');
    expect(r.presentedAgain).toEqual(['Genesis 1:3']);
  });
});
