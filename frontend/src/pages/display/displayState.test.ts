import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import { displayReducer, initialDisplayState, readDisplayParams, type DisplayAction, type DisplayState } from './displayState';

const v = (n: number, text = `text ${n}`): ScriptureVerse =>
  ({ reference: `John 1:${n}`, canonical: `JHN:1:${n}`, book: 'John', chapter: 1, verse: n, text }) as ScriptureVerse;
const themeA = { id: 'a', name: 'A' };
const themeB = { id: 'b', name: 'B' };
const run = (s: DisplayState, ...actions: DisplayAction[]) => actions.reduce(displayReducer, s);
const start = (pinned = false) => initialDisplayState(themeA, pinned, null);

describe('display page parameters', () => {
  it.each([
    ['', { session: '', channel: null, themeId: null, backgroundSent: null }],
    ['?session=AB&channel=side&theme=t1&bg=0', { session: 'AB', channel: 'side', themeId: 't1', backgroundSent: false }],
    ['?session=AB&bg=1&theme=', { session: 'AB', channel: null, themeId: null, backgroundSent: null }],
  ])('%j', (q, out) => {
    expect(readDisplayParams(q)).toEqual(out);
  });
});

describe('display page messages', () => {
  it('scripture shows the first verse, drops emphasis, and counts for the entrance', () => {
    const s = run(start(), { type: 'highlight', highlight: [{ start: 0, end: 1 }] }, { type: 'scripture', verses: [v(1), v(2)] });
    expect(s).toMatchObject({ current: v(1), highlight: null, counter: 1, cleared: false });
    expect(s.verses).toHaveLength(2);
  });

  it.each([
    ['an empty list', { type: 'scripture', verses: [] }],
    ['an advance beyond the list', { type: 'advance', index: 2 }],
    ['channel theme for another channel', { type: 'channelTheme', channelId: 'x', theme: themeB, sendBackground: false, pageChannel: 'side', programTheme: null }],
    ['channel theme on a page without channel', { type: 'channelTheme', channelId: 'x', theme: themeB, sendBackground: false, pageChannel: null, programTheme: null }],
    ['verse part on a page without channel', { type: 'versePart', channelId: 'x', partCount: 2, text: 'p', pageChannel: null }],
  ] as [string, DisplayAction][])('%s changes nothing', (_n, action) => {
    const before = run(start(), { type: 'scripture', verses: [v(1), v(2)] });
    expect(displayReducer(before, action)).toBe(before);
  });

  it('advance within the list switches the verse with a new entrance', () => {
    const s = run(start(), { type: 'scripture', verses: [v(1), v(2)] }, { type: 'advance', index: 1 });
    expect(s).toMatchObject({ current: v(2), counter: 2 });
  });

  it('clear empties everything; a translation change with verses brings a verse back without an entrance', () => {
    const cleared = run(start(), { type: 'scripture', verses: [v(1)] }, { type: 'clear' });
    expect(cleared).toMatchObject({ cleared: true, current: null, verses: [], counter: 0, highlight: null });
    const back = run(cleared, { type: 'translation', message: { type: 'translation_change', code: 'esv', updated_verses: [v(1, 'ESV text')] } });
    expect(back).toMatchObject({ cleared: false, current: v(1, 'ESV text'), translationLabel: 'ESV', counter: 0, entrance: false });
    const labelOnly = run(cleared, { type: 'translation', message: { type: 'translation_change', code: 'niv', updated_verses: [] } });
    expect(labelOnly).toMatchObject({ cleared: true, translationLabel: 'NIV' });
    // A change that names no translation still brings its verses; the label stays.
    const noCode = run(cleared, { type: 'translation', message: { type: 'translation_change', updated_verses: [v(1, 'ESV text')] } });
    expect(noCode).toMatchObject({ cleared: false, current: v(1, 'ESV text'), translationLabel: 'KJV' });
  });

  // What shows after a translation change and then an advance, and whether it enters with the animation.
  const esv = { type: 'translation', message: { type: 'translation_change', code: 'esv', updated_verses: [v(1, 'ESV 1'), v(2, 'ESV 2')] } } as DisplayAction;
  it.each([
    ['translation change, then advance', [esv, { type: 'advance', index: 1 }], v(2, 'ESV 2'), true],
    ['translation change on screen', [esv], v(1, 'ESV 1'), false],
    ['clear, translation change, advance', [{ type: 'clear' }, esv, { type: 'advance', index: 1 }], v(2, 'ESV 2'), true],
    ['translation change, then new verses', [esv, { type: 'scripture', verses: [v(7)] }], v(7), true],
    ['translation change without verses, then advance', [{ type: 'translation', message: { type: 'translation_change', code: 'niv', updated_verses: [] } }, { type: 'advance', index: 1 }], v(2), true],
  ] as [string, DisplayAction[], ScriptureVerse, boolean][])('%s', (_n, actions, shown, entrance) => {
    const s = run(run(start(), { type: 'scripture', verses: [v(1), v(2)] }), ...actions);
    expect(s).toMatchObject({ current: shown, cleared: false, entrance });
  });

  it('pinned pages ignore theme and Program changes until their channel theme unpins them', () => {
    const pinned = run(start(true), { type: 'theme', theme: themeB }, { type: 'programTheme', theme: themeB });
    expect(pinned.theme).toEqual(themeA);
    const unpinned = run(pinned, {
      type: 'channelTheme', channelId: 'side', theme: null, sendBackground: true, pageChannel: 'side', programTheme: themeB,
    });
    expect(unpinned).toMatchObject({ pinned: false, theme: themeB, backgroundSent: null });
    expect(run(unpinned, { type: 'theme', theme: null }).theme).toBeNull();
  });

  // Who may set the theme of a page opened with a theme id: "theme" messages only reach a page
  // pinned by an id this browser lacks and without a channel to ask for its theme.
  it.each([
    ['known id', themeA, 'side', themeA],
    ['known id, no channel', themeA, null, themeA],
    ['unknown id with a channel', null, 'side', null],
    ['unknown id, no channel', null, null, themeB],
  ] as const)('a "theme" message on a page pinned by a %s', (_n, local, channel, shown) => {
    const s = run(initialDisplayState(local, true, null, channel), { type: 'theme', theme: themeB });
    expect(s.theme).toEqual(shown);
    expect(s.pinned).toBe(true);
  });

  it('the channel-theme answer applies unless a channel theme came first: the newest wins', () => {
    const fetched: DisplayAction = { type: 'fetchedTheme', theme: themeB };
    const channelTheme: DisplayAction = { type: 'channelTheme', channelId: 'side', theme: themeA, sendBackground: true, pageChannel: 'side', programTheme: null };
    const noTheme = initialDisplayState(null, true, null, 'side');
    expect(run(noTheme, fetched).theme).toEqual(themeB);
    expect(run(noTheme, fetched, channelTheme).theme).toEqual(themeA);
    expect(run(noTheme, channelTheme, fetched).theme).toEqual(themeA);
    const unpinned = run(noTheme, { ...channelTheme, theme: null, programTheme: themeA } as DisplayAction, fetched);
    expect(unpinned).toMatchObject({ pinned: false, theme: themeA });
  });

  it('a channel theme pins the page and decides the background', () => {
    const s = run(start(), { type: 'channelTheme', channelId: 'side', theme: themeB, sendBackground: false, pageChannel: 'side', programTheme: null });
    expect(s).toMatchObject({ pinned: true, backgroundSent: false, theme: themeB });
  });

  it.each([0, -1])('portion mode: parts replace the text, a new verse blanks it, count %i ends it', (end) => {
    const part = (partCount: number, text = ''): DisplayAction => ({ type: 'versePart', channelId: 'side', partCount, text, pageChannel: 'side' });
    let s = run(start(), { type: 'scripture', verses: [v(1)] }, part(2, 'first half'));
    expect(s).toMatchObject({ portionMode: true, portionText: 'first half' });
    s = run(s, { type: 'scripture', verses: [v(2)] });
    expect(s).toMatchObject({ portionMode: true, portionText: '' });
    s = run(s, part(2));
    expect(s.portionText).toBe('');
    s = run(s, part(end, 'ignored'));
    expect(s).toMatchObject({ portionMode: false, portionText: '' });
  });

  it('banners come and go independently of the verse', () => {
    const banner = { type: 'display_banner' as const, text: 'Fire drill', background: '#f00', scroll_speed: 60, scroll_count: 0 };
    let s = run(start(), { type: 'banner', banner }, { type: 'clear' });
    expect(s.banner).toEqual(banner);
    s = run(s, { type: 'bannerClear' });
    expect(s.banner).toBeNull();
  });
});
