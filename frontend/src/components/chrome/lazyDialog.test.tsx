import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { lazyDialog } from './lazyDialog';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const Loaded = ({ open }: Props) => (open ? <div role="dialog">Settings body</div> : null);

function harness(load: () => Promise<typeof Loaded>) {
  const Settings = lazyDialog('Settings', load);
  function Host() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>open</button>
        <span data-testid="state">{open ? 'open' : 'closed'}</span>
        <Settings open={open} onOpenChange={setOpen} />
      </>
    );
  }
  render(<Host />);
}

describe('lazyDialog', () => {
  it('fetches its code only when first opened', async () => {
    const load = vi.fn(async () => Loaded);
    harness(load);
    expect(load).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings body')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('shows the failure with Try again, which fetches afresh; Close closes it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi
      .fn<() => Promise<typeof Loaded>>()
      .mockRejectedValueOnce(new Error('Failed to fetch dynamically imported module'))
      .mockRejectedValueOnce(new Error('still offline'))
      .mockResolvedValue(Loaded);
    harness(load);
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings could not be loaded')).toBeTruthy();
    expect(screen.getByText('Failed to fetch dynamically imported module')).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByText('still offline')).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByText('Settings body')).toBeTruthy();
    expect(screen.queryByText('Settings could not be loaded')).toBeNull();
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('can be closed while its code failed to load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    harness(() => Promise.reject(new Error('gone')));
    fireEvent.click(screen.getByText('open'));
    await screen.findByText('Settings could not be loaded');
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    expect(screen.getByTestId('state').textContent).toBe('closed');
  });
});
