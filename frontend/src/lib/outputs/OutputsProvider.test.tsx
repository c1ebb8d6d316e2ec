import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetControlKeys, rememberControlKey } from '../api';
import type { ScriptureVerse } from '../scripture';
import { IDLE_BROADCAST_STATE, OutputsProvider, useOutputs, useOutputsBroadcast, withChannelPart, type BroadcastState } from '.';

/** A stand-in service: keys per session (each answer can be held back), channels per session, a request log. */
function service() {
  const held = new Map<string, (v: unknown) => void>();
  const holdKeys = new Set<string>();
  let failKeys = 0;
  const channels: Record<string, Array<{ id: string; name: string; type: string }>> = {
    AAA222: [{ id: 'a1', name: 'Lobby', type: 'external' }],
    BBB333: [{ id: 'b1', name: 'Stage', type: 'external' }],
  };
  const log: string[] = [];
  const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.replace('http://localhost:8000', '');
      const method = init.method ?? 'GET';
      log.push(`${method} ${path}`);
      let m = path.match(/^\/api\/control\/(\w+)\/key$/);
      if (m) {
        const session = m[1];
        if (holdKeys.has(session)) await new Promise((ok) => held.set(session, ok));
        if (failKeys > 0) {
          failKeys--;
          return json({ detail: 'starting' }, 503);
        }
        return json({ api_key: `key-${session}` });
      }
      m = path.match(/^\/api\/control\/(\w+)\/channels$/);
      if (m && method === 'GET') return json({ channels: channels[m[1]] ?? [], max_channels: 6 });
      m = path.match(/^\/api\/control\/(\w+)\/share$/);
      if (m) return json({ enabled: false, url_base: 'http://127.0.0.1:8000' });
      m = path.match(/^\/api\/control\/(\w+)\/channels\/(\w+)\/part$/);
      if (m) return json({ part_index: 2, part_count: 5 });
      return json({ detail: 'Not Found' }, 404);
    }),
  );
  return {
    log,
    holdKeys,
    release: (session: string) => held.get(session)?.({}),
    failKeysTimes: (n: number) => {
      failKeys = n;
    },
  };
}

const wrapper = ({ children }: { children: ReactNode }) => <OutputsProvider sessionId="AAA222">{children}</OutputsProvider>;
const useBoth = () => ({ outputs: useOutputs(), live: useOutputsBroadcast() });

const verse = (canonical: string): ScriptureVerse => ({
  reference: canonical,
  canonical,
  book: 'John',
  chapter: 3,
  verse: 16,
  text: 'For God so loved the world',
});
const publish = (programVerse: ScriptureVerse | null): BroadcastState => ({ ...IDLE_BROADCAST_STATE, programVerse, displayLive: true });

beforeEach(() => {
  localStorage.setItem('veltrane-output-channels-migrated', '1');
  localStorage.setItem('veltrane-ndi-feed-converted', '1');
});
afterEach(() => {
  localStorage.clear();
  forgetControlKeys();
});

