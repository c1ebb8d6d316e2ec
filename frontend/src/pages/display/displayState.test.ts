import { describe, expect, it } from 'vitest';
import type { ScriptureVerse } from '@/lib/scripture';
import type { ThemePreset } from '@/lib/theme/types';
import { displayReducer, initialDisplayState, readDisplayParams, type DisplayAction, type DisplayState } from './displayState';

const v = (n: number, text = `text ${n}`): ScriptureVerse =>
  ({ reference: `John 1:${n}`, canonical: `JHN:1:${n}`, book: 'John', chapter: 1, verse: n, text }) as ScriptureVerse;
const themeA = { id: 'a', name: 'A' };
const themeB = { id: 'b', name: 'B' };
/** The Program theme this machine holds, which a channel that lets go of its theme falls back to. */
let stored: ThemePreset | null = null;
const reduce = displayReducer(() => stored);
const run = (s: DisplayState, ...actions: DisplayAction[]) => actions.reduce(reduce, s);
const start = (pinned = false, channel: string | null = 'side') => initialDisplayState(themeA, pinned, null, channel);

// The service's messages as they come out of the door (lib/service).
const scripture = (verses: ScriptureVerse[]): DisplayAction => ({ type: 'scripture', verses, transcript: '', timestamp: 0, detectionLatencyMs: 0, diag: null });
const advance = (verseIndex: number): DisplayAction => ({ type: 'display_verse_advance', verseIndex, verseReference: '' });
const translation = (code: string | undefined, updated: ScriptureVerse[]): DisplayAction => ({
  type: 'translation_change',
  message: code === undefined ? { type: 'translation_change', updated_verses: updated } : { type: 'translation_change', code, updated_verses: updated },
});
const channelTheme = (channelId: string, theme: ThemePreset | null, sendBackground: boolean | undefined): DisplayAction => ({ type: 'channel_theme', channelId, theme, sendBackground });
const part = (channelId: string, partCount: number, text = ''): DisplayAction => ({ type: 'channel_verse_part', channelId, partIndex: 0, partCount, text });
const clear: DisplayAction = { type: 'display_clear' };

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
    const s = run(start(), { type: 'verse_highlight', highlight: [{ start: 0, end: 1 }] }, scripture([v(1), v(2)]));
    expect(s).toMatchObject({ current: v(1), highlight: null, counter: 1, cleared: false });
    expect(s.verses).toHaveLength(2);
  });

  it.each([
    ['an empty list', 'side', scripture([])],
    ['an advance beyond the list', 'side', advance(2)],
    ['channel theme for another channel', 'side', channelTheme('x', themeB, false)],
    ['channel theme on a page without channel', null, channelTheme('x', themeB, false)],
    ['verse part on a page without channel', null, part('x', 2, 'p')],
    ['a message for the console', 'side', { type: 'transcript', text: 'and God said', timestamp: 1 }],
    ['a status', 'side', { type: 'status', status: 'host_connected', message: '' }],
  ] as [string, string | null, DisplayAction][])('%s changes nothing', (_n, channel, action) => {
    const before = run(start(false, channel), scripture([v(1), v(2)]));
    expect(reduce(before, action)).toBe(before);
  });

  it('advance within the list switches the verse with a new entrance', () => {
    const s = run(start(), scripture([v(1), v(2)]), advance(1));
    expect(s).toMatchObject({ current: v(2), counter: 2 });
  });

  it('clear empties everything; a translation change with verses brings a verse back without an entrance', () => {
    const cleared = run(start(), scripture([v(1)]), clear);
    expect(cleared).toMatchObject({ cleared: true, current: null, verses: [], counter: 0, highlight: null });
    const back = run(cleared, translation('esv', [v(1, 'ESV text')]));
    expect(back).toMatchObject({ cleared: false, current: v(1, 'ESV text'), translationLabel: 'ESV', counter: 0, entrance: false });
    const labelOnly = run(cleared, translation('niv', []));
    expect(labelOnly).toMatchObject({ cleared: true, translationLabel: 'NIV' });
    // A change that names no translation still brings its verses; the label stays.
    const noCode = run(cleared, translation(undefined, [v(1, 'ESV text')]));
    expect(noCode).toMatchObject({ cleared: false, current: v(1, 'ESV text'), translationLabel: 'KJV' });
  });

  // What shows after a translation change and then an advance, and whether it enters with the animation.
  const esv = translation('esv', [v(1, 'ESV 1'), v(2, 'ESV 2')]);
  it.each([
    ['translation change, then advance', [esv, advance(1)], v(2, 'ESV 2'), true],
    ['translation change on screen', [esv], v(1, 'ESV 1'), false],
    ['clear, translation change, advance', [clear, esv, advance(1)], v(2, 'ESV 2'), true],
    ['translation change, then new verses', [esv, scripture([v(7)])], v(7), true],
    ['translation change without verses, then advance', [translation('niv', []), advance(1)], v(2), true],
  ] as [string, DisplayAction[], ScriptureVerse, boolean][])('%s', (_n, actions, shown, entrance) => {
    const s = run(run(start(), scripture([v(1), v(2)])), ...actions);
    expect(s).toMatchObject({ current: shown, cleared: false, entrance });
  });

  it('pinned pages ignore theme and Program changes until their channel theme unpins them', () => {
    const pinned = run(start(true), { type: 'theme', theme: themeB }, { type: 'programTheme', theme: themeB });
    expect(pinned.theme).toEqual(themeA);
    stored = themeB;
    const unpinned = run(pinned, channelTheme('side', null, true));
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
    const ownTheme = channelTheme('side', themeA, true);
    const noTheme = initialDisplayState(null, true, null, 'side');
    expect(run(noTheme, fetched).theme).toEqual(themeB);
    expect(run(noTheme, fetched, ownTheme).theme).toEqual(themeA);
    expect(run(noTheme, ownTheme, fetched).theme).toEqual(themeA);
    stored = themeA;
    const unpinned = run(noTheme, channelTheme('side', null, true), fetched);
    expect(unpinned).toMatchObject({ pinned: false, theme: themeA });
  });

  it('a channel theme pins the page and decides the background', () => {
    const s = run(start(), channelTheme('side', themeB, false));
    expect(s).toMatchObject({ pinned: true, backgroundSent: false, theme: themeB });
  });

  it.each([0, -1])('portion mode: parts replace the text, a new verse blanks it, count %i ends it', (end) => {
    let s = run(start(), scripture([v(1)]), part('side', 2, 'first half'));
    expect(s).toMatchObject({ portionMode: true, portionText: 'first half' });
    s = run(s, scripture([v(2)]));
    expect(s).toMatchObject({ portionMode: true, portionText: '' });
    s = run(s, part('side', 2));
    expect(s.portionText).toBe('');
    s = run(s, part('side', end, 'ignored'));
    expect(s).toMatchObject({ portionMode: false, portionText: '' });
  });

  it('banners come and go independently of the verse', () => {
    const banner = { type: 'display_banner' as const, text: 'Fire drill', background: '#f00', scroll_speed: 60, scroll_count: 0 };
    let s = run(start(), { type: 'display_banner', banner }, clear);
    expect(s.banner).toEqual(banner);
    s = run(s, { type: 'display_banner_clear' });
    expect(s.banner).toBeNull();
  });
});
