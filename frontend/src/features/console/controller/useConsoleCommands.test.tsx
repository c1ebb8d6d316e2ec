import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useFakeService, verse } from './fakeService.testkit';
import { useConsoleCommands } from './useConsoleCommands';
import { useConsoleController } from './useConsoleController';

useFakeService();
afterEach(() => document.body.replaceChildren());

describe('a key held while the window loses the focus', () => {
  it.each([
    ['Space, which took the staged verse', ' ', 'Space'],
    ['→, which stepped', 'ArrowRight', 'ArrowRight'],
    ['Escape, which cleared', 'Escape', 'Escape'],
  ])('%s: stays the console\'s until its release; its repeats never reach the focused control', async (_n, key, code) => {
    const hook = renderHook(() => {
      const c = useConsoleController();
      useConsoleCommands(c, { openAlert: () => undefined });
      return c;
    });
    await waitFor(() => expect(hook.result.current.state.metadataReady).toBe(true));
    const c = () => hook.result.current;
    await act(() => c().presentVerse(verse('Genesis', 'GEN', 1, 1)));
    act(() => c().stageVerse(verse('Genesis', 'GEN', 1, 2)));
    const button = document.createElement('button');
    const clicked = vi.fn();
    button.addEventListener('click', clicked);
    document.body.append(button);
    button.focus();
    const keydown = (repeat: boolean) => {
      const e = new KeyboardEvent('keydown', { key, code, repeat, bubbles: true, cancelable: true });
      act(() => void button.dispatchEvent(e));
      return e.defaultPrevented;
    };
    expect(keydown(false)).toBe(true);
    act(() => {
      window.dispatchEvent(new FocusEvent('blur'));
      window.dispatchEvent(new FocusEvent('focus'));
    });
    expect([keydown(true), keydown(true)]).toEqual([true, true]);
    const up = new KeyboardEvent('keyup', { key, code, bubbles: true, cancelable: true });
    act(() => void button.dispatchEvent(up));
    expect(up.defaultPrevented).toBe(true);
    expect(clicked).not.toHaveBeenCalled();
    hook.unmount();
  });
});
