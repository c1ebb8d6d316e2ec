import { act } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { JOHN, mounted, posts, record, route, service, useFakeService, verse } from './fakeService.testkit';

useFakeService();

type Controller = Awaited<ReturnType<typeof mounted>>['result']['current'];

describe('Program and Preview', () => {
  it('taking a staged verse puts it on air and drops its unpinned deck item, keeping a pinned one', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    act(() => {
      c().queueVerse(JOHN);
      c().queueVerse(verse('Genesis', 'GEN', 1, 1));
    });
    act(() => c().togglePin(c().state.deck[1].id));
    act(() => c().stageVerse(JOHN));
    expect(c().state.previewVerse).toBe(JOHN);
    await act(() => c().takePreview());
    expect(posts('/api/scripture/override/').map((p) => p.body)).toEqual([{ reference: 'John 3:16' }]);
    expect(c().state).toMatchObject({ staged: false, displayLive: true, programVerse: { canonical: 'JHN:3:16' } });
    expect(c().state.previewVerse?.canonical).toBe('JHN:3:16');
    expect(c().state.deck.map((i) => i.canonical)).toEqual(['GEN:1:1']);
    expect(c().state.history.map((e) => [e.verse.canonical, e.verse.confidence, e.detectionLatencyMs])).toEqual([['JHN:3:16', 1, null]]);
    expect(c().state.lastDiagnostics).toMatchObject({ decision: 'broadcast', reason: 'manual override' });

    act(() => c().stageVerse(verse('Genesis', 'GEN', 1, 1)));
    await act(() => c().takePreview());
    expect(c().state.deck.map((i) => i.canonical)).toEqual(['GEN:1:1']);
  });

  it('a failed take keeps the verse staged and the deck unchanged', async () => {
    const { result } = await mounted();
    service.failures['POST /api/scripture/override/S'] = 404;
    act(() => result.current.queueVerse(JOHN));
    act(() => result.current.stageVerse(JOHN));
    await act(() => result.current.takePreview());
    expect(result.current.state).toMatchObject({ staged: true, programVerse: null });
    expect(result.current.state.deck).toHaveLength(1);
  });

  it('steps past the end of a chapter without touching display live or history, and without a toast', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 31)));
    await act(() => result.current.setDisplayLive(false));
    const success = vi.spyOn(toast, 'success');
    await act(() => result.current.navigateVerse(1));
    expect(posts('/api/scripture/override/').at(-1)!.body).toEqual({ reference: 'Genesis 2:1', override: true });
    expect(result.current.state).toMatchObject({ displayLive: false, programVerse: { canonical: 'GEN:2:1' } });
    expect(result.current.state.history).toHaveLength(1);
    expect(result.current.state.lastDiagnostics?.reason).toBe('operator navigation');
    expect(success).not.toHaveBeenCalled();
  });

  it('switching the display off without a control key blanks through the clear request', async () => {
    const { result } = await mounted();
    await act(() => result.current.setDisplayLive(false));
    expect(result.current.state.displayLive).toBe(false);
    expect(posts('/api/control/')).toEqual([]);
    expect(posts('/api/scripture/clear/')).toHaveLength(1);
  });

  it('an emphasis disappears locally when the next verse goes on air', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(JOHN));
    act(() => result.current.setEmphasis([{ start: 0, end: 3 }]));
    await act(() => result.current.roomIdle());
    expect(posts('/api/scripture/highlight/').at(-1)!.body).toEqual({ ranges: [{ start: 0, end: 3 }] });
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 1)));
    await act(() => result.current.roomIdle());
    expect(result.current.state.highlight).toBeNull();
    expect(posts('/api/scripture/highlight/')).toHaveLength(1);
  });
});

