import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'sonner';
import { APP_EVENTS, dispatchAppEvent } from '@/lib/config';
import type { ScriptureVerse } from '@/lib/scripture';
import { useConsoleController } from './useConsoleController';

const verse = (book: string, code: string, chapter: number, n: number): ScriptureVerse => ({
  reference: `${book} ${chapter}:${n}`,
  canonical: `${code}:${chapter}:${n}`,
  book,
  chapter,
  verse: n,
  text: `${book} ${chapter}:${n} text`,
});
const JOHN = verse('John', 'JHN', 3, 16);

type Call = { method: string; path: string; body: unknown };
let calls: Call[];
let failures: Record<string, number>;

/** A fake service: the metadata, an override echoing the reference, a control key unless told not to. */
function route(path: string, method: string, body: any): Response {
  const status = failures[`${method} ${path.replace(/\/[A-Z0-9]{6}(\/|$)/, '/S$1')}`];
  if (status) return new Response(JSON.stringify({ detail: 'refused' }), { status });
  if (path === '/api/scripture/metadata')
    return Response.json({ books: [{ name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] }] });
  if (path === '/api/asr/backends') return Response.json({ backends: [] });
  if (path.startsWith('/api/scripture/override/')) {
    const m = /^(\w+) (\d+):(\d+)$/.exec(body.reference)!;
    return Response.json({ verses: [verse(m[1], m[1] === 'John' ? 'JHN' : 'GEN', +m[2], +m[3])] });
  }
  if (path.endsWith('/key')) return Response.json({ api_key: null });
  return Response.json({ ok: true });
}

beforeEach(() => {
  calls = [];
  failures = {};
  localStorage.clear();
  history.replaceState(null, '', '/control/?session=SESS01');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const url = new URL(input);
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ method: init.method ?? 'GET', path: url.pathname, body });
      return route(url.pathname, init.method ?? 'GET', body);
    }),
  );
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => vi.useRealTimers());

const posts = (prefix: string) => calls.filter((c) => c.method === 'POST' && c.path.startsWith(prefix));

async function mounted() {
  const hook = renderHook(() => useConsoleController());
  await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
  return hook;
}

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
    failures['POST /api/scripture/override/S'] = 404;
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
    expect(posts('/api/scripture/highlight/').at(-1)!.body).toEqual({ ranges: [{ start: 0, end: 3 }] });
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 1)));
    expect(result.current.state.highlight).toBeNull();
    expect(posts('/api/scripture/highlight/')).toHaveLength(1);
  });
});

describe('alert banner', () => {
  it('clears itself after 10 s per loop plus 750 ms; firing again restarts the clock; a failed fire restores the banner before', async () => {
    const { result } = await mounted();
    vi.useFakeTimers();
    act(() => result.current.setBannerForm({ text: ' Parking lot ', scrollCount: 2 }));
    await act(() => result.current.fireBanner());
    expect(result.current.state.banner).toMatchObject({ text: 'Parking lot', scroll_count: 2 });
    await act(() => vi.advanceTimersByTimeAsync(15000));
    await act(() => result.current.fireBanner());
    await act(() => vi.advanceTimersByTimeAsync(20749));
    expect(posts('/api/scripture/banner/').filter((p) => p.path.endsWith('/clear'))).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(posts('/api/scripture/banner/').filter((p) => p.path.endsWith('/clear'))).toHaveLength(1);
    expect(result.current.state.banner).toBeNull();

    await act(() => result.current.fireBanner());
    failures['POST /api/scripture/banner/S'] = 500;
    act(() => result.current.setBannerForm({ text: 'Second' }));
    await act(() => result.current.fireBanner());
    expect(result.current.state.banner?.text).toBe('Parking lot');
    expect(result.current.state.bannerForm.firing).toBe(false);
  });
});

