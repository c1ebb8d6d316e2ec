import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { toast } from '../../lib/toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reportBugToast } from '../../lib/bugReport';
import { resetPendingUpdateForTests } from '../../lib/shell/updates';
import { BackendUrlInitializer } from './BackendUrlInitializer';
import { ReportBugButton } from './ReportBugButton';
import { Toaster } from './Toaster';
import { offerUpdate } from './updateOffer';

/** The toaster's code arrives after the first render; on a busy machine that can take a while. */
const toasterArrived = () =>
  waitFor(() => expect(document.querySelector('section[aria-label^="Notifications"]')).not.toBeNull(), { timeout: 15_000 });

beforeEach(() => {
  // jsdom has no media queries; the toast host asks for the system look.
  vi.stubGlobal('matchMedia', () => ({
    matches: true,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
  }));
});
afterEach(() => {
  toast.dismiss();
  delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  resetPendingUpdateForTests();
  vi.useRealTimers();
});

describe('bug report toasts', () => {
  it.each([
    [200, 'Feedback received'],
    [503, 'Could not submit report. Try Settings → Feedback.'],
  ])('the "Report bug" action with a %s answer says %s', async (status, outcome) => {
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => new Response('{}', { status }));
    vi.stubGlobal('fetch', fetchMock);
    render(<Toaster />);
    await toasterArrived();
    const message = `Could not load translations (${status})`;
    act(() => reportBugToast(message));
    const item = (await screen.findByText(message)).closest('[data-sonner-toast]') as HTMLElement;
    fireEvent.click(within(item).getByRole('button', { name: 'Report bug' }));
    expect(await screen.findByText(outcome)).toBeInTheDocument();
    expect(JSON.parse(fetchMock.mock.calls[0][1].body as string).what_went_wrong).toBe(message);
  });

  it('the button is disabled and says "Reporting…" while sending', async () => {
    let answer!: (r: Response) => void;
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((r) => (answer = r))));
    render(
      <>
        <Toaster />
        <ReportBugButton errorMessage="Save failed" />
      </>,
    );
    await toasterArrived();
    fireEvent.click(screen.getByRole('button', { name: 'Report bug' }));
    const busy = await screen.findByRole('button', { name: 'Reporting…' });
    expect(busy).toBeDisabled();
    await act(async () => answer(new Response('{}', { status: 200 })));
    expect(await screen.findByRole('button', { name: 'Report bug' })).toBeEnabled();
    expect(await screen.findAllByText('Feedback received')).toHaveLength(1);
  });
});

describe('update offer', () => {
  it('offers a found update, shows download progress and reports a failed install', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    let emit: ((e: { event: string; payload: unknown }) => void) | null = null;
    let failInstall!: (err: unknown) => void;
    const invoke = vi.fn(async (command: string) => {
      if (command === 'updater|check') return { version: '2.4.0', currentVersion: '2.3.0', notes: '' };
      if (command === 'updater|download_and_install') return new Promise((_, reject) => (failInstall = reject));
      return null;
    });
    (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__ = {
      invoke,
      listen: async (_: string, handler: typeof emit) => {
        emit = handler;
        return () => {};
      },
    };
    render(<Toaster />);
    await toasterArrived();
    // The update check is due 4 s after start.
    render(<BackendUrlInitializer />);
    await act(async () => {
      vi.advanceTimersByTime(3900);
    });
    expect(invoke).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(200);
    });
    expect(await screen.findByText('Veltrane 2.4.0 is ready to install.')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Install' }));
    expect(await screen.findByText('Downloading Veltrane 2.4.0…')).toBeInTheDocument();
    await act(async () => {
      emit!({ event: 'updater:download', payload: { event: 'Started', contentLength: 2000 } });
      emit!({ event: 'updater:download', payload: { event: 'Progress', chunkLength: 500 } });
    });
    expect(await screen.findByText('Downloading update… 25%')).toBeInTheDocument();

    await act(async () => failInstall('signature mismatch'));
    expect(await screen.findByText('Update failed')).toBeInTheDocument();
    expect(screen.getByText("Couldn't install the update. Try again from Settings → Updates.")).toBeInTheDocument();
    expect(screen.queryByText(/Downloading/)).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('Update install failed:', expect.any(Error));
    expect(invoke).not.toHaveBeenCalledWith('process|restart');
  });

  it('the offer has a close button that takes it away', async () => {
    render(<Toaster />);
    await toasterArrived();
    act(() => offerUpdate('2.4.0'));
    const item = (await screen.findByText('Update available')).closest('[data-sonner-toast]') as HTMLElement;
    fireEvent.click(within(item).getByRole('button', { name: /close/i }));
    await waitFor(() => expect(screen.queryByText('Update available')).toBeNull());
  });
});

describe('toasts raised before the toaster has arrived', () => {
  it('all show once it arrives; an early toast can still be updated or dismissed by its id', async () => {
    // A page of its own: a toast state and a toaster whose code has not arrived yet.
    vi.resetModules();
    const { toast: early } = await import('../../lib/toast');
    const { Toaster: LateToaster } = await import('./Toaster');
    const download = early.loading('Downloading…');
    early.error('Save failed');
    const stale = early.warning('No audio for 20 s');
    early.dismiss(stale);
    early.success('Downloaded', { id: download });
    render(<LateToaster />);
    await toasterArrived();
    expect(await screen.findByText('Downloaded')).toBeInTheDocument();
    const shown = [...document.querySelectorAll('[data-sonner-toast] [data-title]')].map((n) => n.textContent);
    expect(shown.sort()).toEqual(['Downloaded', 'Save failed']);
    // Raised after it arrived: straight to it.
    act(() => void early.info('Reconnected'));
    expect(await screen.findByText('Reconnected')).toBeInTheDocument();
    early.dismiss();
  });
});
