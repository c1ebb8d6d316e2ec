import { beforeEach, describe, expect, it } from 'vitest';
import { UNSENT_SERMON_MAX_AGE_MS, forgetUnsentSermon, keepUnsentSermon, keptCopyStep, parseStoredSermon, unsentSermons } from './unsentSermon';
import type { SermonRecord } from '../types';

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
const ids = (now: number) => unsentSermons(now).map((u) => u.id);

beforeEach(() => localStorage.clear());

describe('sermons kept for the next console', () => {
  it('stay kept until a send of that very copy is answered, each sermon on its own', () => {
    keepUnsentSermon('S:3', RECORD, 1000);
    keepUnsentSermon('S:4', { ...RECORD, title: 'Evening' }, 2000);
    // A page that goes again before the send is answered loses nothing.
    expect(ids(2000)).toEqual(['S:3', 'S:4']);
    expect(unsentSermons(2000)[1]).toEqual({ id: 'S:4', record: { ...RECORD, title: 'Evening' }, keptAt: 2000, stored: false });
    // A newer copy of S:3 is kept while the older one is being sent: the older send's answer leaves it.
    keepUnsentSermon('S:3', { ...RECORD, transcript: 'One. Two. Three.' }, 3000);
    forgetUnsentSermon('S:3', 1000, 3000);
    expect(unsentSermons(3000).find((u) => u.id === 'S:3')?.record.transcript).toBe('One. Two. Three.');
    forgetUnsentSermon('S:3', 3000, 3000);
    forgetUnsentSermon('S:4', 2000, 3000);
    expect(ids(3000)).toEqual([]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['older than its age', { 'S:3': { record: RECORD, kept_at: 0 } }],
    ['kept in the future', { 'S:3': { record: RECORD, kept_at: 5 * UNSENT_SERMON_MAX_AGE_MS } }],
    ['with an empty id', { '': { record: RECORD, kept_at: UNSENT_SERMON_MAX_AGE_MS } }],
    ['with a record of the wrong shape', { 'S:3': { record: { ...RECORD, transcript: 7 }, kept_at: UNSENT_SERMON_MAX_AGE_MS } }],
    ['without a time', { 'S:3': { record: RECORD } }],
    ['an array', [1, 2]],
  ])('an entry %s is dropped, and the good ones stay', (_name, stored) => {
    localStorage.setItem(KEY, JSON.stringify(Array.isArray(stored) ? stored : { ...stored, 'S:9': { record: RECORD, kept_at: UNSENT_SERMON_MAX_AGE_MS } }));
    expect(ids(2 * UNSENT_SERMON_MAX_AGE_MS)).toEqual(Array.isArray(stored) ? [] : ['S:9']);
    expect(Object.keys(JSON.parse(localStorage.getItem(KEY) ?? '{}'))).toEqual(Array.isArray(stored) ? [] : ['S:9']);
  });

  it('storage that is not JSON keeps nothing and is replaced by the next kept sermon', () => {
    localStorage.setItem(KEY, '{"S:3":');
    expect(ids(1000)).toEqual([]);
    keepUnsentSermon('S:3', RECORD, 1000);
    expect(ids(1000)).toEqual(['S:3']);
  });
});

describe('what the next console does with a kept copy', () => {
  const COPY: SermonRecord = { ...RECORD, transcript: 'One. Two. Three. Four.', scriptures: [{ reference: 'Ps 1:1', canonical: 'PSA:1:1', text: 'x', detected_at_ms: 0 }] };
  const held = { title: 'Sermon', preacher: '', auto_saved: true, transcript: 'One. Two.', scriptures: [], outline: null, quotes: [] };
  const found = (over: Record<string, unknown>) => ({ kind: 'found' as const, sermon: parseStoredSermon({ ...held, ...over }) });

  it.each([
    ['the service holds less: the copy goes as it was', true, found({}), { kind: 'send', record: COPY }],
    ['"Keep in Library" and a new title meanwhile: they stay', true, found({ auto_saved: false, title: 'Grace', preacher: 'Ruth' }), { kind: 'send', record: { ...COPY, auto_saved: false, title: 'Grace', preacher: 'Ruth' } }],
    ['deleted in the library (404 for a sermon the service had stored)', true, { kind: 'gone' as const }, { kind: 'drop' }],
    ['never stored (404 for a sermon whose saves all failed): the copy goes', false, { kind: 'gone' as const }, { kind: 'send', record: COPY }],
    [
      'an outline and quotes generated in the library: the copy goes (the library makes them again)',
      true,
      found({ outline: { outline_md: '# Grace' }, quotes: [{ id: 'q', quote_text: 'x' }] }),
      { kind: 'send', record: { ...COPY, title: 'Sermon', preacher: null, auto_saved: true } },
    ],
    ['the service already holds all of it: nothing to add', true, found({ transcript: COPY.transcript, scriptures: COPY.scriptures }), { kind: 'drop' }],
    ['an answer that does not say: kept for a later console', true, { kind: 'unknown' as const }, { kind: 'keep' }],
    ['a record without a title: kept for a later console', true, found({ title: 7 }), { kind: 'keep' }],
  ])('%s', (_n, stored, answer, expected) => {
    expect(keptCopyStep({ record: COPY, stored }, answer)).toMatchObject(expected);
  });
});
