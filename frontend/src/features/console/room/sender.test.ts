import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import type { HighlightRange } from '@/lib/theme/types';
import type { OverrideResult, RoomEndpoints } from './endpoints';
import { retryTiming, RoomSender, type RoomState, type VerseAsk } from './sender';

vi.mock('@/lib/bugReport', () => ({ reportBugToast: vi.fn() }));
vi.mock('@/lib/toast', () => ({ toast: { success: vi.fn() } }));

const verse = (n: number): ScriptureVerse => ({ reference: `Genesis 1:${n}`, canonical: `GEN:1:${n}`, book: 'Genesis', chapter: 1, verse: n, text: `verse ${n}` });

/**
 * A service whose every request waits until the test answers it (or refuses it), and a console
 * state the test sets. `log` names the requests in the order they were sent.
 */
function rig(start: Partial<RoomState> = {}) {
  const log: string[] = [];
  const open: Array<{ call: string; settle: (ok: boolean) => void }> = [];
  const service = { program: null as string | null, output: true, highlight: '' };
  const hold = <T>(call: string, answer: (ok: boolean) => T, apply: () => void): Promise<T> => {
    log.push(call);
    return new Promise((resolve) => open.push({ call, settle: (ok) => (ok && apply(), resolve(answer(ok))) }));
  };
  const endpoints: RoomEndpoints = {
    override: (_s, reference, override) =>
      hold<OverrideResult>(
        `override ${reference}${override ? '' : ' (again)'}`,
        (ok) => (ok ? { ok: true, verses: [verse(+reference.split(':')[1])] } : { ok: false, status: 404, detail: 'no' }),
        () => ((service.program = reference), (service.highlight = '')),
      ),
    clear: () => hold('clear', (ok) => ok, () => ((service.program = null), (service.highlight = ''))),
    reset: () => hold('reset', (ok) => ok, () => ((service.program = null), (service.output = true), (service.highlight = ''))),
    output: (_s, on) => hold(`output ${on ? 'on' : 'off'}`, (ok) => ok, () => (service.output = on)),
    highlight: (_s, ranges) => hold(`highlight ${JSON.stringify(ranges)}`, (ok) => ok, () => (service.highlight = JSON.stringify(ranges))),
  };
  const state: RoomState = { program: null, live: true, highlight: null, ...start };
  const lagging: boolean[] = [];
  const presentedAgain: string[] = [];
  const sender = new RoomSender({
    wanted: () => ({ ...state }),
    session: () => 'S',
    endpoints,
    lagging: (b) => lagging.push(b),
    presentAgain: (r) => presentedAgain.push(r),
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  /** Changes the console's state as a road would. */
  const change = (patch: Partial<RoomState>) => {
    Object.assign(state, patch);
    sender.changed();
  };
  /** Answers the oldest open request (refused with `ok` false). */
  const answer = async (ok = true) => {
    const next = open.shift();
    if (!next) throw new Error(`nothing to answer; sent: ${log.join(', ')}`);
    next.settle(ok);
    await flush();
    await flush();
  };
  /** Answers every request until none is open. */
  const drain = async () => {
    await flush();
    for (let i = 0; open.length > 0 && i < 50; i++) await answer();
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
  /** Brings the service to the starting state first, as if it had been told it. */
  const sync = async () => {
    sender.note({ road: 'serviceBack' });
    await drain();
    log.length = 0;
  };
  return { sender, state, service, log, open, lagging, presentedAgain, change, answer, drain, ask, flush, sync };
}

afterEach(() => vi.useRealTimers());

describe('the room sender', () => {
  it('sends one request at a time; what changes meanwhile is folded into the next, so the newest state wins', async () => {
    const r = rig();
    r.ask(1);
    await r.flush();
    r.ask(2);
    r.ask(3);
    r.change({ live: false });
    r.change({ live: true });
    expect(r.log).toEqual(['override Genesis 1:1']);
    await r.drain();
    expect(r.log).toEqual(['override Genesis 1:1', 'override Genesis 1:3']);
    expect(r.service).toEqual({ program: 'Genesis 1:3', output: true, highlight: '' });
  });

  it('a press asked again while its like is out or waiting is the same press (a held step, a double press)', async () => {
    const r = rig({ program: verse(1) });
    const step = (n: number) => r.ask(n, { road: 'step', key: `step ${n}` });
    const first = step(2);
    await r.flush();
    const repeats = [step(2), step(2), step(2)];
    await r.answer();
    expect(first.answers).toEqual([true]);
    expect(repeats.map((x) => x.answers)).toEqual([[], [], []]);
    step(3);
    step(3);
    await r.drain();
    expect(r.log).toEqual(['override Genesis 1:2', 'override Genesis 1:3']);
    // Another road between two like presses makes the second a press of its own.
    r.sender.note({ road: 'fullReset' });
    step(3);
    await r.drain();
    expect(r.log.slice(2)).toEqual(['override Genesis 1:3']);
  });

  it('blanks before it lights: the clear and output off first, then the verse asked for, then output on once the Program is right, then the emphasis', async () => {
    const r = rig({ program: verse(1), highlight: [{ start: 0, end: 2 }] as HighlightRange[] });
    r.sender.note({ road: 'serviceBack' });
    r.change({ live: false });
    r.ask(5);
    await r.drain();
    expect(r.log).toEqual(['output off', 'override Genesis 1:5', 'output on']);

    const s = rig({ program: verse(1), live: true });
    await s.sync();
    s.change({ program: null, live: false });
    await s.drain();
    expect(s.log).toEqual(['clear', 'output off']);
    s.change({ program: verse(2), live: true, highlight: [{ start: 0, end: 1 }] });
    await s.drain();
    expect(s.log.slice(2)).toEqual(['override Genesis 1:2 (again)', 'output on', 'highlight [{"start":0,"end":1}]']);
  });

  it('Escape drops the verse waiting, leaves the one out without a say, and sends the clear and output off even when the service should hold that already', async () => {
    const r = rig();
    const out = r.ask(1);
    await r.flush();
    const waiting = r.ask(2);
    r.change({ program: null, live: false });
    r.sender.note({ road: 'clear' });
    await r.drain();
    expect(out.answers).toEqual([false]);
    expect(waiting.answers).toEqual([]);
    expect(r.log).toEqual(['override Genesis 1:1', 'clear', 'output off']);
    expect(r.state).toMatchObject({ program: null, live: false });
    // Pressed again with nothing on air: both go again.
    r.sender.note({ road: 'clear' });
    await r.drain();
    expect(r.log.slice(3)).toEqual(['clear', 'output off']);
  });

  it('a verse the service put on air itself needs no request; crossed by a request of ours, it is presented again', async () => {
    const r = rig({ live: false });
    await r.sync();
    r.sender.note({ road: 'autoLive', shows: verse(7) });
    r.change({ program: verse(7), live: true });
    await r.drain();
    expect(r.log).toEqual(['output on']);

    const s = rig({ program: verse(1) });
    s.ask(2);
    await s.flush();
    // The detection's verse reaches the console while the override is out.
    s.sender.note({ road: 'autoLive', shows: verse(9) });
    s.change({ program: verse(9) });
    await s.drain();
    expect(s.log).toEqual(['override Genesis 1:2', 'override Genesis 1:9 (again)']);
    expect(s.service.program).toBe('Genesis 1:9');
  });

  it.each([
    ['a reset, which drops the Program: it goes again with its emphasis', (r: ReturnType<typeof rig>) => void r.sender.reset(), ['reset'], []],
    [
      'the service coming back, which may hold anything: the Program (or the clear) and the switch go again',
      (r: ReturnType<typeof rig>) => r.sender.note({ road: 'serviceBack' }),
      [],
      ['output on'],
    ],
  ])('after %s', async (_n, forget, first, switched) => {
    const r = rig({ program: verse(4), live: true, highlight: [{ start: 1, end: 3 }] });
    await r.sync();
    forget(r);
    await r.drain();
    expect(r.log).toEqual([...first, 'override Genesis 1:4 (again)', ...switched, 'highlight [{"start":1,"end":3}]']);
    // With nothing on air the room is cleared: a display may have kept a verse.
    const s = rig();
    forget(s);
    await s.drain();
    expect(s.log).toEqual([...first, ...(first.length ? [] : ['clear']), ...switched]);
  });

  it('a request out while the service comes back may have reached it after: what it changed is sent again', async () => {
    const r = rig({ program: verse(2) });
    await r.sync();
    r.change({ live: false });
    await r.flush();
    expect(r.log).toEqual(['output off']);
    r.sender.note({ road: 'serviceBack' });
    await r.drain();
    expect(r.log).toEqual(['output off', 'output off', 'override Genesis 1:2 (again)']);
    expect(r.service).toEqual({ program: 'Genesis 1:2', output: false, highlight: '' });
    // A reset the service refused leaves what it holds unknown: the clear goes.
    r.change({ program: null });
    r.service.program = 'Genesis 1:2';
    void r.sender.reset();
    await r.flush();
    await r.answer(false);
    await r.drain();
    expect(r.log.slice(-2)).toEqual(['reset', 'clear']);
  });

  it('a refused request is tried again with a back-off, the room marked as lagging until the service confirms, and at most so often', async () => {
    const r = rig({ program: verse(1) });
    await r.sync();
    vi.useFakeTimers();
    r.change({ live: false });
    r.sender.note({ road: 'switch' });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.log).toEqual(['output off']);
    r.open.shift()!.settle(false);
    await vi.advanceTimersByTimeAsync(0);
    // Refused: the clear keeps the room blank meanwhile.
    expect(r.log).toEqual(['output off', 'clear']);
    r.open.shift()!.settle(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.lagging).toEqual([true]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(r.log.at(-1)).toBe('output off');
    r.open.shift()!.settle(true);
    await vi.advanceTimersByTimeAsync(0);
    // Confirmed: the Program goes back to the service (blank in the room), and the marker goes.
    expect(r.log.at(-1)).toBe('override Genesis 1:1 (again)');
    r.open.shift()!.settle(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(r.lagging).toEqual([true, false]);
    expect(r.service).toEqual({ program: 'Genesis 1:1', output: false, highlight: '' });

    // A service that keeps refusing is asked a bounded number of times.
    r.change({ highlight: [{ start: 0, end: 0 }] });
    r.sender.note({ road: 'emphasis' });
    for (let i = 0; i < 3 * retryTiming.limit; i++) {
      await vi.advanceTimersByTimeAsync(10_000);
      r.open.shift()?.settle(false);
    }
    expect(r.log.filter((c) => c.startsWith('highlight'))).toHaveLength(retryTiming.limit);
    expect(r.lagging.at(-1)).toBe(true);
  });

  it('the switch turned on and refused presents the Program verse again, once per press', async () => {
    const r = rig({ program: verse(3), live: false });
    r.sender.note({ road: 'serviceBack' });
    await r.drain();
    r.change({ live: true });
    r.sender.note({ road: 'switch' });
    await r.flush();
    await r.answer(false);
    expect(r.presentedAgain).toEqual(['Genesis 1:3']);
  });
});
