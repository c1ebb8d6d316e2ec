import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTrafficLightInset } from './useTrafficLightInset';

type Shell = { invoke: () => Promise<unknown>; listen: (event: string, handler: () => void) => Promise<() => void> };
const setShell = (shell: Shell | undefined) => ((window as unknown as { __VELTRANE_SHELL__?: Shell }).__VELTRANE_SHELL__ = shell);
const setWindow = (width: number, height: number) => {
  vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(width);
  vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(height);
};

beforeEach(() => {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
  vi.spyOn(window.screen, 'width', 'get').mockReturnValue(1440);
  vi.spyOn(window.screen, 'height', 'get').mockReturnValue(900);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  setShell(undefined);
  vi.restoreAllMocks();
});

describe('useTrafficLightInset', () => {
  it('in the shell on a Mac: true in a window, false in full screen, read again on every resize', async () => {
    let onResize = () => {};
    const unlisten = vi.fn();
    setShell({ invoke: async () => null, listen: async (_e, handler) => ((onResize = handler), unlisten) });
    setWindow(1200, 800);
    const { result, unmount } = renderHook(() => useTrafficLightInset());
    // From the first render on, not only once the shell has answered.
    expect(result.current).toBe(true);
    await act(async () => {});
    expect(result.current).toBe(true);
    setWindow(1440, 900);
    act(() => onResize());
    expect(result.current).toBe(false);
    unmount();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it.each([
    ['a listen that fails', async () => Promise.reject(new Error('no window'))],
    ['a listen that throws', () => {
      throw new Error('no window');
    }],
  ])('is false with a warning when the window functions fail: %s', async (_n, listen) => {
    setShell({ invoke: async () => null, listen: listen as Shell['listen'] });
    setWindow(1200, 800);
    const { result } = renderHook(() => useTrafficLightInset());
    await act(async () => {});
    expect(result.current).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('useTrafficLightInset: window API unavailable:', expect.any(Error));
  });

  it('is false outside the shell', async () => {
    setWindow(1200, 800);
    const { result } = renderHook(() => useTrafficLightInset());
    await act(async () => {});
    expect(result.current).toBe(false);
  });
});
