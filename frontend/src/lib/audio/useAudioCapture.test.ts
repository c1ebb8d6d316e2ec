import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAudioCapture } from './useAudioCapture';

const warning = vi.fn();
vi.mock('@/lib/toast', () => ({ toast: { warning: (...a: unknown[]) => warning(...a), error: vi.fn() } }));

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}
class FakeProcessor {
  onaudioprocess: ((ev: { inputBuffer: { getChannelData: () => Float32Array } }) => void) | null = null;
  connected: unknown[] = [];
  connect(n: unknown) {
    this.connected.push(n);
  }
  disconnect() {}
  feed(level: number) {
    const data = new Float32Array(4096).fill(level);
    this.onaudioprocess?.({ inputBuffer: { getChannelData: () => data } });
  }
}
let contexts: FakeContext[];
let contextRate = 16000;
class FakeContext {
  sampleRate = contextRate;
  destination = { name: 'out' };
  closed = false;
  processor = new FakeProcessor();
  constructor() {
    contexts.push(this);
  }
  createMediaStreamSource() {
    return { connect: () => {}, disconnect: () => {} };
  }
  createScriptProcessor() {
    return this.processor;
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
}

let getUserMedia: ReturnType<typeof vi.fn>;
let tracks: FakeTrack[];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  contexts = [];
  contextRate = 16000;
  tracks = [];
  getUserMedia = vi.fn(async () => {
    const t = new FakeTrack();
    tracks.push(t);
    return { getTracks: () => [t] };
  });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      getUserMedia,
      enumerateDevices: async () => [
        { kind: 'audioinput', deviceId: 'mic-1', label: '' },
        { kind: 'audioinput', deviceId: 'mic-2', label: 'USB Mic' },
        { kind: 'videoinput', deviceId: 'cam', label: 'Cam' },
      ],
      addEventListener: () => {},
      removeEventListener: () => {},
    },
  });
  vi.stubGlobal('AudioContext', FakeContext);
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  Reflect.deleteProperty(navigator, 'mediaDevices');
});

async function started(options: Partial<Parameters<typeof useAudioCapture>[0]> = {}) {
  const onChunk = vi.fn();
  const hook = renderHook(() => useAudioCapture({ onChunk, ...options }));
  let result: unknown;
  await act(async () => {
    result = await hook.result.current.start();
  });
  return { hook, onChunk, result };
}

