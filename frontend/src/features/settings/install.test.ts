import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { INITIAL_PACK_STATUS, INITIAL_TTS_STATUS, type PackInstallStatus, type TtsInstallStatus } from './api';
import { BUSY_POLL_MS, IDLE_POLL_MS, chainStep, formatBytes, installCardView, modelsBusy, useInstallStatus } from './install';

const models = (over: Partial<TtsInstallStatus> = {}): TtsInstallStatus => ({ ...INITIAL_TTS_STATUS, ...over });
const pack = (over: Partial<PackInstallStatus> = {}): PackInstallStatus => ({ ...INITIAL_PACK_STATUS, ...over });

describe('what the voice card shows', () => {
  it.each([
    ['installed', models({ installed: true }), pack(), 'installed'],
    ['models on disk, engine missing', models({ needs_engine_pack: true, engine_installed: false }), pack(), 'engine-update'],
    ['engine downloading', models({ engine_installed: false }), pack({ state: 'downloading', stage: 'download' }), 'busy'],
    ['engine verifying (any busy state)', models({ engine_installed: false }), pack({ state: 'verifying', stage: 'verify' }), 'busy'],
    ['models complete, not yet loaded', models({ state: 'complete', engine_installed: false }), pack(), 'models-complete'],
    ['pack failed', models(), pack({ state: 'failed', error: 'disk full' }), 'failed'],
    ['nothing yet', models(), pack(), 'offer'],
  ])('%s → %s', (_label, m, p, kind) => {
    expect(installCardView(m, p).kind).toBe(kind);
  });

  it('names the stage and counts an unknown models size as 356,515,840 bytes', () => {
    const engine = installCardView(models({ bytes_total: 0 }), pack({ state: 'downloading', stage: 'download', bytes_done: 10, bytes_total: 100 }));
    expect(engine).toMatchObject({ title: 'Downloading voice engine…', stage: 1, done: 10, total: 100 + 356_515_840 });
    const verify = installCardView(models(), pack({ state: 'verifying', stage: 'hash' }));
    expect(verify).toMatchObject({ title: 'Verifying voice engine…', stage: 1 });
    const second = installCardView(
      models({ state: 'downloading', bytes_done: 50, bytes_total: 200 }),
      pack({ state: 'complete', bytes_done: 0, bytes_total: 100 }),
    );
    expect(second).toMatchObject({ title: 'Downloading voice models…', stage: 2, done: 150, total: 300, percent: 50 });
  });

  it('prefers the failed pack’s error, then the models’ error', () => {
    expect(installCardView(models({ state: 'failed', error: 'm' }), pack({ state: 'failed', error: 'p' }))).toEqual({ kind: 'failed', error: 'p' });
    expect(installCardView(models({ state: 'failed', error: 'm' }), pack())).toEqual({ kind: 'failed', error: 'm' });
    expect(installCardView(models({ state: 'failed' }), pack())).toEqual({ kind: 'failed', error: null });
  });

  it.each([
    [0, '0 MB'],
    [356_515_840, '340 MB'],
    [1_073_741_823, '1024 MB'],
    [1_073_741_824, '1.0 GB'],
    [1_610_612_736, '1.5 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('status polling', () => {
  let answers: Array<Partial<TtsInstallStatus> | 'fail'>;
  let calls: number;

  beforeEach(() => {
    vi.useFakeTimers();
    calls = 0;
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, init?: RequestInit) => {
        calls++;
        expect(init?.cache).toBe('no-store');
        const next = answers.length > 1 ? answers.shift()! : answers[0];
        if (next === 'fail') return new Response('nope', { status: 503 });
        return new Response(JSON.stringify(models(next)), { status: 200 });
      }),
    );
  });
  afterEach(() => vi.useRealTimers());

  const flush = () => act(async () => {});

  it('fetches at once, then every second while busy and every ten seconds otherwise', async () => {
    answers = [{ state: 'downloading' }, { state: 'downloading' }, { state: 'complete' }];
    const { result } = renderHook(() => useInstallStatus('/api/tts/install/status', INITIAL_TTS_STATUS, modelsBusy));
    await flush();
    expect(calls).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(BUSY_POLL_MS));
    expect(calls).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(BUSY_POLL_MS));
    expect(calls).toBe(3);
    expect(result.current.status.state).toBe('complete');
    await act(() => vi.advanceTimersByTimeAsync(IDLE_POLL_MS - 1));
    expect(calls).toBe(3);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(calls).toBe(4);
  });

  it('keeps the last status on a failed fetch, shows its error, and a refresh fetches at once', async () => {
    answers = [{ state: 'idle', bytes_total: 5 }, 'fail', { state: 'idle' }];
    const { result, unmount } = renderHook(() => useInstallStatus('/api/tts/install/status', INITIAL_TTS_STATUS, modelsBusy));
    await flush();
    await act(() => result.current.refresh());
    expect(result.current.status.bytes_total).toBe(5);
    expect(result.current.error).toBe('HTTP 503');
    await act(() => result.current.refresh());
    expect(result.current.error).toBeNull();
    expect(calls).toBe(3);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(IDLE_POLL_MS * 2));
    expect(calls).toBe(3);
  });
});

