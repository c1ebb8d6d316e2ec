import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useFakeService, service } from './fakeService.testkit';
import { useConsoleController } from './useConsoleController';

useFakeService();

describe('loads at page start', () => {
  it('the engine list and the metadata retry each on their own timer, and neither retries once the page has gone', async () => {
    vi.useFakeTimers();
    service.failures['GET /api/asr/backends'] = 500;
    service.failures['GET /api/scripture/metadata'] = 500;
    const loads = () => service.calls.filter((c) => c.path === '/api/asr/backends' || c.path === '/api/scripture/metadata').map((c) => c.path);
    const { unmount } = renderHook(() => useConsoleController());
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(loads().sort()).toEqual(['/api/asr/backends', '/api/scripture/metadata']);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(loads()).toHaveLength(4);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(loads()).toHaveLength(4);
  });
});
