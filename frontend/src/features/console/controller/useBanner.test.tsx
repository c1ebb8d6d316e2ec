import { act } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { mounted, posts, service, useFakeService } from './fakeService.testkit';

useFakeService();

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
    service.failures['POST /api/scripture/banner/S'] = 500;
    act(() => result.current.setBannerForm({ text: 'Second' }));
    await act(() => result.current.fireBanner());
    expect(result.current.state.banner?.text).toBe('Parking lot');
    expect(result.current.state.bannerForm.firing).toBe(false);
  });

  it('a fire answered after the console went sets no auto-clear', async () => {
    const { result, unmount } = await mounted();
    vi.useFakeTimers();
    let answer!: () => void;
    const served = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation((input, init) =>
      String(input).includes('/api/scripture/banner/') ? new Promise((ok) => (answer = () => ok(Response.json({ ok: true })))) : served(input, init),
    );
    act(() => result.current.setBannerForm({ text: 'Parking lot', scrollCount: 1 }));
    let fired!: Promise<void>;
    act(() => void (fired = result.current.fireBanner()));
    await act(() => vi.advanceTimersByTimeAsync(0));
    unmount();
    answer();
    await fired;
    expect(vi.getTimerCount()).toBe(0);
  });
});

