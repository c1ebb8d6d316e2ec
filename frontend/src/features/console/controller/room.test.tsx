// Every road that changes what the room shows brings the service to what the console says: a
// service that keeps its Program, output switch and emphasis, and tells its displays (and so the
// console's display feed) of each change, answers at once (or refuses when told), and after each road
// the console's Live monitor and switch match it.
import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_EVENTS, dispatchAppEvent } from '@/lib/config';
import type { HighlightRange } from '@/lib/theme/types';
import { retryTiming } from '../room/sender';
import { feedDropsAndReturns, mounted, record, route, toFeeds, useFakeService, useFakeSockets, verse } from './fakeService.testkit';

useFakeService();
const sockets = useFakeSockets();

const GEN = (n: number) => verse('Genesis', 'GEN', 1, n);

/** The service's screen state; `refuse` names calls ("output on", "clear", ...) it refuses, once each. */
function statefulService() {
  const svc = { program: null as string | null, output: null as boolean | null, highlight: [] as HighlightRange[], refuse: new Set<string>(), served: [] as string[] };
  /** What a display is told of the Program: its verse and emphasis while the output is live, else a clear. */
  const shown = (): object[] => {
    if (!svc.program || svc.output === false) return [{ type: 'display_clear' }];
    const [, c, v] = /(\d+):(\d+)$/.exec(svc.program)!;
    const told: object[] = [{ type: 'scripture', verses: [verse('Genesis', 'GEN', +c, +v)], transcript: '', timestamp: 0, detection_latency_ms: 0 }];
    return svc.highlight.length > 0 ? [...told, { type: 'verse_highlight', highlight: svc.highlight }] : told;
  };
  const tell = () => shown().forEach(toFeeds);
  // A display that opens is told what the service holds, once it was told anything.
  sockets.opening = () => (svc.program !== null || svc.output !== null ? shown() : []);
  vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
    const { url, method, body } = record(String(input), init);
    const b = body as { reference?: string; ranges?: HighlightRange[] } | undefined;
    const output = /\/output\/(on|off)$/.exec(url.pathname);
    const call = url.pathname.startsWith('/api/scripture/override/')
      ? 'override'
      : url.pathname.startsWith('/api/scripture/clear/') || url.pathname.startsWith('/api/scripture/reset/')
        ? url.pathname.split('/')[3]
        : url.pathname.startsWith('/api/scripture/highlight/')
          ? 'highlight'
          : output
            ? `output ${output[1]}`
            : url.pathname.endsWith('/key')
              ? 'key'
              : null;
    if (call === null) return route(url.pathname, method, body);
    svc.served.push(call === 'override' ? `override ${b?.reference}` : call);
    if (svc.refuse.delete(call)) return Response.json({ detail: 'refused' }, { status: 503 });
    if (call === 'key') return Response.json({ api_key: 'K' });
    if (call === 'override') {
      svc.program = b!.reference!;
      svc.highlight = [];
      if (svc.output !== false) tell();
      const [, c, v] = /(\d+):(\d+)$/.exec(svc.program)!;
      return Response.json({ verses: [verse('Genesis', 'GEN', +c, +v)] });
    }
    // A reset starts the detection state over and leaves what is on air.
    if (call === 'clear') [svc.program, svc.highlight] = [null, []];
    if (call === 'highlight') svc.highlight = b!.ranges!;
    if (output) svc.output = output[1] === 'on';
    if (call === 'clear' || output || (call === 'highlight' && svc.program && svc.output !== false)) tell();
    return Response.json({ ok: true });
  });
  return svc;
}

async function listening() {
  const hook = await mounted();
  const c = () => hook.result.current;
  act(() => c().startListening());
  const socket = sockets.list.at(-1)!;
  act(() => socket.onopen?.());
  const send = (message: object) => act(() => socket.onmessage!({ data: JSON.stringify(message) }));
  return { c, send };
}

/** The console's Live monitor and switch, and the emphasis on it, next to the service's. */
const agree = async (c: () => { stateRef: { current: { programVerse: { reference: string } | null; displayLive: boolean; highlight: HighlightRange[] | null } }; roomIdle: () => Promise<void> }, svc: ReturnType<typeof statefulService>) => {
  await act(() => c().roomIdle());
  const s = c().stateRef.current;
  expect({ program: svc.program, live: svc.output !== false, highlight: svc.highlight }).toEqual({
    program: s.programVerse?.reference ?? null,
    live: s.displayLive,
    highlight: s.highlight ?? [],
  });
};

const timing = { ...retryTiming };
// Long enough for the mark to be seen, short enough for the test.
beforeEach(() => Object.assign(retryTiming, { firstMs: 300, longestMs: 600 }));
afterEach(() => Object.assign(retryTiming, timing));

