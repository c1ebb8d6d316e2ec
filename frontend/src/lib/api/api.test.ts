import { afterEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_KEYS, setSetting } from '../config';
import type { ThemePreset } from '../theme/types';
import {
  controlKey,
  createChannel,
  deleteChannel,
  externalChannelUrl,
  fetchChannelTheme,
  fetchControlKey,
  fetchVirtualCamStatus,
  forgetControlKeys,
  getShareInfo,
  latestOnly,
  listChannels,
  loadCustomCues,
  loadVoiceCommands,
  onControlKey,
  postBroadcastMode,
  postCustomCues,
  postVoiceCommands,
  propagateThemePreset,
  revertChannelsFromTheme,
  setChannelPart,
  setShare,
  updateChannel,
} from '.';

interface Seen {
  method: string;
  url: string;
  key: string | null;
  type: string | null;
  body: unknown;
}

/** Routes "METHOD path" to an answer (a Response, a JSON body for 200, or an Error to throw). */
function serviceStub(routes: Record<string, unknown>) {
  const seen: Seen[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      const headers = (init.headers ?? {}) as Record<string, string>;
      seen.push({
        method,
        url,
        key: headers['X-API-Key'] ?? null,
        type: headers['Content-Type'] ?? null,
        body: init.body ? JSON.parse(String(init.body)) : undefined,
      });
      const path = url.replace('http://localhost:8000', '');
      const answer = routes[`${method} ${path}`];
      if (answer === undefined) return new Response('{"detail":"Not Found"}', { status: 404 });
      if (answer instanceof Error) throw answer;
      if (answer instanceof Response) return answer;
      return new Response(JSON.stringify(answer), { status: 200 });
    }),
  );
  return seen;
}

const channel = { id: 'c1', name: 'Lobby', type: 'external', theme_id: null, theme: null, source_name: null, enabled: true };
afterEach(() => localStorage.clear());

describe('control key', () => {
  it.each([
    ['an OK answer', { api_key: 'k1' }, 'k1'],
    ['a missing field', { other: 1 }, null],
    ['a failed status', new Response('{}', { status: 500 }), null],
    ['a network failure', new TypeError('Failed to fetch'), null],
    ['a body that is not JSON', new Response('<html>', { status: 200 }), null],
  ])('%s', async (_name, answer, key) => {
    const seen = serviceStub({ 'GET /api/control/ABC234/key': answer });
    expect(await fetchControlKey('ABC234')).toBe(key);
    expect(seen[0].key).toBeNull();
  });

  it('encodes a session taken from the page address as one path segment', async () => {
    const seen = serviceStub({});
    await fetchControlKey('../../health?x=1');
    expect(seen[0].url).toBe('http://localhost:8000/api/control/..%2F..%2Fhealth%3Fx%3D1/key');
  });
});

describe('channel writes give the created channel or an error text', () => {
  it.each([
    ['created', { channel }, { channel }],
    ['service detail', new Response('{"detail":"At most 4 outputs"}', { status: 409 }), { error: 'At most 4 outputs' }],
    ['no detail', new Response('oops', { status: 500 }), { error: 'Create failed (500)' }],
    ['network failure', new TypeError('Failed to fetch'), { error: 'Network error' }],
  ])('create: %s', async (_name, answer, result) => {
    const seen = serviceStub({ 'POST /api/control/S/channels': answer });
    expect(await createChannel('S', 'k', { name: 'Lobby', type: 'external', theme_id: null, source_name: null, enabled: true })).toEqual(result);
    expect(seen[0]).toMatchObject({
      key: 'k',
      type: 'application/json',
      body: { name: 'Lobby', type: 'external', theme_id: null, theme: null, source_name: null, enabled: true },
    });
  });

  it.each([
    ['updated', { channel }, { channel }],
    ['service detail', new Response('{"detail":"Unknown channel"}', { status: 404 }), { error: 'Unknown channel' }],
    ['no detail', new Response('', { status: 502 }), { error: 'Update failed (502)' }],
    ['network failure', new TypeError('x'), { error: 'Network error' }],
  ])('update: %s', async (_name, answer, result) => {
    const seen = serviceStub({ 'PATCH /api/control/S/channels/a%2Fb': answer });
    expect(await updateChannel('S', 'k', 'a/b', { enabled: false })).toEqual(result);
    expect(seen[0]).toMatchObject({ key: 'k', body: { enabled: false } });
  });
});