describe('session reset', () => {
  it('a reset event with no transcript and no history does nothing; with history it starts the next sermon', async () => {
    const { result } = await mounted();
    act(() => dispatchAppEvent(APP_EVENTS.sessionReset));
    expect(posts('/api/scripture/reset/')).toEqual([]);
    await act(() => result.current.presentVerse(JOHN));
    const gen = result.current.state.sermonGeneration;
    await act(async () => dispatchAppEvent(APP_EVENTS.sessionReset));
    await waitFor(() => expect(posts('/api/scripture/reset/')).toHaveLength(1));
    expect(result.current.state).toMatchObject({ history: [], programVerse: null, sermonGeneration: gen + 1 });
    expect(result.current.snapshot.sermonId).toBe(`SESS01:${gen + 1}`);
  });
});

describe('raw capture and the chosen input', () => {
  const RAW = 'veltrane-audio-raw-mode';
  const DEVICE = 'veltrane-audio-device-id';
  beforeEach(() => {
    vi.stubGlobal('navigator', {
      ...navigator,
      mediaDevices: {
        enumerateDevices: async () => [
          { kind: 'audioinput', deviceId: 'mic', label: 'USB Microphone' },
          { kind: 'audioinput', deviceId: 'cable', label: 'CABLE Output (VB-Audio Virtual Cable)' },
        ],
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      },
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a microphone with noise reduction switched off', 'mic', '1'],
    ['a virtual cable with noise reduction switched on', 'cable', '0'],
  ])('a reload keeps the stored choice for %s', async (_, device, raw) => {
    localStorage.setItem(DEVICE, device);
    localStorage.setItem(RAW, raw);
    const { result } = await mounted();
    await waitFor(() => expect(result.current.capture.devices).toHaveLength(2));
    expect(result.current.capture.rawAudio).toBe(raw === '1');
    expect(localStorage.getItem(RAW)).toBe(raw);
  });

  it('picking another input sets raw mode to suit it; a later settings change stands and is announced', async () => {
    localStorage.setItem(DEVICE, 'mic');
    const { result } = await mounted();
    await waitFor(() => expect(result.current.capture.devices).toHaveLength(2));
    const announced: boolean[] = [];
    const onRaw = (e: Event) => announced.push((e as CustomEvent).detail.raw);
    window.addEventListener('veltrane-audio-raw-changed', onRaw);

    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: 'cable' }));
    await waitFor(() => expect(result.current.capture.rawAudio).toBe(true));
    expect(localStorage.getItem(RAW)).toBe('1');

    act(() => dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: false }));
    expect(result.current.capture.rawAudio).toBe(false);
    expect(localStorage.getItem(RAW)).toBe('0');

    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: 'mic' }));
    act(() => dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: true }));
    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: null }));
    expect(result.current.capture.rawAudio).toBe(false);
    window.removeEventListener('veltrane-audio-raw-changed', onRaw);
    expect(announced).toEqual([true, false, true, false]);
  });
});

