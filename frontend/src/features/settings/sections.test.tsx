import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { toast } from '@/lib/toast';
import { SettingsDialog } from './SettingsDialog';
import { IntegrationsConfig } from './IntegrationsConfig';
import { PrivacyConfig } from './DataConfig';
import { CaptureConfig } from './CaptureConfig';
import { APP_EVENTS, dispatchAppEvent } from '../../lib/config';
import { FeedbackPanel } from './FeedbackPanel';
import { TtsInstallCard } from './TtsInstallCard';
import { ThemeProvider } from '../../providers/ThemeProvider';

type Route = (url: URL, init: RequestInit | undefined) => Response | Promise<Response> | undefined;
let routes: Route[];
let calls: Array<{ method: string; path: string; key: string | null; body: unknown }>;

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

beforeEach(() => {
  localStorage.clear();
  routes = [];
  calls = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init?: RequestInit) => {
      const url = new URL(input);
      const headers = (init?.headers ?? {}) as Record<string, string>;
      calls.push({
        method: init?.method ?? 'GET',
        path: url.pathname + url.search,
        key: headers['X-API-Key'] ?? null,
        body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined,
      });
      for (const route of routes) {
        const answer = await route(url, init);
        if (answer) return answer;
      }
      return json({ detail: 'not found' }, 404);
    }),
  );
});
afterEach(() => localStorage.clear());

