import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { confirmSermon, deleteSermon, generateSermonPart, getSermon, listSermons } from './api';

// A service that takes the request and never answers; the request ends only when aborted.
const silent = vi.fn((_url: string, init: RequestInit = {}) =>
  new Promise<Response>((_ok, fail) => init.signal?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')))),
);

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('fetch', silent);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('library requests against a service that never answers', () => {
  it.each([
    ['the list', () => listSermons()],
    ['a sermon', () => getSermon('s1')],
    ['a keep', () => confirmSermon('s1')],
    ['a delete', () => deleteSermon('s1')],
  ])('%s fails after the time limit', async (_n, call) => {
    let outcome = 'waiting';
    void call().then(() => (outcome = 'answered'), () => (outcome = 'failed'));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(outcome).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe('failed');
  });

  it('a generation waits for as long as the service works on it', async () => {
    let settled = false;
    void generateSermonPart('s1', 'outline').finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(settled).toBe(false);
  });
});
