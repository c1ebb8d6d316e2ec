import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Dialog, DialogContent, DialogDescription, DialogTitle, OWN_ESCAPE } from './dialog';

function Harness({ own, onEscapeKeyDown }: { own: boolean; onEscapeKeyDown?: (e: KeyboardEvent) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-testid="state">{open ? 'open' : 'closed'}</span>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent onEscapeKeyDown={onEscapeKeyDown}>
          <DialogTitle>Outputs</DialogTitle>
          <DialogDescription>cards</DialogDescription>
          <input aria-label="field" {...(own ? OWN_ESCAPE : {})} />
          <button type="button">plain</button>
        </DialogContent>
      </Dialog>
    </>
  );
}

describe('Escape in a dialog', () => {
  it.each([
    ['in a field that handles Escape itself: the dialog stays', true, 'field', 'open'],
    ['in a plain field: the dialog closes', false, 'field', 'closed'],
    ['on a button beside a field that handles Escape: the dialog closes', true, 'plain', 'closed'],
  ])('%s', (_label, own, target, state) => {
    render(<Harness own={own} />);
    const el = target === 'field' ? screen.getByLabelText('field') : screen.getByRole('button', { name: 'plain' });
    el.focus();
    fireEvent.keyDown(el, { key: 'Escape' });
    expect(screen.getByTestId('state').textContent).toBe(state);
  });

  it("a dialog's own Escape rule still runs outside such fields, and is not asked inside them", () => {
    const rule = vi.fn((e: KeyboardEvent) => e.preventDefault());
    render(<Harness own onEscapeKeyDown={rule} />);
    fireEvent.keyDown(screen.getByRole('button', { name: 'plain' }), { key: 'Escape' });
    expect(rule).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByLabelText('field'), { key: 'Escape' });
    expect(rule).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('state').textContent).toBe('open');
  });
});
