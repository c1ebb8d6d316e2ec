// A fake analysis service for the controller's tests: the metadata of two chapters of Genesis, an
// override that echoes the reference as a verse, no control key unless a test gives one, ok for the
// rest. Every request is recorded; a test can make a route fail with a status. Its sockets: the
// console's stream sockets open when the test says; the console's display feed opens at once on a
// service that holds nothing of the room (a test may drop it and tell it what the displays hear).
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, vi } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { roomTiming } from '../room/sender';
import { useConsoleController } from './useConsoleController';

export const verse = (book: string, code: string, chapter: number, n: number): ScriptureVerse => ({
  reference: `${book} ${chapter}:${n}`,
  canonical: `${code}:${chapter}:${n}`,
  book,
  chapter,
  verse: n,
  text: `${book} ${chapter}:${n} text`,
});
export const JOHN = verse('John', 'JHN', 3, 16);

export type Call = { method: string; path: string; body: unknown };

export const service = {
  calls: [] as Call[],
  /** Sermons stored by POST /api/sermons/{id}, answered by GET (404 when not stored). */
  sermons: new Map<string, Record<string, unknown>>(),
  /** "METHOD /path" with the session replaced by S → the status it answers with. */
  failures: {} as Record<string, number>,
  /** The session's control key (none by default: the output switch then falls back). */
  controlKey: null as string | null,
};

/** The fake service's answer to one request. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function route(path: string, method: string, body: any): Response {
  const status = service.failures[`${method} ${path.replace(/\/[A-Z0-9]{6}(\/|$)/, '/S$1')}`];
  if (status) return new Response(JSON.stringify({ detail: 'refused' }), { status });
  if (path === '/api/scripture/metadata')
    return Response.json({ books: [{ name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] }] });
  if (path === '/api/asr/backends') return Response.json({ backends: [] });
  if (path.startsWith('/api/scripture/override/')) {
    const m = /^(\w+) (\d+):(\d+)$/.exec(body.reference)!;
    return Response.json({ verses: [verse(m[1], m[1] === 'John' ? 'JHN' : 'GEN', +m[2], +m[3])] });
  }
  if (path.endsWith('/key')) return Response.json({ api_key: service.controlKey });
  if (path.startsWith('/api/sermons/')) {
    const id = decodeURIComponent(path.slice('/api/sermons/'.length));
    if (method === 'POST') service.sermons.set(id, { ...body, outline: null, quotes: [] });
    const stored = service.sermons.get(id);
    return stored ? Response.json({ id, ...stored }) : Response.json({ detail: 'Sermon not found' }, { status: 404 });
  }
  return Response.json({ ok: true });
}

/** Records a request and parses its JSON body. */
export function record(input: string, init: RequestInit = {}): { url: URL; method: string; body: unknown } {
  const url = new URL(input);
  const method = init.method ?? 'GET';
  const body = init.body ? JSON.parse(String(init.body)) : undefined;
  service.calls.push({ method, path: url.pathname, body });
  return { url, method, body };
}

interface FakeStreamSocket {
  url: string;
  readyState: number;
  onopen?: () => void;
  onclose?: (e: { wasClean: boolean }) => void;
  onmessage?: (e: { data: string }) => void;
  send: () => void;
  close: () => void;
}

/**
 * The page's sockets: its stream sockets in the order it opened them (`refuse` makes opening one
 * fail), and its display feeds; `opening` gives what a feed is sent as it opens (nothing: a service
 * that holds nothing of the room).
 */
export const sockets = { list: [] as FakeStreamSocket[], feeds: [] as FakeStreamSocket[], refuse: false, opening: null as (() => object[]) | null };

class FakeServiceSocket implements FakeStreamSocket {
  static OPEN = 1;
  readyState = 0;
  onopen?: () => void;
  onclose?: (e: { wasClean: boolean }) => void;
  onmessage?: (e: { data: string }) => void;
  constructor(public url: string) {
    if (url.includes('/ws/display/')) {
      sockets.feeds.push(this);
      queueMicrotask(() => {
        this.readyState = 1;
        this.onopen?.();
        for (const message of sockets.opening?.() ?? []) this.onmessage?.({ data: JSON.stringify(message) });
      });
      return;
    }
    if (sockets.refuse) throw new Error('service gone');
    sockets.list.push(this);
  }
  send() {}
  close() {
    this.readyState = 3;
  }
}

/** Sends a message to every open display feed, as the service tells its displays. */
export function toFeeds(message: object) {
  for (const feed of sockets.feeds) if (feed.readyState === 1) act(() => feed.onmessage?.({ data: JSON.stringify(message) }));
}

/** The feed's link drops (the service went away) and comes back at once. */
export async function feedDropsAndReturns() {
  for (const feed of sockets.feeds.filter((f) => f.readyState === 1)) {
    feed.readyState = 3;
    act(() => feed.onclose?.({ wasClean: false }));
  }
  // The link's retry goes at once when the browser says it is online.
  act(() => void window.dispatchEvent(new Event('online')));
  await act(() => new Promise((r) => setTimeout(r, 10)));
}

const roomTimes = { ...roomTiming };

/** Installs the fake service (and a session in the page address) around every test of the file. */
export function useFakeService() {
  beforeEach(() => {
    sockets.refuse = false;
    sockets.opening = null;
    sockets.list.length = 0;
    sockets.feeds.length = 0;
    vi.stubGlobal('WebSocket', FakeServiceSocket);
    // The feed's looks at the room come at once: no test waits for them.
    Object.assign(roomTiming, { settleMs: 1, openingMs: 1 });
    service.calls = [];
    service.failures = {};
    service.controlKey = null;
    service.sermons.clear();
    localStorage.clear();
    history.replaceState(null, '', '/control/?session=SESS01');
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: string, init: RequestInit = {}) => {
        const { url, method, body } = record(input, init);
        return route(url.pathname, method, body);
      }),
    );
    vi.spyOn(window, 'confirm').mockReturnValue(true);
  });
  afterEach(() => {
    vi.useRealTimers();
    Object.assign(roomTiming, roomTimes);
    delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  });
}

export const posts = (prefix: string) => service.calls.filter((c) => c.method === 'POST' && c.path.startsWith(prefix));

/** The controller, once the Bible metadata has loaded and its display feed has seen the room. */
export async function mounted() {
  const hook = renderHook(() => useConsoleController());
  await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
  await act(() => hook.result.current.roomIdle());
  return hook;
}

export const TEN = 'One. Two! Three? Four. Five. Six. Seven. Eight. Nine. Ten.';

/** The page's stream sockets (and its display feeds), as `sockets` keeps them. */
export function useFakeSockets() {
  return sockets;
}

/** Five verses on air and ten sentences heard: a sermon the auto-save keeps. */
export async function preach(c: () => ReturnType<typeof useConsoleController>, sockets: { list: FakeStreamSocket[] }, extra = '') {
  for (let n = 1; n <= 5; n++) await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, n)));
  act(() => c().startListening());
  act(() => sockets.list.at(-1)!.onmessage!({ data: JSON.stringify({ type: 'transcript', text: TEN + extra, timestamp: 1 }) }));
  expect(c().snapshot).toMatchObject({ dirty: true, substantial: true });
}
