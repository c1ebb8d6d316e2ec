import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  APP_EVENTS,
  WS_DISPLAY_ENDPOINT,
  WS_STREAM_ENDPOINT,
  dispatchAppEvent,
  fetchWithTimeout,
  generateSessionId,
  getSetting,
  onAppEvent,
  resolveApiBaseUrl,
  resolvePageSessionId,
  resolveSessionId,
  setSetting,
  toWebSocketBase,
  SETTINGS_KEYS,
} from '.';

afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe('service base address', () => {
  const http = { protocol: 'http:', origin: 'http://192.168.1.20:8000' };
  const https = { protocol: 'https:', origin: 'https://share.example' };
  const shellScheme = { protocol: 'veltrane:', origin: 'null' };
  it.each([
    ['injected wins', { injected: 'http://127.0.0.1:9001', buildTime: 'http://b:1', location: http }, 'http://127.0.0.1:9001'],
    ['empty injection is ignored', { injected: '', buildTime: 'http://b:1', location: http }, 'http://b:1'],
    ['non-text injection is ignored', { injected: 42, location: shellScheme }, 'http://localhost:8000'],
    ['build-time address', { buildTime: 'http://b:1', location: http }, 'http://b:1'],
    ['page served by the service over http', { location: http }, 'http://192.168.1.20:8000'],
    ['page served over https', { location: https }, 'https://share.example'],
    ['shell scheme falls back to the default', { location: shellScheme }, 'http://localhost:8000'],
    ['development server falls back to the default', { location: http, devServer: true }, 'http://localhost:8000'],
    ['no location', { location: null }, 'http://localhost:8000'],
  ])('%s', (_name, sources, expected) => {
    expect(resolveApiBaseUrl(sources)).toBe(expected);
  });

  it.each([
    ['http://localhost:8000', 'ws://localhost:8000'],
    ['https://share.example', 'wss://share.example'],
    ['http://h:1/http', 'ws://h:1/http'],
  ])('%s → %s', (base, ws) => expect(toWebSocketBase(base)).toBe(ws));
});

describe('socket endpoints', () => {
  it.each([
    [['ABC234'], 'ws://localhost:8000/ws/stream/ABC234'],
    [['ABC234', '', ''], 'ws://localhost:8000/ws/stream/ABC234'],
    [['ABC234', undefined, 'kjv'], 'ws://localhost:8000/ws/stream/ABC234?translation=kjv'],
    [['ABC234', 'whisper small', 'es&x'], 'ws://localhost:8000/ws/stream/ABC234?asr_backend=whisper+small&translation=es%26x'],
    [['A/B?C'], 'ws://localhost:8000/ws/stream/A%2FB%3FC'],
  ] as Array<[[string, string?, string?], string]>)('stream %j', (args, url) => {
    expect(WS_STREAM_ENDPOINT(...args)).toBe(url);
  });

  it.each([
    [['ABC234'], 'ws://localhost:8000/ws/display/ABC234'],
    [['ABC234', 'main'], 'ws://localhost:8000/ws/display/ABC234?channel=main'],
    [['ABC234', 'a b&c'], 'ws://localhost:8000/ws/display/ABC234?channel=a%20b%26c'],
    [['../x', ''], 'ws://localhost:8000/ws/display/..%2Fx'],
  ] as Array<[[string, string?], string]>)('display %j', (args, url) => {
    expect(WS_DISPLAY_ENDPOINT(...args)).toBe(url);
  });
});

