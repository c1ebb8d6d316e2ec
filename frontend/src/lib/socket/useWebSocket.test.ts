import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WS_BASE_URL } from '../config';
import { useWebSocket, type UseWebSocketOptions } from './useWebSocket';

const made: any[] = [];
class FakeSocket {
  static OPEN = 1;
  readyState = 0;
  closed = false;
  onopen?: () => void;
  onclose?: (e: { wasClean: boolean }) => void;
  onmessage?: (e: { data: string }) => void;
  onerror?: () => void;
  constructor(public url: string) {
    made.push(this);
  }
  send() {}
  close() {
    this.closed = true;
  }
}

beforeEach(() => {
  made.length = 0;
  vi.useFakeTimers();
  vi.stubGlobal('WebSocket', FakeSocket);
});
afterEach(() => vi.useRealTimers());

describe('useWebSocket', () => {
  it('connects only when asked, to the address of the values current at the call', () => {
    const { result, rerender } = renderHook((o: UseWebSocketOptions) => useWebSocket(o), {
      initialProps: { sessionId: 'ABC234', mode: 'display', channelId: 'side' } as UseWebSocketOptions,
    });
    expect(made).toHaveLength(0);
    act(() => result.current.connect());
    expect(made[0].url).toBe(`${WS_BASE_URL}/ws/display/ABC234?channel=side`);
    rerender({ sessionId: 'ABC234', mode: 'host', asrBackend: 'whisper', translation: 'kjv' });
    act(() => result.current.connect());
    expect(made[0].closed).toBe(true);
    expect(made[1].url).toBe(`${WS_BASE_URL}/ws/stream/ABC234?asr_backend=whisper&translation=kjv`);
  });

  it('always calls the latest handlers and reports the state', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { result, rerender } = renderHook((o: UseWebSocketOptions) => useWebSocket(o), {
      initialProps: { sessionId: 'S', mode: 'display', onDisplayClear: first } as UseWebSocketOptions,
    });
    act(() => result.current.connect());
    act(() => made[0].onopen());
    expect(result.current.status).toBe('connected');
    rerender({ sessionId: 'S', mode: 'display', onDisplayClear: second });
    act(() => made[0].onmessage({ data: '{"type":"display_clear"}' }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('closes for good when its owner goes away', () => {
    const { result, unmount } = renderHook(() => useWebSocket({ sessionId: 'S', mode: 'display' }));
    act(() => result.current.connect());
    unmount();
    expect(made[0].closed).toBe(true);
    made[0].onclose?.({ wasClean: false });
    vi.advanceTimersByTime(60_000);
    expect(made).toHaveLength(1);
  });
});