describe('useAudioCapture', () => {
  it('captures with processing on, names unlabelled inputs, and sends speech as WAV chunks', async () => {
    const { hook, onChunk, result } = await started();
    expect(result).toEqual({ ok: true });
    expect(getUserMedia).toHaveBeenCalledWith({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true, sampleRate: 16000, channelCount: 1 },
    });
    expect(hook.result.current.devices).toEqual([
      { deviceId: 'mic-1', label: 'Microphone 1' },
      { deviceId: 'mic-2', label: 'USB Mic' },
    ]);
    expect(hook.result.current.isCapturing).toBe(true);
    const p = contexts[0].processor;
    act(() => {
      p.feed(0);
      p.feed(0.5);
      p.feed(0.5);
      p.feed(0.5);
    });
    expect(hook.result.current.isSpeaking).toBe(true);
    act(() => vi.advanceTimersByTime(2000));
    expect(onChunk).toHaveBeenCalledTimes(1);
    const chunk = onChunk.mock.calls[0][0] as ArrayBuffer;
    expect(new TextDecoder().decode(chunk.slice(0, 4))).toBe('RIFF');
    expect(chunk.byteLength).toBe(44 + 4 * 4096 * 2);
    act(() => vi.advanceTimersByTime(2000));
    expect(onChunk).toHaveBeenCalledTimes(1); // nothing new pending
  });

  it('publishes the input level to its followers without drawing its owner again', async () => {
    const { hook } = await started();
    const followed: number[] = [];
    hook.result.current.level.subscribe(() => followed.push(hook.result.current.level.get()));
    const drawn = hook.result.current;
    // One loud buffer a while after the start: not yet speech, so only the level changes.
    act(() => vi.advanceTimersByTime(100));
    act(() => contexts[0].processor.feed(0.25));
    expect(hook.result.current).toBe(drawn);
    expect(followed).toEqual([0.25]);
    expect(hook.result.current.rmsLevel).toBe(0.25);
  });

  it('raw mode and a chosen device shape the request; stop releases everything', async () => {
    localStorage.setItem('veltrane-audio-raw-mode', '1');
    localStorage.setItem('veltrane-audio-device-id', 'mic-2');
    const { hook } = await started();
    expect(getUserMedia.mock.calls[0][0].audio).toMatchObject({
      echoCancellation: false,
      noiseSuppression: false,
      autoGainControl: false,
      deviceId: { exact: 'mic-2' },
    });
    act(() => hook.result.current.stop());
    expect(tracks[0].stopped).toBe(true);
    expect(contexts[0].closed).toBe(true);
    expect(hook.result.current).toMatchObject({ isCapturing: false, isSpeaking: false, rmsLevel: 0 });
  });

  it('paused buffers are ignored and the pending audio is dropped', async () => {
    const { hook, onChunk } = await started({ hasBrowserVad: false, chunkIntervalMs: 250 });
    const p = contexts[0].processor;
    act(() => p.feed(0.2));
    act(() => hook.result.current.setPaused(true));
    act(() => p.feed(0.2));
    act(() => vi.advanceTimersByTime(250));
    act(() => hook.result.current.setPaused(false));
    act(() => vi.advanceTimersByTime(250));
    expect(onChunk).not.toHaveBeenCalled();
    act(() => p.feed(0.2));
    act(() => vi.advanceTimersByTime(250));
    expect(onChunk).toHaveBeenCalledTimes(1);
  });

  it('choosing another input while capturing restarts on it; the same one does nothing', async () => {
    const { hook } = await started();
    await act(async () => hook.result.current.setDeviceId(null));
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    await act(async () => hook.result.current.setDeviceId('mic-2'));
    expect(getUserMedia).toHaveBeenCalledTimes(2);
    expect(getUserMedia.mock.calls[1][0].audio.deviceId).toEqual({ exact: 'mic-2' });
    expect(tracks[0].stopped).toBe(true);
    expect(localStorage.getItem('veltrane-audio-device-id')).toBe('mic-2');
    expect(hook.result.current.isCapturing).toBe(true);
  });

  it.each([
    ['denied', Object.assign(new Error('x'), { name: 'NotAllowedError' }), 'Microphone access is blocked.'],
    ['inuse', Object.assign(new Error('x'), { name: 'NotReadableError' }), 'The microphone is in use'],
  ])('a failure gives {ok: false, kind: %s} with the message', async (kind, err, message) => {
    getUserMedia.mockRejectedValueOnce(err);
    const { hook, result } = await started();
    expect(result).toEqual({ ok: false, kind });
    expect(hook.result.current.error).toContain(message);
    expect(hook.result.current.errorKind).toBe(kind);
    expect(hook.result.current.isCapturing).toBe(false);
  });

  it('a remembered input that was unplugged falls back to the system default, says which input listens, and stays chosen', async () => {
    localStorage.setItem('veltrane-audio-device-id', 'gone');
    warning.mockClear();
    getUserMedia.mockImplementation(async (c: { audio: { deviceId?: unknown } }) => {
      if (c.audio.deviceId) throw Object.assign(new Error(''), { name: 'OverconstrainedError', constraint: 'deviceId' });
      return { getTracks: () => [new FakeTrack()], getAudioTracks: () => [{ label: 'Built-in Microphone' }] };
    });
    const { hook, result } = await started();
    expect(result).toEqual({ ok: true });
    expect(getUserMedia.mock.calls.map((c) => c[0].audio.deviceId)).toEqual([{ exact: 'gone' }, undefined]);
    expect(hook.result.current.isCapturing).toBe(true);
    expect(warning).toHaveBeenCalledWith('The chosen microphone is not connected. Listening on Built-in Microphone.', expect.anything());
    expect(hook.result.current.selectedDeviceId).toBe('gone');
    expect(localStorage.getItem('veltrane-audio-device-id')).toBe('gone');
  });

  it('without a capture interface the kind is "unavailable"', async () => {
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
    const { result } = await started();
    expect(result).toEqual({ ok: false, kind: 'unavailable' });
  });

  it('warns when the context runs at another rate and goes on', async () => {
    contextRate = 48000;
    const { result } = await started();
    expect(result).toEqual({ ok: true });
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('AudioContext sampleRate is 48000Hz but 16000Hz was requested.'));
  });
});