describe('sermon ids and saves', () => {
  const TEN = 'One. Two! Three? Four. Five. Six. Seven. Eight. Nine. Ten.';
  const sockets: { onopen?: () => void; onclose?: (e: { wasClean: boolean }) => void; onmessage?: (e: { data: string }) => void; readyState: number; send: () => void; close: () => void }[] = [];
  let refuseSockets = false;
  beforeEach(() => {
    refuseSockets = false;
    sockets.length = 0;
    vi.stubGlobal(
      'WebSocket',
      class {
        static OPEN = 1;
        readyState = 0;
        onopen?: () => void;
        onclose?: (e: { wasClean: boolean }) => void;
        onmessage?: (e: { data: string }) => void;
        constructor() {
          if (refuseSockets) throw new Error('service gone');
          sockets.push(this);
        }
        send() {}
        close() {}
      },
    );
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  });

  /** Five verses on air and ten sentences heard: a sermon the auto-save keeps. */
  async function preach(c: () => ReturnType<typeof useConsoleController>, extra = '') {
    for (let n = 1; n <= 5; n++) await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, n)));
    act(() => c().startListening());
    act(() => sockets.at(-1)!.onmessage!({ data: JSON.stringify({ type: 'transcript', text: TEN + extra, timestamp: 1 }) }));
    expect(c().snapshot).toMatchObject({ dirty: true, substantial: true });
  }
  const sermonPosts = () => posts('/api/sermons/').map((p) => decodeURIComponent(p.path.slice('/api/sermons/'.length)));

  it('a reload, a dialog save and a quick leave after it each start a new sermon id, stored before the page can go', async () => {
    const ids: string[] = [];
    const first = await mounted();
    ids.push(first.result.current.snapshot.sermonId);
    expect(localStorage.getItem('veltrane-sermon-gen')).toBe(ids[0].split(':')[1]);
    first.unmount(); // a reload, a crash or a window close
    const second = await mounted();
    ids.push(second.result.current.snapshot.sermonId);
    act(() => second.result.current.onSermonSaved()); // saved by hand while not listening: the next sermon
    ids.push(second.result.current.snapshot.sermonId);
    second.unmount(); // left at once
    const third = await mounted();
    ids.push(third.result.current.snapshot.sermonId);
    expect(new Set(ids).size).toBe(4);
    expect(ids.every((id) => id.startsWith('SESS01:'))).toBe(true);
  });

  it('a socket that gives up ends listening and keeps the heard segments for the save dialog', async () => {
    const { result } = await mounted();
    await preach(() => result.current);
    expect(result.current.state.transcriptSegments).toHaveLength(1);
    refuseSockets = true;
    act(() => sockets.at(-1)!.onclose!({ wasClean: false }));
    await waitFor(() => expect(result.current.state.listening).toBe(false), { timeout: 3000 });
    expect(result.current.state.savedSegments).toEqual(result.current.state.transcriptSegments);
  });

  it('clearing the history keeps the verse on air in Program and Preview', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(JOHN));
    act(() => result.current.clearHistory());
    expect(result.current.state).toMatchObject({ history: [], programVerse: { canonical: 'JHN:3:16' }, previewVerse: { canonical: 'JHN:3:16' } });
  });

  it.each([
    [200, false],
    [404, true],
    [500, true],
  ])('a leave save answered %i leaves the sermon dirty: %s', async (status, dirty) => {
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      calls.push({ method: init.method ?? 'GET', path: url.pathname, body: init.body ? JSON.parse(String(init.body)) : undefined });
      if (url.pathname.startsWith('/api/sermons/')) return new Response('{}', { status });
      return route(url.pathname, init.method ?? 'GET', init.body ? JSON.parse(String(init.body)) : undefined);
    });
    const { result } = await mounted();
    await preach(() => result.current);
    await act(() => result.current.saveSermonNow());
    expect(sermonPosts()).toEqual([result.current.snapshot.sermonId]);
    expect(result.current.snapshot.dirty).toBe(dirty);
  });

  it.each([
    ['an unsaved sermon too long for a beacon is kept and sent by the next console under its own id', false],
    ['a sermon saved just before the page goes is neither beaconed nor sent again', true],
  ])('%s', async (_name, savedFirst) => {
    const beacons: string[] = [];
    Object.defineProperty(navigator, 'sendBeacon', { configurable: true, value: (url: string) => beacons.push(url) > 0 });
    const first = await mounted();
    const long = ' And the word went out to every corner of the land.'.repeat(1500);
    await preach(() => first.result.current, long);
    const id = first.result.current.snapshot.sermonId;
    const before = posts('/api/sermons/').length + (savedFirst ? 1 : 0);
    await act(async () => {
      if (savedFirst) await first.result.current.saveSermonNow();
      // A leave or a reload: the page hides as soon as the save is answered, before React has drawn the saved state.
      window.dispatchEvent(new Event('pagehide'));
    });
    first.unmount();
    const second = await mounted();
    const sent = posts('/api/sermons/').slice(before);
    expect(beacons).toEqual([]);
    if (savedFirst) expect(sent).toEqual([]);
    else {
      expect(sent.map((p) => decodeURIComponent(p.path.slice('/api/sermons/'.length)))).toEqual([id]);
      expect((sent[0].body as { transcript: string }).transcript).toBe(TEN + long);
    }
    expect(second.result.current.snapshot.sermonId).not.toBe(id);
    // Kept until its send was answered as saved.
    await waitFor(() => expect(localStorage.getItem('veltrane-unsent-sermon')).toBeNull());
    delete (navigator as unknown as Record<string, unknown>).sendBeacon;
  });

  it("inside the shell, the closing event saves the sermon and answers only once the save is answered", async () => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    const invoked: string[] = [];
    (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__ = {
      invoke: vi.fn(async (command: string) => {
        invoked.push(command);
        return null;
      }),
      listen: vi.fn(async (event: string, h: (e: { event: string; payload: unknown }) => void) => {
        handlers.set(event, h);
        return () => handlers.delete(event);
      }),
      label: 'main',
    };
    let answer!: () => void;
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ method: init.method ?? 'GET', path: url.pathname, body });
      if (url.pathname.startsWith('/api/sermons/')) {
        invoked.push('sermon saved');
        await new Promise<void>((resolve) => (answer = resolve));
        return new Response('{}');
      }
      return route(url.pathname, init.method ?? 'GET', body);
    });
    const { result } = await mounted();
    await preach(() => result.current);
    await waitFor(() => expect(handlers.has('app:closing')).toBe(true));
    act(() => handlers.get('app:closing')!({ event: 'app:closing', payload: { token: 7 } }));
    await waitFor(() => expect(invoked).toContain('sermon saved'));
    expect(invoked).not.toContain('app|closing_done');
    await act(async () => answer());
    await waitFor(() => expect(invoked.at(-1)).toBe('app|closing_done'));
    expect(posts('/api/sermons/')[0].body).toMatchObject({ auto_saved: true, transcript: TEN });
    expect(result.current.snapshot.dirty).toBe(false);
  });
});