describe('channel reads and small writes', () => {
  it('send the key and give the answer, or null/false on failure', async () => {
    serviceStub({
      'GET /api/control/S/channels': { channels: [channel], max_channels: 4 },
      'DELETE /api/control/S/channels/c1': new Response(null, { status: 204 }),
      'POST /api/control/S/channels/c1/part': { part_index: 1, part_count: 3 },
      'GET /api/control/S/share': { enabled: false, url_base: 'http://10.0.0.2:8000' },
      'POST /api/control/S/share/enable': { enabled: true, url_base: 'http://10.0.0.2:8000' },
    });
    expect(await listChannels('S', 'k')).toEqual({ channels: [channel], max_channels: 4 });
    expect(await deleteChannel('S', 'k', 'c1')).toBe(true);
    expect(await deleteChannel('S', 'k', 'nope')).toBe(false);
    expect(await setChannelPart('S', 'k', 'c1', { delta: 1 })).toEqual({ part_index: 1, part_count: 3 });
    expect(await setChannelPart('S', 'k', 'nope', { delta: 1 })).toBeNull();
    expect(await getShareInfo('S', 'k')).toEqual({ enabled: false, url_base: 'http://10.0.0.2:8000' });
    expect(await setShare('S', 'k', true)).toEqual({ enabled: true, url_base: 'http://10.0.0.2:8000' });
    expect(await setShare('S', 'k', false)).toBeNull();
    const failing = serviceStub({ 'GET /api/control/S/channels': new TypeError('down') });
    expect(await listChannels('S', 'k')).toBeNull();
    expect(failing).toHaveLength(1);
  });

  it('the virtual camera status fetches a fresh key first', async () => {
    const seen = serviceStub({
      'GET /api/control/S/key': { api_key: 'fresh' },
      'GET /api/control/S/virtualcam/status': { available: true, registered: false, device_name: 'Cam' },
    });
    expect(await fetchVirtualCamStatus('S')).toEqual({ available: true, registered: false, device_name: 'Cam' });
    expect(seen.map((s) => s.key)).toEqual([null, 'fresh']);
  });

  it('channel theme: null at once for empty arguments, else the answer theme', async () => {
    const seen = serviceStub({ 'GET /api/scripture/channel-theme/S/side%20b': { theme: { id: 't1' }, send_background: true } });
    expect(await fetchChannelTheme('', 'main')).toBeNull();
    expect(await fetchChannelTheme('S', '')).toBeNull();
    expect(seen).toHaveLength(0);
    expect(await fetchChannelTheme('S', 'side b')).toEqual({ id: 't1' });
  });
});

