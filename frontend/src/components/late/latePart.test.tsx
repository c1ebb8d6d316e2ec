import { act, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { LATE_PART_UNDRAWN_MS, latePart, useLatePart } from './latePart';

/** A button drawn by a stand-in until the part arrives, then by the part: a new element in the same place. */
function page(load: () => Promise<{ Real: () => ReactElement }>) {
  const part = latePart(load, (m) => m.Real, [20]);
  function Host() {
    const Real = useLatePart(part);
    return <div>{Real ? <Real /> : <button data-kind="stand-in">Export</button>}</div>;
  }
  render(<Host />);
  return part;
}
const Real = () => <button data-kind="real">Export</button>;

describe('latePart', () => {
  it('fetches once the page has drawn its next frame, or after a while when it draws none', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const drawn = vi.fn(() => new Promise<{ Real: typeof Real }>(() => {}));
      page(drawn);
      await vi.advanceTimersByTimeAsync(0);
      expect(drawn).not.toHaveBeenCalled();
      frames.splice(0).forEach((cb) => cb(0));
      expect(drawn).not.toHaveBeenCalled(); // the frame callback runs before the drawing
      await vi.advanceTimersByTimeAsync(0);
      expect(drawn).toHaveBeenCalledTimes(1);

      const undrawn = vi.fn(() => new Promise<{ Real: typeof Real }>(() => {}));
      page(undrawn);
      await vi.advanceTimersByTimeAsync(LATE_PART_UNDRAWN_MS - 1);
      expect(undrawn).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(undrawn).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    }
  });

  it('fetches again after a failure; the focus moves to the element that takes the focused one’s place', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi.fn<() => Promise<{ Real: typeof Real }>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ Real });
    page(load);
    const standIn = screen.getByRole('button', { name: 'Export' });
    standIn.focus();
    await vi.waitFor(() => expect(document.querySelector('[data-kind="real"]')).not.toBeNull());
    expect(load).toHaveBeenCalledTimes(2);
    expect(document.activeElement).toBe(document.querySelector('[data-kind="real"]'));
  });

  it('does again on the part what was done to the stand-in, unless taken back', async () => {
    let arrive!: (m: { Real: typeof Real }) => void;
    const part = page(() => new Promise((ok) => (arrive = ok)));
    await vi.waitFor(() => expect(arrive).toBeDefined());
    const clicks: string[] = [];
    const onClick = (e: MouseEvent) => clicks.push((e.target as HTMLElement).dataset.kind!);
    document.addEventListener('click', onClick);
    const standIn = screen.getByRole('button', { name: 'Export' });
    part.replay(standIn, () => new MouseEvent('click', { bubbles: true }));
    const withdraw = part.replay(standIn, () => new MouseEvent('click', { bubbles: true }));
    withdraw();
    await act(async () => arrive({ Real }));
    expect(clicks).toEqual(['real']);
    document.removeEventListener('click', onClick);
  });
});