describe('settings forms', () => {
  it.each([
    ['absent', null, null],
    ['empty text', '', null],
    ['not JSON', 'kjv', null],
    ['raw flag read as JSON', '1', 1],
    ['JSON string', '"kjv"', 'kjv'],
    ['JSON object', '{"commands":[]}', { commands: [] }],
  ])('getSetting of %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem('veltrane-x', stored);
    expect(getSetting('veltrane-x')).toEqual(expected);
  });

  it('setSetting stores JSON text (strings keep their quotes) and round-trips', () => {
    setSetting(SETTINGS_KEYS.translation, 'kjv');
    expect(localStorage.getItem('veltrane-translation')).toBe('"kjv"');
    setSetting(SETTINGS_KEYS.uiZoom, 1.2);
    expect(getSetting(SETTINGS_KEYS.uiZoom)).toBe(1.2);
  });

  it('storage failures are swallowed', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(() => setSetting('veltrane-x', 1)).not.toThrow();
    expect(getSetting('veltrane-x')).toBeNull();
  });

  // Every key by its name, as stored by earlier versions: a key renamed here would lose the setting.
  it('names every key by the storage key it has always had', () => {
    expect(SETTINGS_KEYS).toEqual({
      themePresets: 'veltrane-theme-presets',
      activePreset: 'veltrane-active-preset',
      translation: 'veltrane-translation',
      ttsVoice: 'veltrane-tts-voice',
      ttsBrowserVoice: 'veltrane-tts-browser-voice',
      ttsSpeed: 'veltrane-tts-speed',
      ttsDefaultEnabled: 'veltrane-tts-default-enabled',
      asrBackend: 'veltrane-asr-backend',
      customCues: 'veltrane-custom-cues',
      voiceCommands: 'veltrane-voice-commands',
      broadcastMode: 'veltrane-broadcast-mode',
      announcementsSeen: 'veltrane-announcements-seen',
      uiZoom: 'veltrane-ui-zoom',
      transcriptCollapsed: 'veltrane-transcript-collapsed',
      asrInstallDismissed: 'veltrane-asr-install-dismissed',
      ttsInstallDismissed: 'veltrane-tts-install-dismissed',
      asrEngineMigrationDismissed: 'veltrane-asr-engine-migration-dismissed',
      sessionId: 'veltrane-session-id',
      ndiEnabled: 'veltrane-ndi-enabled',
      oscEnabled: 'veltrane-osc-enabled',
      outputsMultiviewCollapsed: 'veltrane-outputs-multiview-collapsed',
      ndiLastFailed: 'veltrane-ndi-last-failed',
      outputChannels: 'veltrane-output-channels',
      outputChannelsMigrated: 'veltrane-output-channels-migrated',
      mainDisplayName: 'veltrane-main-display-name',
      mainDisplayMonitor: 'veltrane-main-display-monitor',
      mainDisplayBackground: 'veltrane-main-display-bg',
      ndiFeedConverted: 'veltrane-ndi-feed-converted',
      audioDeviceId: 'veltrane-audio-device-id',
      audioRawMode: 'veltrane-audio-raw-mode',
      silenceAutoStopEnabled: 'veltrane-silence-autostop-enabled',
      silenceAutoStopMinutes: 'veltrane-silence-autostop-minutes',
      diagnosticsVisible: 'veltrane-diagnostics-visible',
      activeThemeId: 'veltrane-active-theme-id',
      libraryScriptureSort: 'veltrane-library-scripture-sort',
      sermonGen: 'veltrane-sermon-gen',
      reviewPromptState: 'veltrane-review-prompt-state',
    });
  });
});

describe('session ids', () => {
  it('are six characters of the unambiguous alphabet', () => {
    for (let i = 0; i < 200; i++) expect(generateSessionId()).toMatch(/^[A-HJ-NP-Z2-9]{6}$/);
  });

  it.each([
    ['address wins, not saved', 'ADDR22', 'STORED', 'ADDR22', false],
    ['empty address uses stored', '', 'STORED', 'STORED', false],
    ['missing address uses stored', null, 'STORED', 'STORED', false],
    ['non-text stored counts as absent', null, 7, 'NEW234', true],
    ['nothing: generated and saved', null, '', 'NEW234', true],
  ])('%s', (_name, fromAddress, stored, expected, saved) => {
    const save = vi.fn();
    expect(resolveSessionId(fromAddress, stored, () => 'NEW234', save)).toBe(expected);
    expect(save).toHaveBeenCalledTimes(saved ? 1 : 0);
    if (saved) expect(save).toHaveBeenCalledWith('NEW234');
  });

  it('a page keeps its stored id across loads and stores a new one only when none is stored', () => {
    const first = resolvePageSessionId('');
    expect(getSetting(SETTINGS_KEYS.sessionId)).toBe(first);
    expect(resolvePageSessionId('?session=')).toBe(first);
    expect(resolvePageSessionId('?session=OTHER2')).toBe('OTHER2');
    expect(getSetting(SETTINGS_KEYS.sessionId)).toBe(first);
  });
});

