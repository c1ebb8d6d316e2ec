import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SocketHandlers } from './messages';
import { SessionSocket, type SocketSnapshot } from './SessionSocket';

class FakeSocket {
  static OPEN = 1;
  readyState = 0;
  binaryType = 'blob';
  sent: unknown[] = [];
  closed = false;
  onopen: ((ev: Event) => void) | null = null;
  onclose: ((ev: { wasClean: boolean }) => void) | null = null;
  onerror: ((ev: Event) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  constructor(public url: string) {}
  send(data: unknown) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
  }
  // Service side.
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  drop(wasClean = false) {
    this.readyState = 3;
    this.onclose?.({ wasClean });
  }
  message(data: unknown) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  }
}

let sockets: FakeSocket[];
let handlers: SocketHandlers;
let states: SocketSnapshot[];

function client(host = true) {
  return new SessionSocket({
    url: () => `ws://svc/ws/${sockets.length}`,
    host: () => host,
    handlers: () => handlers,
    onChange: (s) => states.push(s),
    createSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s as unknown as WebSocket;
    },
  });
}
const last = () => sockets[sockets.length - 1];
const setOnline = (online: boolean) => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('WebSocket', FakeSocket);
  sockets = [];
  handlers = {};
  states = [];
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

describe('reconnection', () => {
  it('five unclean closes back off 1, 2, 4, 8, 16 s and then give up', () => {
    const c = client();
    c.connect();
    expect(c.snapshot.status).toBe('connecting');
    last().open();
    last().drop();
    expect(c.snapshot.status).toBe('reconnecting');
    for (const wait of [1000, 2000, 4000, 8000, 16000]) {
      const before = sockets.length;
      vi.advanceTimersByTime(wait - 1);
      expect(sockets.length).toBe(before);
      vi.advanceTimersByTime(1);
      expect(sockets.length).toBe(before + 1);
      last().drop();
    }
    expect(c.snapshot).toMatchObject({ status: 'error', lastError: 'Max reconnection attempts reached' });
    vi.advanceTimersByTime(120_000);
    expect(sockets).toHaveLength(6);
  });

  it('an open that lasts 5 s resets the count; one closed sooner counts as a failed try', () => {
    const c = client();
    c.connect();
    last().drop();
    vi.advanceTimersByTime(1000);
    last().drop();
    vi.advanceTimersByTime(2000);
    last().open();
    vi.advanceTimersByTime(4999);
    last().drop(true);
    vi.advanceTimersByTime(3999);
    expect(sockets).toHaveLength(3); // the third try waits 4 s
    vi.advanceTimersByTime(1);
    last().open();
    expect(c.snapshot.status).toBe('connected');
    vi.advanceTimersByTime(5000);
    last().drop();
    vi.advanceTimersByTime(1000);
    expect(sockets).toHaveLength(5);
  });

  it('a closed attempt keeps no handlers, so a long outage leaves no listeners behind', () => {
    const c = client(false);
    c.connect();
    for (let i = 0; i < 5; i++) {
      last().drop();
      vi.advanceTimersToNextTimer();
    }
    const handlersLeft = sockets.slice(0, -1).map((s) => [s.onopen, s.onclose, s.onerror, s.onmessage].filter(Boolean).length);
    expect(handlersLeft).toEqual([0, 0, 0, 0, 0]);
    expect(last().onmessage).not.toBeNull();
    c.dispose();
  });

  // The delays between tries of a connection that keeps dropping, and the state it settles in. Each
  // try fails to open, or is accepted and closed at once (after the link's own messages when
  // greeted), or works: it carries a verse and drops 4 s after it opened. In a quiet stretch a try
  // is greeted and drops 4 s later with nothing else; a brief one drops 0.9 s after its greeting,
  // and a late one is greeted 0.9 s after it opened and drops 0.9 s after that (1.8 s open). A silent
  // one is never greeted and drops 4 s after it opened; an ungreeted one carries only a pong and an
  // error and drops 4 s after it opened; a blip is never greeted and drops 0.9 s after it opened.
  // A display told its state is sent the verse on air, the theme and the banner as it opens and
  // closed at once; a slow one takes 0.3 s to handle each of them; an updated one is sent a verse
  // 0.6 s after its state and closed 0.9 s after it opened.
  type Try =
    | 'fails' | 'accepted' | 'greeted' | 'working' | 'quiet' | 'brief' | 'late' | 'silent' | 'ungreeted' | 'blip'
    | 'told' | 'toldSlowly' | 'updated';
  const OPENING_STATE = [
    { type: 'scripture', verses: [{ reference: 'r' }] },
    { type: 'theme', theme: { id: 'preset-1', name: 'Plain' } },
    { type: 'display_banner_clear' },
  ];
  const CONSOLE_STEPS = [1000, 2000, 4000, 8000, 16000];
  const DISPLAY_STEPS = [1000, 2000, 4000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000];
  const FIRST_STEP_ONLY = Array<number>(12).fill(1000);
  it.each([
    ['console, clean closes', true, true, true, CONSOLE_STEPS, 'error'],
    ['console, each try accepted and closed at once', true, true, true, CONSOLE_STEPS, 'error', 'accepted'],
    ['console, each try greeted and closed at once', true, true, true, CONSOLE_STEPS, 'error', 'greeted'],
    ['console, each try working for 4 s', true, false, true, FIRST_STEP_ONLY, 'connecting', 'working'],
    ['console, each try greeted and quiet for 4 s', true, false, true, FIRST_STEP_ONLY, 'connecting', 'quiet'],
    ['console, each try greeted and closed 0.9 s later', true, false, true, CONSOLE_STEPS, 'error', 'brief'],
    ['console, each try open 4 s without a greeting', true, false, true, CONSOLE_STEPS, 'error', 'silent'],
    ['console, each try open 4 s with only a pong and an error', true, false, true, CONSOLE_STEPS, 'error', 'ungreeted'],
    ['console, each try greeted 0.9 s after it opened and closed 0.9 s later', true, false, true, CONSOLE_STEPS, 'error', 'late'],
    ['display, each try greeted and quiet for 4 s', false, false, true, FIRST_STEP_ONLY, 'connecting', 'quiet'],
    ['display, each try open 4 s without a greeting', false, false, true, FIRST_STEP_ONLY, 'connecting', 'silent'],
    ['display, each try open 0.9 s without a greeting', false, false, true, DISPLAY_STEPS, 'reconnecting', 'blip'],
    ['display, each try accepted and closed at once', false, true, true, DISPLAY_STEPS, 'reconnecting', 'accepted'],
    ['display, each try greeted and closed at once', false, true, true, DISPLAY_STEPS, 'reconnecting', 'greeted'],
    ['display, each try told its state and closed at once', false, true, true, DISPLAY_STEPS, 'reconnecting', 'told'],
    ['display, each try told its state, drawn slowly, and closed at once', false, true, true, DISPLAY_STEPS, 'reconnecting', 'toldSlowly'],
    ['display, each try told its state, then a verse, closed 0.9 s after it opened', false, true, true, FIRST_STEP_ONLY, 'connecting', 'updated'],
    ['display, each try working for 4 s', false, false, true, FIRST_STEP_ONLY, 'connecting', 'working'],
    ['display, unclean closes, long past the spent retries', false, false, true, DISPLAY_STEPS, 'reconnecting'],
    ['display, clean closes', false, true, true, DISPLAY_STEPS, 'reconnecting'],
    ['console, browser offline', true, false, false, CONSOLE_STEPS, 'error'],
    ['display, browser offline', false, false, false, DISPLAY_STEPS, 'reconnecting'],
  ] as [string, boolean, boolean, boolean, number[], string, Try?][])('%s', (_n, host, clean, online, steps, settled, each = 'fails') => {
    const c = client(host);
    c.connect();
    last().open();
    setOnline(online);
    const waits: number[] = [];
    for (let i = 0; i < steps.length + 1; i++) {
      if (each !== 'fails') last().open();
      if (each === 'greeted') {
        last().message({ type: 'status', status: 'ready', message: 'Listening' });
        last().message({ type: 'pong', t: Date.now() });
        last().message({ type: 'error', message: 'session ended' });
      }
      if (each === 'working') {
        last().message({ type: 'status', status: 'ready' });
        last().message({ type: 'scripture', verses: [{ reference: 'r' }] });
        vi.advanceTimersByTime(4000);
      }
      if (each === 'quiet' || each === 'brief') {
        last().message({ type: 'status', status: 'ready' });
        vi.advanceTimersByTime(each === 'quiet' ? 4000 : 900);
      }
      if (each === 'late') {
        vi.advanceTimersByTime(900);
        last().message({ type: 'status', status: 'ready' });
        vi.advanceTimersByTime(900);
      }
      if (each === 'ungreeted') {
        last().message({ type: 'pong', t: Date.now() });
        last().message({ type: 'error', message: 'not yet' });
      }
      if (each === 'silent' || each === 'ungreeted') vi.advanceTimersByTime(4000);
      if (each === 'blip') vi.advanceTimersByTime(900);
      if (each === 'told' || each === 'toldSlowly' || each === 'updated') {
        handlers = each === 'toldSlowly' ? { onMessage: () => vi.advanceTimersByTime(300) } : {};
        for (const state of OPENING_STATE) last().message(state);
        handlers = {};
      }
      if (each === 'updated') {
        vi.advanceTimersByTime(600);
        last().message({ type: 'scripture', verses: [{ reference: 'r2' }] });
        vi.advanceTimersByTime(300);
      }
      last().drop(clean);
      expect(c.snapshot.status).toBe(i < steps.length || !host || settled !== 'error' ? 'reconnecting' : 'error');
      const before = sockets.length;
      const t = Date.now();
      vi.advanceTimersToNextTimer();
      if (sockets.length === before) break;
      waits.push(Date.now() - t);
    }
    expect(waits.slice(0, steps.length)).toEqual(steps);
    expect(c.snapshot.status).toBe(settled === 'error' ? 'error' : 'connecting');
    if (settled === 'error') expect(c.snapshot.lastError).toBe('Max reconnection attempts reached');
    // Back on its feet: the display picks up the next message.
    if (host) return;
    const onScripture = vi.fn();
    handlers = { onScripture };
    last().open();
    last().message({ type: 'scripture', verses: [{ reference: 'r' }] });
    expect(c.snapshot.status).toBe('connected');
    expect(onScripture).toHaveBeenCalledOnce();
  });

  // A display try that carries these messages and closes at once, after a try that failed: it
  // worked when the next try comes after the first step, else after the second. Its opening state
  // tells each part once, in any order; what tells a part again is past it.
  const HIGHLIGHT = { type: 'verse_highlight', highlight: [{ start: 0, end: 1 }] };
  const THEME = { type: 'theme', theme: { id: 'preset-1', name: 'Plain' } };
  it.each([
    ['the verse, its emphasis, the theme and the banner', [...OPENING_STATE, HIGHLIGHT], false],
    ['the theme, the banner and then the verse', [THEME, { type: 'display_banner_clear' }, { type: 'scripture', verses: [{ reference: 'r' }] }], false],
    ['its state and the link\'s own messages', [...OPENING_STATE, { type: 'status', status: 'host_connected' }, { type: 'pong' }, { type: 'error', message: 'x' }], false],
    ['two channels\' themes', [{ type: 'channel_theme', channel_id: 'a', theme: null }, { type: 'channel_theme', channel_id: 'b', theme: null }], false],
    ['its state, then a verse advance', [...OPENING_STATE, { type: 'display_verse_advance', verse_index: 0 }], true],
    ['its state, then a translation change', [...OPENING_STATE, { type: 'translation_change', code: 'esv', updated_verses: [] }], true],
    ['a clear, then a verse', [{ type: 'display_clear' }, { type: 'scripture', verses: [{ reference: 'r' }] }], true],
    ['its state, then the theme again', [...OPENING_STATE, THEME], true],
    ['its state, then the banner', [...OPENING_STATE, { type: 'display_banner', text: 'Parking', background: '#000', scroll_speed: 1, scroll_count: 0 }], true],
  ])('a display try told %s', (_n, messages, worked) => {
    const delivered: string[] = [];
    handlers = { onMessage: (m) => delivered.push(m.type) };
    const c = client(false);
    c.connect();
    last().drop();
    vi.advanceTimersToNextTimer();
    last().open();
    for (const m of messages) last().message(m);
    last().drop(true);
    const t = Date.now();
    vi.advanceTimersToNextTimer();
    expect(Date.now() - t).toBe(worked ? 1000 : 2000);
    expect(delivered).toEqual(messages.map((m) => m.type));
  });

  it('a working connection starts the count afresh: failing tries after it back off from the first step', () => {
    const c = client();
    c.connect();
    last().drop();
    vi.advanceTimersByTime(1000);
    last().drop();
    vi.advanceTimersByTime(2000);
    last().open();
    last().message({ type: 'transcript_partial', text: 'and God' });
    last().drop();
    const waits: number[] = [];
    for (let i = 0; i < 5; i++) {
      const t = Date.now();
      vi.advanceTimersToNextTimer();
      waits.push(Date.now() - t);
      last().drop();
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000]);
    expect(c.snapshot).toMatchObject({ status: 'error', lastError: 'Max reconnection attempts reached' });
  });

  it('frames dropped at the door are no content: a connection that carried only them is still backed off', () => {
    const c = client();
    c.connect();
    const waits: number[] = [];
    for (let i = 0; i < 4; i++) {
      last().open();
      last().message({ type: 'mystery' });
      last().message({ type: 'scripture', verses: 'John 3:16' });
      last().message({ type: 'channel_theme', theme: {} });
      last().message('not json');
      last().drop();
      const t = Date.now();
      vi.advanceTimersToNextTimer();
      waits.push(Date.now() - t);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000]);
  });

  it('offline at the close, the console keeps retrying; the online event hurries a waiting retry with the count reset', () => {
    const c = client();
    c.connect();
    last().open();
    setOnline(false);
    last().drop();
    vi.advanceTimersByTime(1000);
    expect(sockets).toHaveLength(2);
    last().drop();
    expect(c.snapshot.status).toBe('reconnecting');
    setOnline(true);
    window.dispatchEvent(new Event('online'));
    expect(sockets).toHaveLength(3);
    last().drop();
    vi.advanceTimersByTime(1000); // back to the first step of the backoff
    expect(sockets).toHaveLength(4);
    // With nothing waiting (connected, or given up), the event changes nothing.
    last().open();
    window.dispatchEvent(new Event('online'));
    expect(sockets).toHaveLength(4);
  });

  it('a failed socket creation is an error with a retry', () => {
    let fail = true;
    const c = new SessionSocket({
      url: () => 'ws://x',
      host: () => false,
      handlers: () => ({}),
      createSocket: (url) => {
        if (fail) throw new Error('bad url');
        const s = new FakeSocket(url);
        sockets.push(s);
        return s as unknown as WebSocket;
      },
    });
    c.connect();
    expect(c.snapshot).toMatchObject({ status: 'error', lastError: 'Failed to connect' });
    fail = false;
    vi.advanceTimersByTime(1000);
    expect(sockets).toHaveLength(1);
    expect(c.snapshot.status).toBe('connecting');
  });

  it('events of a replaced or client-closed socket change nothing', () => {
    const onScripture = vi.fn();
    handlers = { onScripture };
    const c = client();
    c.connect();
    const first = last();
    c.connect();
    expect(first.closed).toBe(true);
    first.open();
    first.message({ type: 'scripture', verses: [] });
    first.drop();
    expect(c.snapshot.status).toBe('connecting');
    expect(onScripture).not.toHaveBeenCalled();
    last().open();
    const second = last();
    c.disconnect();
    second.drop();
    vi.advanceTimersByTime(60_000);
    expect(c.snapshot).toMatchObject({ status: 'disconnected', linkQuality: 'unknown', linkRttMs: null });
    expect(sockets).toHaveLength(2);
  });

  it('an error event is logged as an error, records "Connection error", and the close decides the state', () => {
    const c = client();
    c.connect();
    last().onerror?.(new Event('error'));
    // The address, not the event: the console keeps what is logged, and the event its socket.
    expect(console.error).toHaveBeenCalledWith('WebSocket error:', 'ws://svc/ws/0');
    expect(c.snapshot).toMatchObject({ status: 'connecting', lastError: 'Connection error' });
    last().drop();
    expect(c.snapshot.status).toBe('reconnecting');
  });
});

