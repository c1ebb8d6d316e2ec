import { afterEach, describe, expect, it, vi } from 'vitest';
import { beaconSermon, postSermon } from './api';
import type { SermonRecord } from './types';

const RECORD: SermonRecord = {
  title: 'Sermon',
  preacher: null,
  transcript: 'One. Two! Three?',
  scriptures: [{ reference: 'Ps 1:1', canonical: 'PSA:1:1', text: 'x', detected_at_ms: 0 }],
  transcript_segments: [],
  started_at: 1500,
  ended_at: 2000,
  translation: 'kjv',
  auto_saved: true,
};

describe('auto-save request', () => {
  afterEach(() => vi.unstubAllGlobals());
  const small = () => RECORD;
  const big = () => ({ ...small(), transcript: 'word '.repeat(20000) });

  it('a leave save goes keep-alive when it fits and as a plain request when not; periodic saves are plain', async () => {
    const fetchMock = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetchMock);
    await postSermon('S:1', small(), 'leave');
    await postSermon('S:1', big(), 'leave');
    await postSermon('S:1', small(), 'periodic');
    expect(fetchMock.mock.calls.map((c) => (c as unknown as [string, RequestInit])[1].keepalive)).toEqual([true, false, false]);
  });

  it.each([
    [200, { ok: true }],
    [204, { ok: true }],
    [404, { ok: false, status: 404 }],
    [422, { ok: false, status: 422 }],
    [500, { ok: false, status: 500 }],
    ['network error', { ok: false, status: null }],
  ] as const)('an answer %s counts as %j', async (status, expected) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        if (typeof status === 'string') throw new TypeError('Failed to fetch');
        return new Response(status === 204 ? null : '{}', { status });
      }),
    );
    expect(await postSermon('S:1', small(), 'periodic')).toEqual(expected);
  });

  it('the page-hide beacon carries a body that fits, reports a refusal, and is not offered a body over the limit', () => {
    const sendBeacon = vi.fn(() => true);
    vi.stubGlobal('navigator', { sendBeacon });
    expect(beaconSermon('S:1', small())).toBe(true);
    sendBeacon.mockReturnValueOnce(false);
    expect(beaconSermon('S:1', small())).toBe(false);
    expect(beaconSermon('S:1', big())).toBe(false);
    expect(sendBeacon).toHaveBeenCalledTimes(2);
  });
});
