import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TransportProvider, useTransport } from '../../providers/TransportProvider';
import type { LiveSession } from '../../providers/TransportProvider';
import { ExternalLink } from './ExternalLink';
import { TransportBar, formatElapsed } from './TransportBar';
import { WindowControlsSlot } from './WindowControlsSlot';
import { downloadProgressText } from './updateOffer';
import { shouldStartWindowDrag } from './windowDrag';

describe('live time', () => {
  it.each([
    [0, '00:00'],
    [65, '01:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [36000 + 61, '10:01:01'],
    [-5, '00:00'],
  ])('%s s shows as %s', (s, text) => {
    expect(formatElapsed(s)).toBe(text);
  });
});

describe('TransportBar', () => {
  let setLive: (l: LiveSession | null) => void;
  function Harness() {
    setLive = useTransport().setLive;
    return <TransportBar />;
  }
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-01-01T10:00:00Z'));
  });
  afterEach(() => {
    vi.useRealTimers();
    window.history.replaceState(null, '', '/');
  });

  it('ticks while live, shows the reference or "Listening…", and offers Stop', () => {
    window.history.replaceState(null, '', '/library');
    render(<TransportProvider><Harness /></TransportProvider>);
    expect(screen.queryByText(/LIVE/)).toBeNull();
    const onStop = vi.fn();
    act(() => setLive({ active: true, startedAt: Date.now() - 65_000, currentRef: null, onStop }));
    expect(screen.getByText('LIVE 01:05')).toBeInTheDocument();
    expect(screen.getByText('Listening…')).toBeInTheDocument();
    act(() => {
      vi.advanceTimersByTime(3660_000);
    });
    expect(screen.getByText('LIVE 1:02:05')).toBeInTheDocument();
    act(() => setLive({ active: true, startedAt: Date.now(), currentRef: 'John 3:16', onStop }));
    expect(screen.getByText('John 3:16')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(onStop).toHaveBeenCalledOnce();
    act(() => setLive({ active: false, startedAt: Date.now(), currentRef: null }));
    expect(screen.queryByText(/LIVE/)).toBeNull();
  });

  it('never shows on the console', () => {
    window.history.replaceState(null, '', '/control/');
    render(<TransportProvider><Harness /></TransportProvider>);
    act(() => setLive({ active: true, startedAt: Date.now(), currentRef: null }));
    expect(screen.queryByText(/LIVE/)).toBeNull();
  });
});

describe('window dragging', () => {
  const host = document.createElement('header');
  host.innerHTML = `
    <span id="plain">title</span>
    <button><svg><path id="in-button"/></svg></button>
    <a href="#" id="link">x</a>
    <div role="menuitem" id="menuitem"></div>
    <div data-no-drag><span id="no-drag">x</span></div>
    <input id="input" />`;
  document.body.appendChild(host);
  const el = (id: string) => host.querySelector(`#${id}`);

  it.each([
    ['plain', 0, true],
    ['plain', 2, false],
    ['in-button', 0, false],
    ['link', 0, false],
    ['menuitem', 0, false],
    ['no-drag', 0, false],
    ['input', 0, false],
  ])('press on %s with button %s starts a drag: %s', (id, button, expected) => {
    expect(shouldStartWindowDrag(button, el(id))).toBe(expected);
  });
});

describe('ExternalLink', () => {
  it('hands the address to the system browser unless the caller cancelled the click', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const { rerender } = render(<ExternalLink href="https://example.org/docs">Docs</ExternalLink>);
    const link = screen.getByRole('link', { name: 'Docs' });
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(fireEvent.click(link)).toBe(false);
    expect(open).toHaveBeenCalledWith('https://example.org/docs', '_blank', 'noopener,noreferrer');

    open.mockClear();
    rerender(
      <ExternalLink href="https://example.org/docs" onClick={(e) => e.preventDefault()}>
        Docs
      </ExternalLink>,
    );
    fireEvent.click(screen.getByRole('link', { name: 'Docs' }));
    expect(open).not.toHaveBeenCalled();
  });
});

describe('WindowControlsSlot', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  });

  it('renders nothing outside the desktop shell', () => {
    const { container } = render(<WindowControlsSlot withDivider />);
    expect(container).toBeEmptyDOMElement();
  });

  it('drives the window through the shell and follows its maximized state', async () => {
    let maximized = false;
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === 'window|is_maximized') return maximized;
      if (cmd === 'window|toggle_maximize') maximized = !maximized;
      return null;
    });
    const listeners = new Map<string, () => void>();
    const listen = vi.fn(async (event: string, handler: () => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    });
    (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__ = { invoke, listen };
    const { container } = render(<WindowControlsSlot />);
    fireEvent.click(await screen.findByRole('button', { name: 'Minimize window' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximize window' }));
    await act(async () => {
      listeners.get('window:resized')?.();
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Restore window' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close window' }));
    expect(invoke.mock.calls.map((c) => c[0]).filter((c) => c !== 'window|is_maximized')).toEqual([
      'window|minimize',
      'window|toggle_maximize',
      'window|toggle_maximize',
      'window|close',
    ]);
    for (const b of container.querySelectorAll('button')) expect(b).toHaveAttribute('data-no-drag');
  });
});

describe('update download toast text', () => {
  it.each([
    [{ downloaded: 0, total: null }, 'Downloading update…'],
    [{ downloaded: 0, total: 0 }, 'Downloading update…'],
    [{ downloaded: 0, total: 1000 }, 'Downloading update… 0%'],
    [{ downloaded: 333, total: 1000 }, 'Downloading update… 33%'],
    [{ downloaded: 1000, total: 1000 }, 'Downloading update… 100%'],
  ])('%o → %s', (progress, text) => {
    expect(downloadProgressText(progress)).toBe(text);
  });
});
