import { act, fireEvent, render, screen } from '@testing-library/react';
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
