import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { keyLayerOpen } from '../../features/console/commands';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../ui/dialog';
import { dialogCode, failedModuleUrl } from './dialogCode';
import { lazyDialog } from './lazyDialog';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const Loaded = ({ open }: Props) => (open ? <div role="dialog">Settings body</div> : null);
type Module = { Settings: typeof Loaded };
const module: Module = { Settings: Loaded };

function harness(load: () => Promise<Module>) {
  const Settings = lazyDialog('Settings', load, (m) => m.Settings);
  function Host() {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button onClick={() => setOpen(true)}>open</button>
        <button onClick={() => setOpen(false)}>close</button>
        <span data-testid="state">{open ? 'open' : 'closed'}</span>
        <Settings open={open} onOpenChange={setOpen} />
      </>
    );
  }
  render(<Host />);
}

const chromiumFailure = (url: string) => new TypeError(`Failed to fetch dynamically imported module: ${url}`);

describe('lazyDialog', () => {
  it('fetches its code only when first opened, and once for every later opening', async () => {
    const load = vi.fn(async () => module);
    harness(load);
    expect(load).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings body')).toBeTruthy();
    fireEvent.click(screen.getByText('close'));
    expect(screen.queryByText('Settings body')).toBeNull();
    fireEvent.click(screen.getByText('open'));
    expect(screen.getByText('Settings body')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('shows a failure with Try again, which fetches afresh; a failure is not remembered past closing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi
      .fn<() => Promise<Module>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockRejectedValueOnce(new Error('still offline'))
      .mockRejectedValueOnce(new Error('offline again'))
      .mockResolvedValue(module);
    harness(load);
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings could not be loaded')).toBeTruthy();
    expect(screen.getByText('offline')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Reload page' })).toBeNull();

    // A retry that fails too: the code may have changed under the page, so a reload is offered.
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByText('still offline')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reload page' })).toBeTruthy();

    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[0]);
    expect(screen.getByTestId('state').textContent).toBe('closed');
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('offline again')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByText('Settings body')).toBeTruthy();
    expect(screen.queryByText('Settings could not be loaded')).toBeNull();
    expect(load).toHaveBeenCalledTimes(4);
  });

  it('loaded by "Try again", it stays mounted while closed, as one loaded at once does', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const mounts = vi.fn();
    const Counted = (props: Props) => {
      useEffect(() => mounts(), []);
      return <Loaded {...props} />;
    };
    const load = vi.fn<() => Promise<Module>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ Settings: Counted });
    harness(load);
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings could not be loaded')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Try again' })));
    expect(await screen.findByText('Settings body')).toBeTruthy();
    fireEvent.click(screen.getByText('close'));
    fireEvent.click(screen.getByText('open'));
    expect(screen.getByText('Settings body')).toBeTruthy();
    expect(mounts).toHaveBeenCalledTimes(1);
  });

  it('tells an error while drawing apart from a load failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let broken = true;
    const Fragile = (props: Props) => {
      if (broken && props.open) throw new Error('bad theme');
      return <Loaded {...props} />;
    };
    harness(async () => ({ Settings: Fragile }));
    fireEvent.click(screen.getByText('open'));
    expect(await screen.findByText('Settings ran into a problem')).toBeTruthy();
    expect(screen.getByText('bad theme')).toBeTruthy();
    expect(screen.queryByText('Settings could not be loaded')).toBeNull();
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('Settings body')).toBeTruthy();
  });

  it('while its code is on its way it is an open dialog to the console, and Escape calls the opening off', async () => {
    let arrive!: (m: Module) => void;
    harness(() => new Promise<Module>((ok) => (arrive = ok)));
    fireEvent.click(screen.getByText('open'));
    expect(keyLayerOpen()).toBe(true);
    expect(screen.getByRole('dialog', { name: 'Opening Settings' }).getAttribute('aria-modal')).toBe('true');

    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    const reachedWindow = vi.fn();
    window.addEventListener('keydown', reachedWindow);
    act(() => void document.body.dispatchEvent(escape));
    window.removeEventListener('keydown', reachedWindow);
    expect(escape.defaultPrevented).toBe(true);
    expect(reachedWindow).not.toHaveBeenCalled();
    expect(screen.getByTestId('state').textContent).toBe('closed');
    expect(keyLayerOpen()).toBe(false);

    // The code still arrives and serves the next opening at once.
    await act(async () => arrive(module));
    expect(screen.queryByText('Settings body')).toBeNull();
    fireEvent.click(screen.getByText('open'));
    expect(screen.getByText('Settings body')).toBeTruthy();
  });

  it('opening over an open dialog, Escape calls off only the opening; the dialog under it stays', async () => {
    const Help = lazyDialog('Help', () => new Promise<Module>(() => {}), (m) => m.Settings);
    function Host() {
      const [settings, setSettings] = useState(true);
      const [help, setHelp] = useState(false);
      return (
        <>
          <Dialog open={settings} onOpenChange={setSettings}>
            <DialogContent>
              <DialogTitle>Settings</DialogTitle>
              <DialogDescription>Remote control</DialogDescription>
              <button onClick={() => setHelp(true)}>Setup guide</button>
            </DialogContent>
          </Dialog>
          <Help open={help} onOpenChange={setHelp} />
        </>
      );
    }
    render(<Host />);
    const opening = () => document.querySelector('[data-dialog-opening]');
    fireEvent.click(screen.getByText('Setup guide'));
    expect(opening()).not.toBeNull();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(opening()).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
    // The next Escape is the dialog's own.
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull());
  });
});

describe('fetching a dialog’s code', () => {
  it('retries a failed module under an address of its own, which the engine has not seen', async () => {
    const url = `${window.location.origin}/assets/ThemeDesignerDialog-abc.js`;
    const load = vi.fn(() => Promise.reject(chromiumFailure(url)));
    const fresh = vi.fn(async () => ({ Designer: 'designer' }));
    const code = dialogCode(load, (m: { Designer: string }) => m.Designer, fresh);
    await expect(code.fetch()).rejects.toThrow(url);
    expect(fresh).not.toHaveBeenCalled();
    expect(await code.fetch()).toBe('designer');
    expect(fresh).toHaveBeenCalledWith(`${url}?retry=1`);
    // Loaded once, kept: no fetch of either kind again.
    expect(await code.fetch()).toBe('designer');
    expect([load.mock.calls.length, fresh.mock.calls.length]).toEqual([2, 1]);
  });

  it.each([
    [chromiumFailure(`${window.location.origin}/assets/a.js`), `${window.location.origin}/assets/a.js`],
    [new TypeError('error loading dynamically imported module: /assets/a.js'), null],
    [chromiumFailure('https://elsewhere.example/assets/a.js'), null],
    [new TypeError('Importing a module script failed.'), null],
    ['offline', null],
  ])('%s names the module %s', (error, url) => {
    expect(failedModuleUrl(error)).toBe(url);
  });
});