describe('OutputsProvider sessions', () => {
  it('loads key, roster and share for its session', async () => {
    service();
    const { result } = renderHook(useBoth, { wrapper });
    await waitFor(() => expect(result.current.outputs.rosterLoaded).toBe(true));
    expect(result.current.outputs).toMatchObject({
      sessionId: 'AAA222',
      apiKey: 'key-AAA222',
      channels: [{ id: 'a1' }],
      maxChannels: 6,
      share: { enabled: false },
    });
  });

  it('a session change empties key, roster, share, limit and portions in the same render, and drops a late key of the old session', async () => {
    const svc = service();
    const renders: Array<{ session: string | null; key: string | null; channels: number; parts: number; share: unknown; max: number }> = [];
    const { result } = renderHook(
      () => {
        const both = useBoth();
        renders.push({
          session: both.outputs.sessionId,
          key: both.outputs.apiKey,
          channels: both.outputs.channels.length,
          parts: Object.keys(both.live.channelParts).length,
          share: both.outputs.share,
          max: both.outputs.maxChannels,
        });
        return both;
      },
      { wrapper },
    );
    await waitFor(() => expect(result.current.outputs.rosterLoaded).toBe(true));
    act(() => result.current.outputs.applyChannelPart('a1', 0, 3, 'For God'));

    svc.holdKeys.add('CCC444');
    act(() => result.current.outputs.setSessionId('CCC444'));
    const firstOfNew = renders.find((r) => r.session === 'CCC444')!;
    expect(firstOfNew).toEqual({ session: 'CCC444', key: null, channels: 0, parts: 0, share: null, max: 4 });
    expect(result.current.outputs.rosterLoaded).toBe(false);

    // Switch on before CCC444's key arrives; its late answer must not land on BBB333.
    act(() => result.current.outputs.setSessionId('BBB333'));
    await waitFor(() => expect(result.current.outputs.rosterLoaded).toBe(true));
    await act(async () => svc.release('CCC444'));
    expect(result.current.outputs).toMatchObject({ sessionId: 'BBB333', apiKey: 'key-BBB333', channels: [{ id: 'b1' }] });
    expect(renders.some((r) => r.session === 'BBB333' && r.key === 'key-CCC444')).toBe(false);
  });

  it('roster operations are no-ops without a key', async () => {
    const svc = service();
    svc.holdKeys.add('AAA222');
    const { result } = renderHook(useOutputs, { wrapper });
    expect(await result.current.addChannel({ name: 'x', type: 'external', theme_id: null, source_name: null, enabled: true })).toEqual({ error: 'No session' });
    expect(await result.current.patchChannel('a1', { enabled: false })).toEqual({ error: 'No session' });
    expect(await result.current.removeChannel('a1')).toBe(false);
    expect(await result.current.toggleShare(true)).toBeNull();
    expect(svc.log).toEqual(['GET /api/control/AAA222/key']);
  });
});

describe('OutputsProvider control key', () => {
  it('a failed first key fetch is tried again until the key comes', async () => {
    const svc = service();
    svc.failKeysTimes(1);
    const { result } = renderHook(useOutputs, { wrapper });
    await waitFor(() => expect(result.current.rosterLoaded).toBe(true), { timeout: 4000 });
    expect(result.current.apiKey).toBe('key-AAA222');
    expect(svc.log.filter((l) => l.endsWith('/key'))).toHaveLength(2);
  });

  it('a key rotated elsewhere on the page replaces the one held, for its own session only', async () => {
    service();
    const { result } = renderHook(useOutputs, { wrapper });
    await waitFor(() => expect(result.current.apiKey).toBe('key-AAA222'));
    act(() => rememberControlKey('BBB333', 'other-session'));
    expect(result.current.apiKey).toBe('key-AAA222');
    act(() => rememberControlKey('AAA222', 'rotated'));
    expect(result.current.apiKey).toBe('rotated');
  });
});

describe('settings migrations', () => {
  it('run once the roster of the session is loaded, then refresh', async () => {
    localStorage.clear();
    localStorage.setItem('veltrane-output-channels', '[{"name":"Foyer","type":"external"}]');
    const svc = service();
    const { result } = renderHook(useOutputs, { wrapper });
    await waitFor(() => expect(localStorage.getItem('veltrane-output-channels-migrated')).toBe('1'));
    await waitFor(() => expect(localStorage.getItem('veltrane-ndi-feed-converted')).toBe('1'));
    const post = svc.log.indexOf('POST /api/control/AAA222/channels');
    expect(post).toBeGreaterThan(svc.log.indexOf('GET /api/control/AAA222/share'));
    await waitFor(() => expect(svc.log.lastIndexOf('GET /api/control/AAA222/channels')).toBeGreaterThan(post));
    expect(result.current.sessionId).toBe('AAA222');
  });
});