describe('ping, pong and link quality', () => {
  const pings = () => last().sent.filter((d) => typeof d === 'string').map((d) => JSON.parse(d as string));

  it('host pings every 5 s with the time; display mode never pings', () => {
    vi.setSystemTime(1_000_000);
    const c = client();
    c.connect();
    last().open();
    vi.advanceTimersByTime(10_000);
    expect(pings()).toEqual([{ type: 'ping', t: 1_005_000 }, { type: 'ping', t: 1_010_000 }]);
    c.dispose();
    const d = client(false);
    d.connect();
    last().open();
    vi.advanceTimersByTime(10_000);
    expect(last().sent).toEqual([]);
  });

  it.each([
    ['200 ms old time', -200, 'fair', 200],
    ['fresh', -40, 'good', 40],
    ['slow', -900, 'poor', 900],
    ['70 s in the past changes nothing', -70_000, 'unknown', null],
    ['from the future changes nothing', 500, 'unknown', null],
  ])('pong with a %s', (_n, offset, quality, rtt) => {
    vi.setSystemTime(2_000_000);
    const c = client();
    c.connect();
    last().open();
    last().message({ type: 'pong', t: Date.now() + offset });
    expect(c.snapshot).toMatchObject({ linkQuality: quality, linkRttMs: rtt });
  });

  it('a pong without a time measures from the last ping', () => {
    const c = client();
    c.connect();
    last().open();
    vi.advanceTimersByTime(5000);
    vi.advanceTimersByTime(120);
    last().message({ type: 'pong' });
    expect(c.snapshot).toMatchObject({ linkRttMs: 120, linkQuality: 'good' });
  });

  it('no pong within 15 s of the oldest unanswered ping makes the link poor; a pong stops the wait', () => {
    const c = client();
    c.connect();
    last().open();
    vi.advanceTimersByTime(5000 + 14_999);
    expect(c.snapshot.linkQuality).toBe('unknown');
    vi.advanceTimersByTime(1);
    expect(c.snapshot.linkQuality).toBe('poor');

    const d = client();
    d.connect();
    last().open();
    vi.advanceTimersByTime(5000);
    last().message({ type: 'pong', t: 'x' });
    vi.advanceTimersByTime(14_000);
    expect(d.snapshot.linkQuality).not.toBe('poor');
  });

  it('a failing send skips the ping; a close stops pinging and resets the quality', () => {
    const c = client();
    c.connect();
    last().open();
    last().send = () => {
      throw new Error('closing');
    };
    vi.advanceTimersByTime(30_000);
    expect(c.snapshot.linkQuality).toBe('unknown');
    last().message({ type: 'pong', t: Date.now() - 50 });
    expect(c.snapshot.linkQuality).toBe('good');
    last().drop(true);
    expect(c.snapshot).toMatchObject({ linkQuality: 'unknown', linkRttMs: null });
  });
});