describe('every road brings the room to what the console says', () => {
  it('Escape tells the service output off; a Full-log row after it puts its verse on the Program, blanked in the room until the switch', async () => {
    const svc = statefulService();
    const { c } = await listening();
    await act(() => c().presentVerse(GEN(1)));
    await act(() => c().clearDisplay());
    expect(svc.served.slice(-2)).toEqual(['key', 'output off']);
    await act(() => c().rebroadcastEntry(c().stateRef.current.history[0]));
    expect(c().stateRef.current).toMatchObject({ programVerse: { canonical: 'GEN:1:1' }, displayLive: false });
    await agree(c, svc);
    await act(() => c().navigateVerse(1));
    await agree(c, svc);
    await act(() => c().setDisplayLive(true));
    await agree(c, svc);
    expect(svc).toMatchObject({ program: 'Genesis 1:2', output: true });
  });

  it('an auto-live detection while blanked tells the service output on, and a step after it reaches the room', async () => {
    const svc = statefulService();
    const { c, send } = await listening();
    await act(() => c().presentVerse(GEN(1)));
    await act(() => c().setDisplayLive(false));
    // The service put the detected verse on air itself.
    svc.program = 'Genesis 1:5';
    send({ type: 'scripture', verses: [{ ...GEN(5), confidence: 0.92 }], transcript: 'and God said', timestamp: 1, detection_latency_ms: 80 });
    expect(c().stateRef.current).toMatchObject({ programVerse: { canonical: 'GEN:1:5' }, displayLive: true });
    await agree(c, svc);
    expect(svc.served.filter((r) => r.startsWith('override'))).toEqual(['override Genesis 1:1']);
    await act(() => c().navigateVerse(1));
    await agree(c, svc);
  });

  it.each([
    ['the settings\' session reset drops the Program: the room is cleared', () => dispatchAppEvent(APP_EVENTS.sessionReset), null],
    ['a saved sermon starts the next one: the Program stays on air, and the switch still works after it', null, 'Genesis 1:3'],
  ])('%s', async (_n, reset, program) => {
    const svc = statefulService();
    const { c } = await listening();
    await act(() => c().presentVerse(GEN(3)));
    if (reset) act(reset);
    else {
      act(() => c().stopListening());
      act(() => c().onSermonSaved());
    }
    await waitFor(() => expect(svc.served).toContain('reset'));
    await agree(c, svc);
    expect(svc.program).toBe(program);
    await act(() => c().setDisplayLive(false));
    await act(() => c().setDisplayLive(true));
    await agree(c, svc);
  });

  it('a restart while not listening: the display feed comes back to a service that holds nothing, and the console sends it the Program and the emphasis again', async () => {
    const svc = statefulService();
    const { c } = await mounted().then((hook) => ({ c: () => hook.result.current }));
    await act(() => c().presentVerse(GEN(2)));
    act(() => c().setEmphasis([{ start: 0, end: 4 }]));
    await agree(c, svc);
    Object.assign(svc, { program: null, output: null, highlight: [] });
    await feedDropsAndReturns();
    await agree(c, svc);
    expect(svc.highlight).toEqual([{ start: 0, end: 4 }]);
  });

  it('a console that loads while a verse is on air takes it, with its emphasis, and Start Listening then clears nothing', async () => {
    const svc = statefulService();
    Object.assign(svc, { program: 'Genesis 1:6', output: true, highlight: [{ start: 2, end: 5 }] });
    const { c, send } = await listening();
    send({ type: 'status', status: 'ready' });
    await agree(c, svc);
    expect(c().stateRef.current).toMatchObject({ programVerse: { canonical: 'GEN:1:6' }, displayLive: true, highlight: [{ start: 2, end: 5 }] });
    expect(svc.served).toEqual([]);
  });

  it.each(['output on', 'output off', 'clear', 'highlight'])('a refused %s is tried again; meanwhile the console marks the room as not updated', async (call) => {
    const svc = statefulService();
    const { c } = await listening();
    await act(() => c().presentVerse(GEN(4)));
    await agree(c, svc);
    svc.refuse.add(call);
    act(() => {
      if (call === 'output on') {
        void c().setDisplayLive(false);
        void c().setDisplayLive(true);
      } else if (call === 'output off') void c().setDisplayLive(false);
      else if (call === 'clear') void c().clearDisplay();
      else c().setEmphasis([{ start: 1, end: 2 }]);
    });
    await waitFor(() => expect(c().stateRef.current.roomLag).toBe("retrying"));
    await waitFor(() => expect(c().stateRef.current.roomLag).toBe(null), { timeout: 5000 });
    await agree(c, svc);
  });
});
