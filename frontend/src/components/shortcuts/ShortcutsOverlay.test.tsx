import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { openShortcutsOverlay } from '../../lib/shortcuts';
import { ShortcutsOverlay } from './ShortcutsOverlay';

const overlay = () => screen.queryByRole('dialog', { name: /Keyboard shortcuts/ });

describe('ShortcutsOverlay', () => {
  it('opens on "?" and lists every group with labels and key caps', () => {
    render(<ShortcutsOverlay />);
    const e = new KeyboardEvent('keydown', { key: '?', shiftKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(e);
    });
    expect(e.defaultPrevented).toBe(true);
    const dialog = overlay();
    expect(dialog).not.toBeNull();
    expect(dialog).toHaveTextContent('Verse & display');
    expect(dialog).toHaveTextContent('Take preview to air');
    expect(screen.getByRole('region', { name: 'Panels' })).toHaveTextContent('Toggle diagnostics');
  });

  it('opens on the open-shortcuts event', () => {
    render(<ShortcutsOverlay />);
    act(() => openShortcutsOverlay());
    expect(overlay()).not.toBeNull();
  });

  it('ignores "?" while typing, with a modifier, or with another dialog open', () => {
    render(
      <>
        <input aria-label="field" />
        <ShortcutsOverlay />
      </>,
    );
    const field = screen.getByRole('textbox', { name: 'field' });
    field.focus();
    fireEvent.keyDown(field, { key: '?' });
    expect(overlay()).toBeNull();
    field.blur();
    fireEvent.keyDown(window, { key: '?', ctrlKey: true });
    expect(overlay()).toBeNull();

    const other = document.createElement('div');
    other.setAttribute('role', 'dialog');
    document.body.appendChild(other);
    fireEvent.keyDown(window, { key: '?' });
    expect(overlay()).toBeNull();
    other.remove();
  });
});
