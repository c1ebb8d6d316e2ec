import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '@/lib/toast';
import { SETTINGS_NOT_CLEARED_TITLE, useResetNotice } from './useResetNotice';

vi.mock('@/lib/toast', () => ({ toast: Object.assign(vi.fn(), { warning: vi.fn() }) }));

/** The shell's page API answering app|startup_notices with `answer` (a function: thrown). */
function shellAnswering(answer: unknown) {
  const invoke = vi.fn(async (command: string) => {
    if (command !== 'app|startup_notices') throw `command ${command} not allowed`;
    if (answer instanceof Error) throw answer.message;
    return answer;
  });
  (window as unknown as { __VELTRANE_SHELL__: unknown }).__VELTRANE_SHELL__ = { invoke, listen: vi.fn() };
  return invoke;
}

afterEach(() => {
  delete (window as unknown as { __VELTRANE_SHELL__?: unknown }).__VELTRANE_SHELL__;
  vi.mocked(toast.warning).mockClear();
});

describe('the console after a reset', () => {
  it('tells the operator once when the reset could not clear the settings', async () => {
    const invoke = shellAnswering(['settings-not-cleared']);
    renderHook(() => useResetNotice());
    await waitFor(() => expect(toast.warning).toHaveBeenCalledTimes(1));
    expect(vi.mocked(toast.warning).mock.calls[0][0]).toBe(SETTINGS_NOT_CLEARED_TITLE);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no notice', []],
    ['an answer that is not a list', { settings: 'not cleared' }],
    ['a shell that cannot say', new Error('command app|startup_notices is not supported by this program')],
  ])('says nothing for %s', async (_name, answer) => {
    const invoke = shellAnswering(answer);
    renderHook(() => useResetNotice());
    await waitFor(() => expect(invoke).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 20));
    expect(toast.warning).not.toHaveBeenCalled();
  });

  it('asks nothing outside the shell', async () => {
    renderHook(() => useResetNotice());
    await new Promise((r) => setTimeout(r, 20));
    expect(toast.warning).not.toHaveBeenCalled();
  });
});