describe('theme propagation', () => {
  const preset = { id: 'preset-1', name: 'Warm' } as ThemePreset;

  it('posts with a fresh key, and gives null at once without session, preset id or key', async () => {
    const seen = serviceStub({
      'GET /api/control/S/key': { api_key: 'k' },
      'POST /api/control/S/themes/propagate': { updated: ['c1'], followed: [] },
    });
    expect(await propagateThemePreset('S', preset, true)).toEqual({ updated: ['c1'], followed: [] });
    expect(seen[1]).toMatchObject({ key: 'k', body: { preset, is_program: true } });
    expect(await propagateThemePreset('', preset, true)).toBeNull();
    expect(await propagateThemePreset('S', { ...preset, id: '' }, false)).toBeNull();
    expect(seen).toHaveLength(2);
    serviceStub({ 'GET /api/control/S/key': new Response('', { status: 500 }) });
    expect(await propagateThemePreset('S', preset, false)).toBeNull();
  });

  it('revert patches every channel using the theme and counts the successes', async () => {
    const seen = serviceStub({
      'GET /api/control/S/key': { api_key: 'k' },
      'GET /api/control/S/channels': {
        channels: [
          { ...channel, id: 'a', theme_id: 't1' },
          { ...channel, id: 'b', theme_id: 't2' },
          { ...channel, id: 'c', theme_id: 't1' },
          { ...channel, id: 'd', theme_id: 't1' },
        ],
        max_channels: 4,
      },
      'PATCH /api/control/S/channels/a': { channel },
      'PATCH /api/control/S/channels/c': new Response('', { status: 500 }),
      'PATCH /api/control/S/channels/d': { channel },
    });
    expect(await revertChannelsFromTheme('S', 't1')).toBe(2);
    const patches = seen.filter((s) => s.method === 'PATCH');
    expect(patches.map((p) => p.url.split('/').pop())).toEqual(['a', 'c', 'd']);
    expect(patches.every((p) => JSON.stringify(p.body) === '{"theme_id":null,"theme":null}')).toBe(true);
    expect(await revertChannelsFromTheme('S', '')).toBe(0);
    expect(await revertChannelsFromTheme('', 't1')).toBe(0);
  });
});

describe('external channel link', () => {
  it.each([
    [{ id: 'c1', theme_id: null }, '/display?session=S&channel=c1'],
    [{ id: 'c1', theme_id: 't 1', send_background: true }, '/display?session=S&channel=c1&theme=t+1'],
    [{ id: 'a&b', theme_id: null, send_background: false }, '/display?session=S&channel=a%26b&bg=0'],
  ])('%j', (ch, link) => {
    expect(externalChannelUrl('S', ch)).toBe(link);
  });
});

describe('cues, voice commands and broadcast mode', () => {
  it('post without a key, leaving out blank phrases and references', async () => {
    const seen = serviceStub({
      'POST /api/session/S/cues': {},
      'POST /api/session/S/voice-commands': {},
      'POST /api/session/S/broadcast-mode': {},
    });
    await postCustomCues('S', {
      synonyms: [
        { phrase: 'go on', action: 'next_verse' },
        { phrase: '  ', action: 'prev_verse' },
      ],
      passages: [
        { phrase: 'the shepherd psalm', reference: 'Psalm 23' },
        { phrase: 'love chapter', reference: ' ' },
        { phrase: '', reference: 'John 1:1' },
      ],
    });
    await postVoiceCommands('S', [{ phrase: 'next please' }, { phrase: ' ' }]);
    await postBroadcastMode('S', 'auto');
    await postBroadcastMode('S', 'manual');
    expect(seen.map((s) => [s.url.replace('http://localhost:8000', ''), s.body, s.key])).toEqual([
      ['/api/session/S/cues', { synonyms: [{ phrase: 'go on', action: 'next_verse' }], passages: [{ phrase: 'the shepherd psalm', reference: 'Psalm 23' }] }, null],
      ['/api/session/S/voice-commands', { commands: [{ phrase: 'next please' }] }, null],
      ['/api/session/S/broadcast-mode', { auto: true }, null],
      ['/api/session/S/broadcast-mode', { auto: false }, null],
    ]);
  });

  it('swallow network failures', async () => {
    serviceStub({ 'POST /api/session/S/cues': new TypeError('down') });
    await expect(postCustomCues('S', { synonyms: [], passages: [] })).resolves.toBeUndefined();
  });

  it.each([
    ['nothing stored', undefined, { synonyms: [], passages: [] }],
    ['a missing list', { synonyms: [{ phrase: 'on', action: 'next_verse' }] }, { synonyms: [{ phrase: 'on', action: 'next_verse' }], passages: [] }],
    ['not lists', { synonyms: 'x', passages: null }, { synonyms: [], passages: [] }],
  ])('stored cues: %s', (_name, stored, cues) => {
    if (stored !== undefined) setSetting(SETTINGS_KEYS.customCues, stored);
    expect(loadCustomCues()).toEqual(cues);
  });

  it('stored voice commands default to none', () => {
    expect(loadVoiceCommands()).toEqual({ commands: [] });
    setSetting(SETTINGS_KEYS.voiceCommands, { commands: [{ phrase: 'back' }] });
    expect(loadVoiceCommands()).toEqual({ commands: [{ phrase: 'back' }] });
  });
});