describe('overlapping status fetches', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['an older failure answered after a newer success', false, true],
    ['an older success answered after a newer failure', true, false],
  ])('%s is dropped', async (_n, olderOk, newerOk) => {
    vi.useFakeTimers();
    const pending: Array<(ok: boolean) => void> = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(
        () =>
          new Promise<Response>((resolve) => {
            const n = pending.length;
            pending.push((ok) => resolve(ok ? new Response(JSON.stringify(models({ bytes_total: n + 1 })), { status: 200 }) : new Response('nope', { status: 503 })));
          }),
      ),
    );
    const { result } = renderHook(() => useInstallStatus('/api/tts/install/status', INITIAL_TTS_STATUS, modelsBusy));
    let refreshed!: Promise<boolean>;
    act(() => void (refreshed = result.current.refresh()));
    await act(async () => {
      pending[1](newerOk);
      await refreshed;
    });
    const shown = { status: result.current.status, error: result.current.error };
    await act(async () => pending[0](olderOk));
    await act(async () => {});
    expect({ status: result.current.status, error: result.current.error }).toEqual(shown);
    expect(shown.error).toBe(newerOk ? null : 'HTTP 503');
  });
});

describe('the engine-then-models chain', () => {
  const armed = { armed: true, packSeenBusy: false, packStarted: false };
  const started = { armed: true, packSeenBusy: false, packStarted: true };
  const running = { armed: true, packSeenBusy: true, packStarted: false };
  const idle = { armed: false, packSeenBusy: false, packStarted: false };
  it.each([
    ['not started by the operator (a reopened tab after a cancel): nothing starts', idle, models(), pack({ state: 'complete' }), 'wait', idle],
    ['engine downloading: waits and remembers it ran', armed, models(), pack({ state: 'downloading' }), 'wait', running],
    ['engine in place: the models start, once', running, models(), pack({ state: 'complete' }), 'start-models', idle],
    ['engine in place, models already running: the chain ends', running, models({ state: 'downloading' }), pack({ state: 'complete' }), 'wait', idle],
    ['engine in place, models installed: the chain ends', running, models({ installed: true }), pack({ state: 'complete' }), 'wait', idle],
    ['engine failed after it ran: the chain ends', running, models(), pack({ state: 'failed' }), 'wait', idle],
    ['an old failure before the retry took hold: keeps waiting', armed, models(), pack({ state: 'failed' }), 'wait', armed],
    ['engine not started yet: waits', armed, models(), pack(), 'wait', armed],
    ['an old "complete" before the engine download shows: keeps waiting', armed, models(), pack({ state: 'complete' }), 'wait', armed],
    ['engine done before it was seen running, after its start was answered: the models start', started, models(), pack({ state: 'complete' }), 'start-models', idle],
    ['engine failed at once after its start was answered: the chain ends', started, models(), pack({ state: 'failed' }), 'wait', idle],
  ])('%s', (_label, state, m, p, step, next) => {
    expect(chainStep(state, m, p)).toEqual({ step, next });
  });
});