describe("order of the operator's actions", () => {
  /** A service whose answers take the given times, first request first; records what it served, in serving order. */
  function slowService(delays: number[]) {
    const served: string[] = [];
    vi.mocked(fetch).mockImplementation(async (input: any, init: RequestInit = {}) => {
      const url = new URL(input);
      const method = init.method ?? 'GET';
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ method, path: url.pathname, body });
      const range = /^\/api\/scripture\/range\/(\w+)\/(\d+)\/(\d+)/.exec(url.pathname);
      const delay = method === 'POST' || range ? (delays.shift() ?? 0) : 0;
      await new Promise((r) => setTimeout(r, delay));
      served.push(`${url.pathname.replace(/^\/api\//, '').replace('/SESS01', '')}${body?.reference ? ` ${body.reference}` : ''}`);
      if (range) return Response.json([{ ...verse('Genesis', range[1], +range[2], +range[3]), text: `in ${url.searchParams.get('translation')}` }]);
      return route(url.pathname, method, body);
    });
    return served;
  }

  it('quick verse steps and a clear reach the service in order; two steps move two verses; the console ends cleared', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(verse('Genesis', 'GEN', 1, 1)));
    const served = slowService([40, 20, 0]);
    await act(() => Promise.all([result.current.navigateVerse(1), result.current.navigateVerse(1), result.current.clearDisplay()]));
    expect(served).toEqual(['scripture/override Genesis 1:2', 'scripture/override Genesis 1:3', 'scripture/clear']);
    expect(result.current.state).toMatchObject({ programVerse: null, displayLive: false });
  });

  it('display off then on, and a banner cleared while it is being fired, end on the last action', async () => {
    const { result } = await mounted();
    await act(() => result.current.presentVerse(JOHN));
    act(() => result.current.setBannerForm({ text: 'Parking lot', scrollCount: 0 }));
    let served = slowService([40, 0]);
    await act(() => Promise.all([result.current.setDisplayLive(false), result.current.setDisplayLive(true)]));
    expect(served).toEqual(['control/key', 'scripture/clear', 'control/key', 'scripture/override John 3:16']);
    served = slowService([40, 0]);
    await act(() => Promise.all([result.current.fireBanner(), result.current.clearBanner()]));
    expect(served).toEqual(['scripture/banner', 'scripture/banner/clear']);
    expect(result.current.state).toMatchObject({ displayLive: true, banner: null, programVerse: { canonical: 'JHN:3:16' } });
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