describe('broadcast state and channel portions', () => {
  it('a new live verse drops every portion; publishing the same verse again keeps them', async () => {
    service();
    const { result } = renderHook(useBoth, { wrapper });
    act(() => result.current.live.publishBroadcast(publish(verse('JHN:3:16'))));
    act(() => {
      result.current.outputs.applyChannelPart('a1', 1, 3, 'so loved');
      result.current.outputs.applyChannelPart('b1', 0, 2);
    });
    act(() => result.current.live.publishBroadcast({ ...publish(verse('JHN:3:16')), displayLive: false }));
    expect(Object.keys(result.current.live.channelParts)).toEqual(['a1', 'b1']);
    expect(result.current.live.broadcast.displayLive).toBe(false);
    act(() => result.current.live.publishBroadcast(publish(verse('JHN:3:17'))));
    expect(result.current.live.channelParts).toEqual({});
    act(() => result.current.outputs.applyChannelPart('a1', 0, 2));
    act(() => result.current.live.publishBroadcast(publish(null)));
    expect(result.current.live.channelParts).toEqual({});
  });

  it('stepping a portion asks the service and keeps the text', async () => {
    const svc = service();
    const { result } = renderHook(useBoth, { wrapper });
    await waitFor(() => expect(result.current.outputs.apiKey).toBe('key-AAA222'));
    act(() => result.current.outputs.applyChannelPart('a1', 1, 5, 'the world'));
    await act(() => result.current.outputs.stepChannelPart('a1', { delta: 1 }));
    expect(result.current.live.channelParts.a1).toEqual({ index: 2, count: 5, text: 'the world' });
    expect(svc.log).toContain('POST /api/control/AAA222/channels/a1/part');
  });

  it.each([
    ['a count of 0 removes the entry', { a: { index: 1, count: 3 } }, ['a', 0, 0], {}],
    ['a negative count removes the entry', { a: { index: 1, count: 3 } }, ['a', 0, -1], {}],
    ['no text keeps the earlier text', { a: { index: 0, count: 3, text: 'In the' } }, ['a', 1, 3], { a: { index: 1, count: 3, text: 'In the' } }],
    ['a new text replaces it', { a: { index: 0, count: 3, text: 'In the' } }, ['a', 1, 3, 'beginning'], { a: { index: 1, count: 3, text: 'beginning' } }],
    ['other channels stay', { b: { index: 0, count: 2 } }, ['a', 0, 2], { a: { index: 0, count: 2 }, b: { index: 0, count: 2 } }],
    // Which portion is on air needs its place: the service's message may lack it.
    ['portions without an index change nothing', { a: { index: 1, count: 3 } }, ['a', null, 3, 'x'], { a: { index: 1, count: 3 } }],
    ['a count that is no whole number changes nothing', { a: { index: 1, count: 3 } }, ['a', 1, 2.5, 'x'], { a: { index: 1, count: 3 } }],
  ] as const)('%s', (_name, before, args, after) => {
    expect(withChannelPart(before, ...(args as unknown as [string, number | null, number, string?]))).toEqual(after);
  });
});

describe('main display preferences', () => {
  it('are read from and written raw to storage', async () => {
    service();
    localStorage.setItem('veltrane-main-display-name', '  Sanctuary ');
    localStorage.setItem('veltrane-main-display-bg', '0');
    const { result } = renderHook(useOutputs, { wrapper });
    expect(result.current.mainDisplayName).toBe('Sanctuary');
    expect(result.current.mainDisplayBackground).toBe(false);
    act(() => result.current.renameMainDisplay('   '));
    expect(result.current.mainDisplayName).toBe('Main Display');
    expect(localStorage.getItem('veltrane-main-display-name')).toBe('Main Display');
    act(() => result.current.setMainDisplayMonitor('index:1'));
    expect(localStorage.getItem('veltrane-main-display-monitor')).toBe('index:1');
    act(() => result.current.setMainDisplayMonitor(null));
    expect(localStorage.getItem('veltrane-main-display-monitor')).toBeNull();
    expect(result.current.mainDisplayMonitor).toBeNull();
    act(() => result.current.setMainDisplayBackground(true));
    expect(localStorage.getItem('veltrane-main-display-bg')).toBe('1');
  });
});

describe('without a provider', () => {
  it('gives inert defaults', async () => {
    const { result } = renderHook(useBoth);
    expect(result.current.outputs).toMatchObject({ sessionId: null, apiKey: null, channels: [], maxChannels: 4, mainDisplayName: 'Main Display', mainDisplayBackground: true });
    expect(await result.current.outputs.addChannel({ name: 'x', type: 'external', theme_id: null, source_name: null, enabled: true })).toEqual({ error: 'Outputs unavailable' });
    expect(await result.current.outputs.removeChannel('x')).toBe(false);
    expect(result.current.live.broadcast).toEqual(IDLE_BROADCAST_STATE);
  });
});
