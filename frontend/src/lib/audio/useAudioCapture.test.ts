import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAudioCapture } from './useAudioCapture';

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
    const chunk = onChunk.mock.calls[0][0] as Blob;
    expect(chunk.type).toBe('audio/wav');
    expect(chunk.size).toBe(44 + 4 * 4096 * 2);
    act(() => vi.advanceTimersByTime(2000));
    expect(onChunk).toHaveBeenCalledTimes(1); // nothing new pending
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
