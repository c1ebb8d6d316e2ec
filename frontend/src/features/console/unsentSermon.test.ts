import { beforeEach, describe, expect, it } from 'vitest';
import { UNSENT_SERMON_MAX_AGE_MS, keepUnsentSermon, takeUnsentSermon } from './unsentSermon';
import type { SermonRecord } from './types';

const RECORD: SermonRecord = {
  title: 'Sermon',
  preacher: null,
  transcript: 'One. Two.',
  scriptures: [],
  transcript_segments: [],
  started_at: 1,
  ended_at: 2,
  translation: 'kjv',
  auto_saved: true,
};
const KEY = 'veltrane-unsent-sermon';

beforeEach(() => localStorage.clear());

describe('a sermon kept for the next console', () => {
  it('is taken once, within its age', () => {
    keepUnsentSermon('S:3', RECORD, 1000);
    expect(takeUnsentSermon(1000 + UNSENT_SERMON_MAX_AGE_MS)).toEqual({ id: 'S:3', record: RECORD });
    expect(takeUnsentSermon(1000 + UNSENT_SERMON_MAX_AGE_MS)).toBeNull();
  });

  it.each([
    ['older than its age', JSON.stringify({ id: 'S:3', record: RECORD, kept_at: 0 })],
    ['kept in the future', JSON.stringify({ id: 'S:3', record: RECORD, kept_at: 5 * UNSENT_SERMON_MAX_AGE_MS })],
    ['not JSON', '{"id":'],
    ['without an id', JSON.stringify({ record: RECORD, kept_at: UNSENT_SERMON_MAX_AGE_MS })],
    ['with a record of the wrong shape', JSON.stringify({ id: 'S:3', record: { ...RECORD, transcript: 7 }, kept_at: UNSENT_SERMON_MAX_AGE_MS })],
    ['an array', '[1,2]'],
  ])('%s is dropped', (_name, stored) => {
    localStorage.setItem(KEY, stored);
    expect(takeUnsentSermon(2 * UNSENT_SERMON_MAX_AGE_MS)).toBeNull();
    if (stored !== '{"id":') expect(localStorage.getItem(KEY)).toBeNull();
  });
});