describe('settings dialog frame', () => {
  it('opens on the tab asked for, and on General when opened again without one', async () => {
    const props = { onOpenChange: () => {}, sessionId: null, onOpenHelp: () => {} };
    const { rerender } = render(
      <ThemeProvider>
        <SettingsDialog open initialTab="audio" {...props} />
      </ThemeProvider>,
    );
    expect(screen.getByRole('button', { name: 'Audio & Voice' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByText('Capture')).toBeInTheDocument();
    rerender(
      <ThemeProvider>
        <SettingsDialog open={false} initialTab="audio" {...props} />
      </ThemeProvider>,
    );
    rerender(
      <ThemeProvider>
        <SettingsDialog open {...props} />
      </ThemeProvider>,
    );
    expect(screen.getByRole('button', { name: 'General' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByText('Appearance')).toBeInTheDocument();
    // Outside the desktop shell there is no update check.
    expect(screen.queryByText('Updates')).not.toBeInTheDocument();
  });
});

describe('remote control', () => {
  const controlRoutes = (running: boolean) => {
    routes.push((url) => {
      if (url.pathname === '/api/control/ABC234/key') return json({ api_key: 'k'.repeat(40) });
      if (url.pathname === '/api/control/ABC234/state') return json({ osc_running: running, osc_host: '127.0.0.1', osc_port: 8010 });
      if (url.pathname === '/api/control/osc/enable') return json({ running: true });
      return undefined;
    });
  };

  it('switches OSC back on silently when it was left on and the service is not running it', async () => {
    localStorage.setItem('veltrane-osc-enabled', '1');
    controlRoutes(false);
    const success = vi.spyOn(toast, 'success');
    render(<IntegrationsConfig sessionId="ABC234" />);
    await waitFor(() => expect(calls.some((c) => c.path === '/api/control/osc/enable?session_id=ABC234')).toBe(true));
    const enable = calls.find((c) => c.path.startsWith('/api/control/osc/enable'))!;
    expect(enable).toMatchObject({ method: 'POST', key: 'k'.repeat(40) });
    await screen.findByText('UDP :8010');
    expect(success).not.toHaveBeenCalled();
    expect(screen.getByTestId('api-key')).toHaveTextContent('•'.repeat(24));
  });

  it('leaves a running listener alone', async () => {
    localStorage.setItem('veltrane-osc-enabled', '1');
    controlRoutes(true);
    render(<IntegrationsConfig sessionId="ABC234" />);
    await screen.findByText('UDP :8010');
    expect(calls.some((c) => c.path.startsWith('/api/control/osc/'))).toBe(false);
  });

  it('without a session says so and offers no switch', () => {
    render(<IntegrationsConfig sessionId={null} />);
    expect(screen.getByTestId('api-key')).toHaveTextContent('No active session');
    expect(screen.getByRole('switch', { name: 'Toggle OSC server' })).toBeDisabled();
  });
});

describe('privacy', () => {
  it('reads an answer without a boolean as transcripts off and diagnostics on, and reverts a refused change', async () => {
    routes.push((url, init) => {
      if (url.pathname.endsWith('/consent') && (init?.method ?? 'GET') === 'GET') return json({});
      if (url.pathname === '/api/review/consent') return json({ detail: 'no' }, 500);
      return undefined;
    });
    render(<PrivacyConfig />);
    const transcripts = screen.getByRole('switch', { name: 'Share anonymized session transcripts' });
    const diagnostics = screen.getByRole('switch', { name: 'Share diagnostic data' });
    await waitFor(() => expect(transcripts).toBeEnabled());
    await waitFor(() => expect(diagnostics).toBeEnabled());
    expect(transcripts).toHaveAttribute('aria-checked', 'false');
    expect(diagnostics).toHaveAttribute('aria-checked', 'true');
    await act(async () => fireEvent.click(transcripts));
    await waitFor(() => expect(calls.some((c) => c.method === 'POST' && c.path === '/api/review/consent')).toBe(true));
    await waitFor(() => expect(transcripts).toHaveAttribute('aria-checked', 'false'));
    expect(calls.find((c) => c.method === 'POST')!.body).toEqual({ enabled: true });
  });
});

describe('feedback', () => {
  const fill = () => {
    fireEvent.change(screen.getByPlaceholderText('Describe the problem you ran into'), { target: { value: 'It froze' } });
    fireEvent.change(screen.getByPlaceholderText('e.g. Live console, Display screen, Settings'), { target: { value: 'Console' } });
  };

  it.each([
    [json({}, 429), 'Too many submissions — please wait a bit.'],
    [json({ detail: 'Rejected: spam' }, 400), 'Rejected: spam'],
    [new Response('oops', { status: 502 }), 'Server error (502)'],
  ])('shows the error of a refused submission and keeps the entries (%#)', async (answer, text) => {
    routes.push((url) => (url.pathname === '/api/feedback' ? answer : undefined));
    render(<FeedbackPanel sessionId="ABC234" />);
    fill();
    fireEvent.click(screen.getByRole('button', { name: 'Submit bug report' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Describe the problem you ran into')).toHaveValue('It froze');
  });

  it('on success clears the entries, keeps the type, and sends the session with the diagnostics', async () => {
    routes.push((url) => (url.pathname === '/api/feedback' ? json({ ok: true }) : undefined));
    render(<FeedbackPanel sessionId="ABC234" />);
    expect(screen.getByRole('button', { name: 'Submit bug report' })).toBeDisabled();
    fill();
    fireEvent.click(screen.getByRole('button', { name: 'Submit bug report' }));
    expect(await screen.findByText('Feedback received — thank you.')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Describe the problem you ran into')).toHaveValue('');
    const sent = calls.find((c) => c.path === '/api/feedback')!.body as Record<string, unknown>;
    expect(sent).toMatchObject({ type: 'bug', what_went_wrong: 'It froze', where_it_happened: 'Console', source: 'desktop' });
    expect(String(sent.extra_context)).toMatch(/^Session: ABC234\nVersion: /);
  });
});

describe('capture', () => {
  it('the Noise reduction switch stores and announces raw mode, and follows raw mode set elsewhere', async () => {
    localStorage.setItem('veltrane-audio-raw-mode', '1');
    const announced: unknown[] = [];
    const onRaw = (e: Event) => announced.push((e as CustomEvent).detail);
    window.addEventListener('veltrane-audio-raw-changed', onRaw);
    render(<CaptureConfig />);
    const sw = screen.getByRole('switch', { name: 'Noise reduction' });
    expect(sw).toHaveAttribute('aria-checked', 'false');
    fireEvent.click(sw);
    expect(sw).toHaveAttribute('aria-checked', 'true');
    expect(localStorage.getItem('veltrane-audio-raw-mode')).toBe('0');
    expect(announced).toEqual([{ raw: false }]);
    act(() => dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: true }));
    expect(sw).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByText(/^Off — audio passes through untouched/)).toBeInTheDocument();
    window.removeEventListener('veltrane-audio-raw-changed', onRaw);
  });
});

describe('voice install card', () => {
  it('a dismissed engine update shows nothing, not the models’ "restart" card behind it', async () => {
    routes.push((url) =>
      url.pathname === '/api/tts/install/status'
        ? json({ state: 'complete', installed: true, engine_installed: false, needs_engine_pack: true, bytes_done: 0, bytes_total: 0 })
        : url.pathname === '/api/packs/tts-runtime/status'
          ? json({ state: 'idle', stage: 'idle', bytes_done: 0, bytes_total: 0 })
          : undefined,
    );
    const { container } = render(<TtsInstallCard showWhenInstalled />);
    fireEvent.click(await screen.findByRole('button', { name: 'Dismiss Veltrane voice engine update banner' }));
    expect(container).toBeEmptyDOMElement();
    expect(screen.queryByText('TTS models installed')).toBeNull();
  });
});