describe('event bus', () => {
  it('delivers details in subscription order, survives a throwing handler, and unsubscribes', () => {
    const seen: unknown[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const offA = onAppEvent(APP_EVENTS.diagnosticsChanged, (d) => seen.push(['a', d]));
    const offBad = onAppEvent(APP_EVENTS.diagnosticsChanged, () => {
      throw new Error('boom');
    });
    const offB = onAppEvent(APP_EVENTS.diagnosticsChanged, (d) => seen.push(['b', d]));
    expect(() => dispatchAppEvent(APP_EVENTS.diagnosticsChanged, { visible: true })).not.toThrow();
    expect(seen).toEqual([
      ['a', { visible: true }],
      ['b', { visible: true }],
    ]);
    expect(error).toHaveBeenCalledTimes(1);
    offA();
    offBad();
    offB();
    dispatchAppEvent(APP_EVENTS.diagnosticsChanged, { visible: false });
    expect(seen).toHaveLength(2);
  });

  it('an event dispatched without a detail reaches handlers as null', () => {
    const handler = vi.fn();
    const off = onAppEvent(APP_EVENTS.openShortcuts, handler);
    dispatchAppEvent(APP_EVENTS.openShortcuts);
    expect(handler).toHaveBeenCalledWith(null);
    off();
  });
});

describe('fetchWithTimeout', () => {
  // A fetch that never answers on its own and rejects with the signal's reason when aborted.
  function hangingFetch() {
    const seen: { signal?: AbortSignal } = {};
    vi.stubGlobal(
      'fetch',
      vi.fn((_url: string, init: RequestInit) => {
        seen.signal = init.signal!;
        return new Promise((_ok, fail) => {
          if (init.signal!.aborted) fail(init.signal!.reason);
          init.signal!.addEventListener('abort', () => fail(init.signal!.reason));
        });
      }),
    );
    return seen;
  }

  it.each([
    ['the default limit', undefined, 10000],
    ['a given limit', 30000, 30000],
  ])('aborts at %s', async (_name, limit, at) => {
    vi.useFakeTimers();
    hangingFetch();
    const outcome = fetchWithTimeout('http://x/', {}, limit).then(
      () => 'answered',
      (e: DOMException) => e.name,
    );
    await vi.advanceTimersByTimeAsync(at - 1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('AbortError');
  });

  it("aborts when the caller's signal fires, before the limit", async () => {
    vi.useFakeTimers();
    const seen = hangingFetch();
    const caller = new AbortController();
    const outcome = fetchWithTimeout('http://x/', { signal: caller.signal }, 30000).catch((e: DOMException) => e.name);
    setTimeout(() => caller.abort(), 1000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await outcome).toBe('AbortError');
    expect(seen.signal!.aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("honours a caller's signal that was already aborted", async () => {
    hangingFetch();
    const caller = new AbortController();
    caller.abort();
    await expect(fetchWithTimeout('http://x/', { signal: caller.signal })).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('gives answers of any status, passes the options, and clears its timer and listener', async () => {
    vi.useFakeTimers();
    const fetchMock = vi.fn(async () => new Response('nope', { status: 503 }));
    vi.stubGlobal('fetch', fetchMock);
    const caller = new AbortController();
    const remove = vi.spyOn(caller.signal, 'removeEventListener');
    const res = await fetchWithTimeout('http://x/', { method: 'POST', signal: caller.signal });
    expect(res.status).toBe(503);
    expect(fetchMock.mock.calls[0]).toEqual(['http://x/', expect.objectContaining({ method: 'POST' })]);
    expect(vi.getTimerCount()).toBe(0);
    expect(remove).toHaveBeenCalledWith('abort', expect.any(Function));
  });

  it('passes a network failure on as is', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(failure)));
    await expect(fetchWithTimeout('http://x/')).rejects.toBe(failure);
  });
});