describe('start and stop racing the permission wait', () => {
  // getUserMedia answers only when the test says so, in any order.
  let grants: Array<() => void>;
  beforeEach(() => {
    grants = [];
    getUserMedia.mockImplementation(
      () =>
        new Promise((ok) => {
          const t = new FakeTrack();
          tracks.push(t);
          grants.push(() => ok({ getTracks: () => [t] }));
        }),
    );
  });
  const live = () => ({
    tracks: tracks.filter((t) => !t.stopped).length,
    contexts: contexts.filter((c) => !c.closed).length,
    timers: vi.getTimerCount(),
  });

  type Hook = ReturnType<typeof renderHook<ReturnType<typeof useAudioCapture>, unknown>>;
  it.each<[string, (h: Hook, results: Promise<unknown>[]) => Promise<void>, unknown[], { tracks: number; contexts: number; timers: number }, boolean]>([
    ['stop during the wait', async (h, r) => {
      r.push(h.result.current.start());
      h.result.current.stop();
      grants[0]();
    }, [{ ok: true, superseded: true }], { tracks: 0, contexts: 0, timers: 0 }, false],
    ['the owner going away during the wait', async (h, r) => {
      r.push(h.result.current.start());
      h.unmount();
      grants[0]();
    }, [{ ok: true, superseded: true }], { tracks: 0, contexts: 0, timers: 0 }, false],
    ['a second start while the first waits, answered in order', async (h, r) => {
      r.push(h.result.current.start(), h.result.current.start());
      grants[0]();
      grants[1]();
    }, [{ ok: true, superseded: true }, { ok: true }], { tracks: 1, contexts: 1, timers: 1 }, true],
    ['a second start while the first waits, answered the other way round', async (h, r) => {
      r.push(h.result.current.start(), h.result.current.start());
      grants[1]();
      await Promise.resolve();
      grants[0]();
    }, [{ ok: true, superseded: true }, { ok: true }], { tracks: 1, contexts: 1, timers: 1 }, true],
    ['a start after a finished start', async (h, r) => {
      const first = h.result.current.start();
      grants[0]();
      r.push(Promise.resolve(await first));
      const second = h.result.current.start();
      grants[1]();
      r.push(second);
    }, [{ ok: true }, { ok: true }], { tracks: 1, contexts: 1, timers: 1 }, true],
    ['stop, then start again, during the wait', async (h, r) => {
      r.push(h.result.current.start());
      h.result.current.stop();
      r.push(h.result.current.start());
      grants[0]();
      grants[1]();
    }, [{ ok: true, superseded: true }, { ok: true }], { tracks: 1, contexts: 1, timers: 1 }, true],
  ])('%s: the latest call wins', async (_n, script, expected, left, capturing) => {
    const hook = renderHook(() => useAudioCapture({ onChunk: vi.fn() }));
    const results: Promise<unknown>[] = [];
    await act(async () => {
      await script(hook, results);
      await vi.waitFor(async () => expect(await Promise.all(results)).toEqual(expected));
    });
    expect(live()).toEqual(left);
    if (capturing) expect(hook.result.current.isCapturing).toBe(true);
    if (capturing) expect(contexts.filter((c) => !c.closed)[0]).toBe(contexts.at(-1));
  });

  it('a failure of an overtaken start shows no error', async () => {
    getUserMedia.mockImplementationOnce(() => new Promise((_ok, fail) => grants.push(() => fail(Object.assign(new Error('x'), { name: 'NotAllowedError' })))));
    const hook = renderHook(() => useAudioCapture({ onChunk: vi.fn() }));
    let results: unknown[] = [];
    await act(async () => {
      const r = [hook.result.current.start(), hook.result.current.start()];
      grants[1]();
      grants[0]();
      results = await Promise.all(r);
    });
    expect(results).toEqual([{ ok: true, superseded: true }, { ok: true }]);
    expect(hook.result.current).toMatchObject({ isCapturing: true, error: null, errorKind: null });
  });
});