describe('audio frames', () => {
  it('are sent as bytes only while open', async () => {
    vi.useRealTimers();
    // jsdom's Blob cannot read its bytes; the browser's can.
    const blob = (bytes: number[]) => ({ arrayBuffer: async () => new Uint8Array(bytes).buffer }) as unknown as Blob;
    const c = client();
    c.sendAudio(blob([1]));
    c.connect();
    c.sendAudio(new Uint8Array([2]).buffer);
    last().open();
    c.sendAudio(new Uint8Array([3, 4]).buffer);
    c.sendAudio(blob([5]));
    await vi.waitFor(() => expect(last().sent).toHaveLength(2));
    expect(last().sent.map((b) => Array.from(new Uint8Array(b as ArrayBuffer)))).toEqual([[3, 4], [5]]);
  });
});

describe('messages on the socket', () => {
  it('unknown types, bad JSON and failing handlers are logged; the state and socket carry on', () => {
    const c = client();
    handlers = {
      onTranscript: () => {
        throw new Error('handler bug');
      },
      onError: () => {
        throw new Error('handler bug');
      },
    };
    c.connect();
    last().open();
    const before = c.snapshot;
    last().message({ type: 'mystery' });
    last().message('not json');
    last().message({ type: 'transcript', text: 'x' });
    expect(c.snapshot).toBe(before);
    expect(console.warn).toHaveBeenCalledWith('Unknown message type:', { type: 'mystery' });
    expect(console.error).toHaveBeenCalledWith('Failed to parse WebSocket message:', expect.any(Error));
    last().message({ type: 'error', message: 'asr down' });
    expect(c.snapshot).toMatchObject({ status: 'connected', lastError: 'asr down' });
    expect(last().closed).toBe(false);
  });

  it('an error message is the last error before its handler runs', () => {
    const c = client();
    const seen: (string | null)[] = [];
    handlers = { onError: () => seen.push(c.snapshot.lastError) };
    c.connect();
    last().open();
    last().message({ type: 'error', message: 'asr down' });
    expect(seen).toEqual(['asr down']);
  });
});
