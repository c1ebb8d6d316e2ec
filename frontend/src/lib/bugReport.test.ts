import { afterEach, describe, expect, it, vi } from 'vitest';
import { APP_VERSION, FEEDBACK_URL } from './config';
import {
  buildSessionDiagnostics,
  reportOs,
  setBugReportContextProvider,
  submitBugReport,
} from './bugReport';

let unregister: (() => void) | null = null;
afterEach(() => {
  unregister?.();
  unregister = null;
});

describe('buildSessionDiagnostics', () => {
  it('starts with version, platform and user agent, and lists only what is set', () => {
    const lines = buildSessionDiagnostics().split('\n');
    expect(lines[0]).toBe(`Version: ${APP_VERSION}`);
    expect(lines[1]).toMatch(/^Platform: /);
    expect(lines[2]).toBe(`User-Agent: ${navigator.userAgent}`);
    expect(lines).toHaveLength(3);
  });

  it('lists the last 15 of more recent verses and says how many it lists', () => {
    const recent = Array.from({ length: 20 }, (_, i) => `John 3:${i + 1}`);
    const text = buildSessionDiagnostics({ recentVerses: recent });
    expect(text).toContain(`Recent verses (15): ${recent.slice(5).join(', ')}`);
    expect(text).not.toContain('John 3:5,');
  });

  it('keeps the last 4000 characters of a long transcript behind an ellipsis', () => {
    const transcript = `  ${'a'.repeat(10)}${'b'.repeat(4000)}  `;
    const text = buildSessionDiagnostics({ transcript });
    expect(text.endsWith(`\n\nTranscript (most recent):\n…${'b'.repeat(4000)}`)).toBe(true);
    const short = buildSessionDiagnostics({ transcript: '  in the beginning  ' });
    expect(short.endsWith('Transcript (most recent):\nin the beginning')).toBe(true);
    expect(buildSessionDiagnostics({ transcript: '   ' })).not.toContain('Transcript');
  });

  it('overlays the extra context on the registered provider and keeps the order of lines', () => {
    unregister = setBugReportContextProvider(() => ({
      asrBackend: 'whisper',
      lastSegment: 'old segment',
      currentPartial: 'partial',
      routingDiagnostics: { decision: 'auto', reason: 'direct' },
    }));
    const lines = buildSessionDiagnostics({ lastSegment: 'new segment' }).split('\n').slice(3);
    expect(lines).toEqual([
      'ASR backend: whisper',
      'Current partial: partial',
      'Last segment: new segment',
      'Routing: {"decision":"auto","reason":"direct"}',
    ]);
  });

  it('leaves out routing diagnostics that cannot be serialised', () => {
    const cyclic: Record<string, unknown> = { decision: 'x' };
    cyclic.self = cyclic;
    expect(buildSessionDiagnostics({ routingDiagnostics: cyclic })).not.toContain('Routing');
  });

  it('unregistering a replaced provider leaves the newer one in place', () => {
    const first = setBugReportContextProvider(() => ({ asrBackend: 'first' }));
    unregister = setBugReportContextProvider(() => ({ asrBackend: 'second' }));
    first();
    expect(buildSessionDiagnostics()).toContain('ASR backend: second');
    unregister();
    expect(buildSessionDiagnostics()).not.toContain('ASR backend');
  });
});

describe('submitBugReport', () => {
  it('posts the report and reports whether it was accepted', async () => {
    const fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    expect(await submitBugReport('x'.repeat(300), { asrBackend: 'vosk' })).toBe(true);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe(FEEDBACK_URL);
    expect(init.method).toBe('POST');
    expect(new Headers(init.headers).get('Content-Type')).toBe('application/json');
    const body = JSON.parse(init.body as string);
    expect(body).toMatchObject({
      type: 'bug',
      what_went_wrong: 'x'.repeat(200),
      where_it_happened: 'Automatically reported error',
      app_version: APP_VERSION,
      source: 'desktop',
    });
    expect(body.extra_context).toContain('ASR backend: vosk');
    expect(typeof body.os).toBe('string');
  });

  it.each([
    ['a server error', async () => new Response('', { status: 500 })],
    ['a network failure', async () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('gives false on %s', async (_, impl) => {
    vi.stubGlobal('fetch', vi.fn(impl));
    expect(await submitBugReport('broken')).toBe(false);
  });

  it.each([
    [undefined, 'unknown'],
    [{ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', platform: 'Win32' }, 'Windows'],
    [{ userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X)', platform: 'MacIntel' }, 'macOS'],
    [{ userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64' }, 'Linux'],
    [{ userAgent: 'Something', platform: 'FreeBSD' }, 'FreeBSD'],
    [{ userAgent: 'Something', platform: '' }, 'unknown'],
  ])('os of %o is %s', (nav, expected) => {
    expect(reportOs(nav)).toBe(expected);
  });
});
