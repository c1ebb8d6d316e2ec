import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const html = readFileSync(join(__dirname, '..', '..', 'public', 'splash.html'), 'utf8');
const parsed = new DOMParser().parseFromString(html, 'text/html');
const pageScript = parsed.querySelector('script')!.textContent!;

type Handler = (event: { event: string; payload: unknown }) => void;
let emit: ((payload: unknown) => void) | undefined;

function loadSplash({ reducedMotion = false, inShell = true } = {}) {
  document.body.innerHTML = parsed.body.innerHTML;
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: reducedMotion && query.includes('reduce'),
    media: query,
    addEventListener() {},
    removeEventListener() {},
  }));
  emit = undefined;
  const w = window as unknown as Record<string, unknown>;
  if (inShell) {
    w.__VELTRANE_SHELL__ = {
      listen: vi.fn(async (name: string, handler: Handler) => {
        if (name === 'splash:status') emit = (payload) => handler({ event: name, payload });
        return () => {};
      }),
      invoke: vi.fn(async () => null),
    };
  } else {
    delete w.__VELTRANE_SHELL__;
  }
  new Function(pageScript)();
}

const status = () => document.getElementById('status')!.textContent;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T09:00:00Z') });
});
afterEach(() => {
  vi.useRealTimers();
  delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
});

// Each step advances the clock, optionally delivers a milestone, then checks the status line.
type Step = { at: number; milestone?: unknown; expect: string };
const cases: Array<{ name: string; reducedMotion?: boolean; steps: Step[] }> = [
  {
    name: 'rotates every 3 s from the first phrase and wraps after the seventh',
    steps: [
      { at: 0, expect: 'Starting Veltrane…' },
      { at: 2999, expect: 'Starting Veltrane…' },
      { at: 3000, expect: 'Warming up…' },
      { at: 6000, expect: 'Tuning the room…' },
      { at: 18000, expect: 'Almost there…' },
      { at: 21000, expect: 'Starting Veltrane…' },
      { at: 24000, expect: 'Warming up…' },
    ],
  },
  {
    name: 'a milestone 1 s before a tick holds through the ticks 1 s and 4 s after it, then rotation resumes',
    steps: [
      { at: 2000, milestone: 'Almost ready…', expect: 'Almost ready…' },
      { at: 3000, expect: 'Almost ready…' },
      { at: 6000, expect: 'Almost ready…' },
      { at: 9000, expect: 'Warming up…' },
    ],
  },
  {
    name: 'a second milestone during the hold replaces the first and restarts the hold',
    steps: [
      { at: 2000, milestone: 'First-time setup…', expect: 'First-time setup…' },
      { at: 5000, milestone: 'Almost ready…', expect: 'Almost ready…' },
      { at: 9000, expect: 'Almost ready…' },
      { at: 12000, expect: 'Warming up…' },
    ],
  },
  {
    name: 'payloads that are not text are ignored',
    steps: [
      { at: 1000, milestone: { text: 'no' }, expect: 'Starting Veltrane…' },
      { at: 1500, milestone: 42, expect: 'Starting Veltrane…' },
      { at: 3000, expect: 'Warming up…' },
    ],
  },
  {
    name: 'with reduced motion the first phrase stays until a milestone, which then stays',
    reducedMotion: true,
    steps: [
      { at: 30000, expect: 'Starting Veltrane…' },
      { at: 31000, milestone: 'Almost ready…', expect: 'Almost ready…' },
      { at: 90000, expect: 'Almost ready…' },
    ],
  },
];

describe('splash status line', () => {
  it.each(cases)('$name', async ({ reducedMotion, steps }) => {
    loadSplash({ reducedMotion });
    await Promise.resolve();
    let now = 0;
    for (const step of steps) {
      vi.advanceTimersByTime(step.at - now);
      now = step.at;
      if (step.milestone !== undefined) emit!(step.milestone);
      expect(status(), `at ${step.at} ms`).toBe(step.expect);
    }
  });

  it('subscribes to the shell status event once', async () => {
    loadSplash();
    const shell = (window as unknown as { __VELTRANE_SHELL__: { listen: ReturnType<typeof vi.fn> } }).__VELTRANE_SHELL__;
    expect(shell.listen).toHaveBeenCalledTimes(1);
    expect(shell.listen.mock.calls[0][0]).toBe('splash:status');
  });

  it('runs without the shell: no error, rotation alone', () => {
    expect(() => loadSplash({ inShell: false })).not.toThrow();
    vi.advanceTimersByTime(3000);
    expect(status()).toBe('Warming up…');
  });

  it('is self-contained: no external scripts or styles, fonts from its own folder', () => {
    expect(parsed.querySelectorAll('script[src], link[rel="stylesheet"]')).toHaveLength(0);
    const urls = [...html.matchAll(/url\('([^']+)'\)/g)].map((m) => m[1]);
    expect(urls).toEqual(['fonts/Fraunces-Regular.ttf', 'fonts/IBMPlexSans-Regular.ttf']);
  });
});