describe("order of the operator's actions", () => {
  /** A service whose answers take the given times, first request first; records what it served, in serving order. */
  /**
   * The service answering its POSTs (and verse ranges) after the delays given, each stretched ten
   * times: a press the test makes while an answer is out must come before it lands, and at 60 ms a
   * machine at load 40 answered first.
   */
  function slowService(delays: number[]) {
    const served: string[] = [];
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      const method = init.method ?? 'GET';
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      service.calls.push({ method, path: url.pathname, body });
      const range = /^\/api\/scripture\/range\/(\w+)\/(\d+)\/(\d+)/.exec(url.pathname);
      const delay = method === 'POST' || range ? (delays.shift() ?? 0) * 10 : 0;
      await new Promise((r) => setTimeout(r, delay));
      served.push(`${url.pathname.replace(/^\/api\//, '').replace('/SESS01', '')}${body?.reference ? ` ${body.reference}` : ''}`);
      if (range) return Response.json([{ ...verse('Genesis', range[1], +range[2], +range[3]), text: `in ${url.searchParams.get('translation')}` }]);
      return route(url.pathname, method, body);
    });
    return served;
  }

  /** Lets every press and answer run its course: the room's sender has nothing left to send. */
  const idle = (c: () => Controller) => act(() => c().roomIdle());
  /** Lets what was pressed go out (a slow answer is still awaited). */
  const out = () => act(() => new Promise((r) => setTimeout(r, 0)));

  it('a held step sends one request at a time, each for the verse reached: a step pressed again while its like is answered is the same press', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, 1)));
    const served = slowService([40, 0, 0]);
    await act(() => Promise.all([c().navigateVerse(1), c().navigateVerse(1), c().navigateVerse(1)]));
    expect(c().state.programVerse?.canonical).toBe('GEN:1:2');
    await act(() => c().navigateVerse(1));
    expect(served).toEqual(['scripture/override Genesis 1:2', 'scripture/override Genesis 1:3']);
    expect(c().state.programVerse?.canonical).toBe('GEN:1:3');
  });

  it('Escape behind a slow step blanks the monitors and the room at the press, beside the step in flight; the step landing after cannot put its verse back (the clear goes again)', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, 1)));
    const served = slowService([80, 0, 0]);
    act(() => {
      void c().navigateVerse(1);
      void c().navigateVerse(1);
    });
    await out();
    act(() => void c().clearDisplay());
    expect(c().state).toMatchObject({ programVerse: null, previewVerse: null, displayLive: false });
    await idle(c);
    expect(served).toEqual(['scripture/clear', 'control/key', 'control/output/off', 'scripture/override Genesis 1:2', 'scripture/clear']);
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false });
  });

  it('behind a busy queue, the output switch and Take use the state at the press', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    await act(() => c().presentVerse(JOHN));
    const served = slowService([60]);
    let afterFirstClick: boolean | undefined;
    act(() => void c().presentVerse(verse('Genesis', 'GEN', 1, 9)));
    await out();
    act(() => {
      // Two quick clicks on a switch that flips what it shows: off, then on again.
      void c().setDisplayLive(!c().stateRef.current.displayLive);
      afterFirstClick = c().stateRef.current.displayLive;
      void c().setDisplayLive(!c().stateRef.current.displayLive);
      c().stageVerse(verse('Genesis', 'GEN', 1, 2));
      void c().takePreview();
      c().stageVerse(verse('Genesis', 'GEN', 1, 3));
    });
    expect(afterFirstClick).toBe(false);
    expect(c().state.displayLive).toBe(true);
    await idle(c);
    // The Take's verse goes out once the Present is answered; the switch ends where it was left.
    expect(served.filter((r) => r.includes('override'))).toEqual(['scripture/override Genesis 1:9', 'scripture/override Genesis 1:2']);
    expect(served.at(-1)).toBe('control/output/on');
    expect(c().state).toMatchObject({ displayLive: true, programVerse: { canonical: 'GEN:1:2' }, staged: true, previewVerse: { canonical: 'GEN:1:3' } });
  });

  it.each([
    ['a Present', (c: Controller) => c.presentVerse(verse('Genesis', 'GEN', 1, 9)), 'GEN:1:9'],
    [
      'a Take',
      (c: Controller) => {
        c.stageVerse(verse('Genesis', 'GEN', 1, 9));
        return c.takePreview();
      },
      'GEN:1:9',
    ],
    ['the switch turned on (presenting the verse again)', (c: Controller) => c.setDisplayLive(true), 'JHN:3:16'],
  ])('the switch turned off while %s waits for its answer stays off once the answer comes', async (_name, press, onAir) => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(JOHN));
    slowService([60]);
    let all!: Promise<unknown>;
    act(() => {
      const c = result.current;
      all = Promise.all([press(c), c.setDisplayLive(false)]);
    });
    expect(result.current.state.displayLive).toBe(false);
    await act(() => all);
    expect(result.current.state).toMatchObject({ displayLive: false, programVerse: { canonical: onAir } });
    // A verse presented after the switch puts the output live again.
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 10)));
    expect(result.current.state).toMatchObject({ displayLive: true, programVerse: { canonical: 'GEN:1:10' } });
  });

  it('a staged verse goes on air once: Take pressed again while its answer is awaited sends nothing; a failed Take can be pressed again', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    const served = slowService([60, 60]);
    act(() => c().stageVerse(verse('Genesis', 'GEN', 1, 2)));
    await act(() => Promise.all([c().takePreview(), c().takePreview(), c().takePreview()]));
    expect(served).toEqual(['scripture/override Genesis 1:2']);
    expect(c().state).toMatchObject({ staged: false, programVerse: { canonical: 'GEN:1:2' } });
    expect(c().state.history).toHaveLength(1);

    // A verse staged while the Take of the one before is out is a staging of its own.
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 3));
      void c().takePreview();
    });
    await out();
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 4));
      void c().takePreview();
      void c().takePreview();
    });
    await idle(c);
    expect(served.slice(1)).toEqual(['scripture/override Genesis 1:3', 'scripture/override Genesis 1:4']);

    service.failures['POST /api/scripture/override/S'] = 500;
    act(() => c().stageVerse(verse('Genesis', 'GEN', 1, 5)));
    await act(() => c().takePreview());
    expect(c().state).toMatchObject({ staged: true, programVerse: { canonical: 'GEN:1:4' } });
    delete service.failures['POST /api/scripture/override/S'];
    await act(() => c().takePreview());
    expect(served.slice(3)).toEqual(['scripture/override Genesis 1:5', 'scripture/override Genesis 1:5']);
    expect(c().state).toMatchObject({ staged: false, programVerse: { canonical: 'GEN:1:5' } });
  });

  it('a Take out, Escape, then Take twice: the second press goes on air once the room is blank (and puts the output live), the third sends nothing', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    const served = slowService([60, 0, 0, 0]);
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 2));
      void c().takePreview();
    });
    await out();
    act(() => {
      void c().clearDisplay();
      void c().takePreview();
      void c().takePreview();
    });
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false, staged: true });
    await idle(c);
    // The blank goes at once; the second Take waits for the first and goes in its turn.
    expect(served).toEqual(['scripture/clear', 'control/key', 'control/output/off', 'scripture/override Genesis 1:2', 'scripture/override Genesis 1:2', 'control/key', 'control/output/on']);
    expect(c().state).toMatchObject({ programVerse: { canonical: 'GEN:1:2' }, displayLive: true, staged: false });
  });

  it('a Take waiting behind a slow Present is ended by Escape as if it had gone out: the staging ends, nothing of it reaches the room', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    const served = slowService([60, 0, 0, 0]);
    act(() => void c().presentVerse(verse('Genesis', 'GEN', 1, 9)));
    await out();
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 2));
      void c().takePreview();
      void c().clearDisplay();
    });
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false, staged: false });
    act(() => void c().takePreview());
    await idle(c);
    expect(served).toEqual(['scripture/clear', 'control/key', 'control/output/off', 'scripture/override Genesis 1:9', 'scripture/clear']);
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false, staged: false });
  });

  it.each([
    ['a Present of another verse', (c: Controller) => c.presentVerse(verse('Genesis', 'GEN', 1, 9))],
    ['the switch turned off', (c: Controller) => c.setDisplayLive(false)],
    ['a step', (c: Controller) => c.navigateVerse(1)],
  ])('a slow Take, then %s, then Take again while the verse still shows staged: the staged verse goes on air and the output live', async (_n, press) => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, 1)));
    const served = slowService([60]);
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 5));
      void c().takePreview();
    });
    await out();
    act(() => {
      void press(c());
      void c().takePreview();
    });
    await idle(c);
    expect(served.filter((r) => r.includes('override')).at(-1)).toBe('scripture/override Genesis 1:5');
    expect(c().state).toMatchObject({ programVerse: { canonical: 'GEN:1:5' }, displayLive: true, staged: false });
  });

  it('a Take releases only its own claim: pressed right after a later Take of the same staging, Take sends nothing, whenever the earlier one settles', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    // The first override of Genesis 1:5 is refused after a while; the next ones take a while.
    const answers: Array<[number, number]> = [[60, 500], [60, 200], [60, 200]];
    const served: string[] = [];
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const { url, method, body } = record(String(input), init);
      if (!url.pathname.startsWith('/api/scripture/override/')) return route(url.pathname, method, body);
      const [delay, status] = answers.shift() ?? [0, 200];
      await new Promise((r) => setTimeout(r, delay));
      served.push((body as { reference: string }).reference);
      return status === 200 ? route(url.pathname, method, body) : Response.json({ detail: 'refused' }, { status });
    });
    let first!: Promise<unknown>;
    act(() => {
      c().stageVerse(verse('Genesis', 'GEN', 1, 5));
      first = c().takePreview();
    });
    await out();
    act(() => {
      void c().presentVerse(verse('Genesis', 'GEN', 1, 9));
      void c().takePreview();
    });
    await act(() => first);
    // The first Take was refused: the verse stays staged; the second Take waits its turn.
    expect(c().state.staged).toBe(true);
    act(() => void c().takePreview());
    await idle(c);
    expect(served).toEqual(['Genesis 1:5', 'Genesis 1:5']);
    expect(c().state).toMatchObject({ programVerse: { canonical: 'GEN:1:5' }, staged: false });
  });

  it('the switch turned off and Escape while a slow Present is out blank the room at once, side by side; the Present landing after is cleared from the service', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    await act(() => c().presentVerse(JOHN));
    const served = slowService([60]);
    act(() => void c().presentVerse(verse('Genesis', 'GEN', 1, 9)));
    await out();
    act(() => {
      void c().setDisplayLive(false);
      void c().clearDisplay();
    });
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false });
    await idle(c);
    // The two blanks go side by side; their two offs crossed, so off is sent once more once they are in.
    expect(served).toEqual(['control/key', 'scripture/clear', 'control/key', 'control/output/off', 'control/output/off', 'scripture/override Genesis 1:9', 'scripture/clear', 'control/key', 'control/output/off']);
    expect(c().state).toMatchObject({ programVerse: null, displayLive: false });
  });

  it('display off then on, and a banner cleared while it is being fired, end on the last action', async () => {
    const { result } = await mounted();
    const c = () => result.current;
    service.controlKey = 'K';
    await act(() => c().presentVerse(JOHN));
    act(() => c().setBannerForm({ text: 'Parking lot', scrollCount: 0 }));
    let served = slowService([40, 0, 0]);
    act(() => void c().setDisplayLive(false));
    await out();
    act(() => void c().setDisplayLive(true));
    await idle(c);
    // The off is out when on is pressed; on follows it.
    expect(served).toEqual(['control/key', 'control/output/off', 'control/key', 'control/output/on']);
    served = slowService([40, 0]);
    await act(() => Promise.all([c().fireBanner(), c().clearBanner()]));
    expect(served).toEqual(['scripture/banner', 'scripture/banner/clear']);
    expect(c().state).toMatchObject({ displayLive: true, banner: null, programVerse: { canonical: 'JHN:3:16' } });
  });

  it('a translation refetch does not replace a verse staged meanwhile', async () => {
    const { result } = await mounted();
    slowService([0, 40]);
    act(() => result.current.stageVerse(verse('Genesis', 'GEN', 1, 1)));
    act(() => result.current.setTranslation('esv'));
    act(() => result.current.stageVerse(verse('Genesis', 'GEN', 1, 5)));
    await act(() => new Promise((r) => setTimeout(r, 80)));
    expect(result.current.state.previewVerse).toMatchObject({ canonical: 'GEN:1:5', text: 'Genesis 1:5 text' });
  });
});