describe('a call refused for its key', () => {
  afterEach(() => forgetControlKeys());

  /** Channels answer only to the key "new"; the key route answers `fresh` (null: a failed status). */
  function rotatedService(fresh: string | null, refusal = 401) {
    const seen: Array<{ method: string; key: string | null; body?: string }> = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit = {}) => {
        const key = ((init.headers ?? {}) as Record<string, string>)['X-API-Key'] ?? null;
        seen.push({ method: init.method ?? 'GET', key, body: init.body as string | undefined });
        if (url.endsWith('/key')) return fresh ? new Response(JSON.stringify({ api_key: fresh })) : new Response('', { status: 500 });
        if (key !== 'new') return new Response('{"detail":"Invalid or missing API key"}', { status: refusal });
        return new Response(JSON.stringify({ channels: [], max_channels: 4, channel }));
      }),
    );
    return seen;
  }

  it.each([
    ['a rotated key: fetched again once and sent again with it', 'new', 401, [['GET', 'old'], ['GET', null], ['GET', 'new']], true],
    ['a forbidden answer counts as a refusal too', 'new', 403, [['GET', 'old'], ['GET', null], ['GET', 'new']], true],
    ['the same key again: not sent a second time', 'old', 401, [['GET', 'old'], ['GET', null]], false],
    ['no key to be had: not sent a second time', null, 401, [['GET', 'old'], ['GET', null]], false],
    ['another failure fetches no key', 'new', 500, [['GET', 'old']], false],
  ] as const)('%s', async (_name, fresh, refusal, requests, listed) => {
    const seen = rotatedService(fresh, refusal);
    expect((await listChannels('S', 'old')) !== null).toBe(listed);
    expect(seen.map((s) => [s.method, s.key])).toEqual(requests);
  });

  it('a refused write is sent again whole, and the page learns the new key', async () => {
    const seen = rotatedService('new');
    const learned: string[] = [];
    const stop = onControlKey((session, key) => learned.push(`${session}:${key}`));
    expect(await updateChannel('S', 'old', 'c1', { name: 'Foyer' })).toEqual({ channel });
    stop();
    expect(seen.filter((s) => s.method === 'PATCH').map((s) => [s.key, s.body])).toEqual([
      ['old', '{"name":"Foyer"}'],
      ['new', '{"name":"Foyer"}'],
    ]);
    expect(learned).toEqual(['S:new']);
    // Once learned, a call without a key of its own uses it.
    expect(await controlKey('S')).toBe('new');
  });
});

describe('requests of a field sent on every key press', () => {
  it.each([
    ['one value goes out at once', [1], [1]],
    ['values typed while one runs: only the newest follows', [1, 2, 3, 4], [1, 4]],
    ['an emptied field then a digit ends on the digit', [12, 1, 8], [12, 8]],
  ])('%s', async (_name, typed, sent) => {
    const out: number[] = [];
    const answers: Array<() => void> = [];
    const send = latestOnly((v: number) => {
      out.push(v);
      return new Promise<void>((ok) => answers.push(ok));
    });
    for (const v of typed) send(v);
    while (answers.length) {
      answers.shift()!();
      await new Promise((ok) => setTimeout(ok, 0));
    }
    expect(out).toEqual(sent);
  });

  it('a failed request does not stop the next value', async () => {
    const out: number[] = [];
    const send = latestOnly(async (v: number) => {
      out.push(v);
      if (v === 1) throw new Error('down');
    });
    send(1);
    send(2);
    await vi.waitFor(() => expect(out).toEqual([1, 2]));
  });
});
