import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { PanelBoundary } from './PanelBoundary';

describe('a panel that keeps failing', () => {
  it('is drawn again on "Try again" or a change of what it shows, not on any other change of the console', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let draws = 0;
    function Failing(): never {
      draws += 1;
      throw new Error('bad data');
    }
    const page = (keys: unknown[], unrelated: number) => (
      <div data-unrelated={unrelated}>
        <PanelBoundary name="The Bible reader" resetKeys={keys}>
          <Failing />
        </PanelBoundary>
      </div>
    );
    const chapter = { canonical: 'GEN:1:1' };
    const { rerender } = render(page(['kjv', chapter], 0));
    expect(screen.getByRole('alert').textContent).toContain('The Bible reader could not be shown.');
    const afterMount = draws;
    for (let second = 1; second <= 5; second++) rerender(page(['kjv', chapter], second));
    expect(draws).toBe(afterMount);
    rerender(page(['esv', chapter], 6));
    expect(draws).toBeGreaterThan(afterMount);
    const afterChange = draws;
    act(() => void fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(draws).toBeGreaterThan(afterChange);
    expect(screen.getByRole('alert')).toBeTruthy();
  });
});

describe('a dialog that cannot be drawn', () => {
  it('says so over the page; Close gives the dialog up and the page goes on, Try again draws it again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function SaveDialog({ open }: { open: boolean }) {
      if (open) throw new Error('bad record');
      return null;
    }
    function Page() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <button onClick={() => setOpen(true)}>Save</button>
          <PanelBoundary name="The save dialog" resetKeys={[open]} floating onClose={() => setOpen(false)}>
            <SaveDialog open={open} />
          </PanelBoundary>
        </>
      );
    }
    render(<Page />);
    expect(screen.getByRole('alert').textContent).toContain('The save dialog could not be shown.');
    // Not left in the page's flow below the full-height console, where the operator cannot see it.
    expect(screen.getByRole('alert').className).toContain('fixed');
    act(() => void fireEvent.click(screen.getByRole('button', { name: 'Close' })));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => void fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert')).toBeTruthy();
    act(() => void fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(screen.getByRole('alert')).toBeTruthy();
  });
});
