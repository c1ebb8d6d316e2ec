import { act, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { latePart, useLatePart } from './latePart';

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
