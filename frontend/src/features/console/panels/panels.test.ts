import { describe, expect, it } from 'vitest';
import { byData } from './BibleReader';
import { translationSwitcher } from './TranslationPicker';
import { parseBannerLoops, parseBannerSpeed } from './AlertBannerDialog';
import { compareVersions, parseFeed, safeLink, selectAnnouncement, type Announcement } from './announcements';
import { INITIAL_INSTALL_STATUS, installView, parseInstallStatus } from './asrInstall';
import { clampPosition } from './DiagnosticsOverlay';
import { engineBadgeText, formatElapsed, levelPercent } from './indicators';
import { channelPortion } from './OutputsMultiview';
import { splitVersePortions } from './portions';

describe('announcements', () => {
  it.each([
    ['v2.3', '2.3.0', 0],
    ['2.3.1-beta', '2.3.1', 0],
    ['2.beta', '2.0', 0],
    ['2.10', '2.9', 1],
    ['1.9.9', '2', -1],
  ])('%s vs %s', (a, b, expected) => expect(compareVersions(a, b)).toBe(expected));

  const now = Date.parse('2026-06-01T12:00:00Z');
  const e = (id: string, extra: Partial<Announcement> = {}): Announcement => ({ id, title: id, body: 'b', ...extra });
  it.each([
    ['later entry wins a tie of no start', [e('a'), e('b')], [], 'b'],
    ['unparsable start counts as none', [e('a', { startsAt: 'soon' }), e('b', { startsAt: '2026-05-01' })], [], 'b'],
    ['latest start wins', [e('a', { startsAt: '2026-05-02' }), e('b', { startsAt: '2026-05-01' })], [], 'a'],
    ['future start and past end skipped', [e('a', { startsAt: '2026-07-01' }), e('b', { endsAt: '2026-05-01' })], [], null],
    ['dismissed skipped', [e('a'), e('b')], ['b'], 'a'],
    ['minVersion with a leading v met', [e('a', { minVersion: 'v2.3' })], [], 'a'],
    ['outside the versions', [e('a', { minVersion: '2.4' }), e('b', { maxVersion: '2.2' })], [], null],
  ] as const)('%s', (_, entries, dismissed, expected) => {
    expect(selectAnnouncement(entries, dismissed, now, '2.3.0')?.id ?? null).toBe(expected);
  });

  it('drops malformed entries and answers that are not lists', () => {
    expect(parseFeed([{ id: 'a', title: 't', body: 'b' }, { id: 1, title: 't', body: 'b' }, null, { id: 'c', title: 't' }]).map((x) => x.id)).toEqual(['a']);
    expect(parseFeed({ id: 'a' })).toEqual([]);
  });

  it('lets only web links out of the feed', () => {
    expect(safeLink('https://example.org/x')).toBe('https://example.org/x');
    expect(safeLink('javascript:alert(1)')).toBeNull();
    expect(safeLink('not a url')).toBeNull();
  });
});

describe('verse portions', () => {
  const JOHN = 'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.';
  const box = { fontPx: 0, lineHeight: 0, boxW: 0, boxH: 0 };
  it('cuts by words at sentence ends', () => {
    expect(splitVersePortions(JOHN, { ...box, wordsPerPortion: 8 })).toEqual([
      'For God so loved the world,',
      'that he gave his only begotten Son,',
      'that whosoever believeth in him should not perish,',
      'but have everlasting life.',
    ]);
  });
  it('cuts by characters within the budget (24 at least, here 40)', () => {
    // floor(W / (0.52 × 10)) × floor(H / (10 × 1)) = 8 × 5 = 40
    expect(splitVersePortions(JOHN, { fontPx: 10, lineHeight: 1, boxW: 8 * 5.2 + 1, boxH: 50 })).toEqual([
      'For God so loved the world,',
      'that he gave his only begotten Son,',
      'that whosoever believeth in him should',
      'not perish, but have everlasting life.',
    ]);
  });
  it('a word longer than the budget is a portion of its own; blank text has none; manual 0 splits by characters', () => {
    const long = 'x'.repeat(60);
    expect(splitVersePortions(long, box)).toEqual([long]);
    expect(splitVersePortions('  \n ', box)).toEqual([]);
    expect(splitVersePortions(JOHN, { ...box, wordsPerPortion: 0 })).toEqual(splitVersePortions(JOHN, box));
  });
  it('holds the service index inside the local count', () => {
    expect(channelPortion(['a', 'b', 'c'], 7)).toEqual({ index: 2, count: 3, text: 'c' });
    expect(channelPortion(['a', 'b'], undefined)).toEqual({ index: 0, count: 2, text: 'a' });
  });
});

describe('engine install view', () => {
  const st = (patch: Partial<typeof INITIAL_INSTALL_STATUS>) => ({ ...INITIAL_INSTALL_STATUS, ...patch });
  it.each([
    ['before any file', st({ state: 'downloading' }), 'Connecting…'],
    ['last file', st({ state: 'downloading', files_done: 4, files_total: 4 }), 'File 4 of 4'],
    ['with a file name', st({ state: 'downloading', files_done: 0, files_total: 3, current_file: 'a.bin' }), 'File 1 of 3 · a.bin'],
    ['name only', st({ state: 'downloading', current_file: 'a.bin' }), 'a.bin'],
  ])('%s', (_, status, line) => expect(installView(status, 'faster').fileLine).toBe(line));

  it('counts complete as present even before the engine is listed', () => {
    const v = installView(st({ state: 'complete' }), 'mlx');
    expect([v.present, v.installable, v.name]).toEqual([true, false, 'MLX Whisper']);
    expect(installView(st({ installed_backends: ['faster'] }), 'faster').installable).toBe(false);
  });

  it.each([
    ['another engine finished', st({ state: 'complete', backend_id: 'mlx', installed_backends: ['mlx'] }), 'faster', false, true],
    ['this engine finished', st({ state: 'complete', backend_id: 'faster' }), 'faster', true, false],
    ['idle and not installed', st({}), 'faster', false, true],
    ['idle and installed', st({ installed_backends: ['faster'] }), 'faster', true, false],
  ])('%s: present %s, installable %s (never stuck with neither)', (_n, status, id, present, installable) => {
    const v = installView(status, id);
    expect([v.present, v.installable]).toEqual([present, installable]);
  });
});

describe('install status where it enters', () => {
  it.each([
    ['a status that is not an object', [1], null],
    ['a status without a text state', { progress_pct: 5 }, null],
    ['lists and numbers of the wrong type take the values from before the first answer', { state: 'downloading', installed_backends: 'faster', log_lines: ['a', 7, 'b'], progress_pct: '50', files_total: 3 }, { ...INITIAL_INSTALL_STATUS, state: 'downloading', log_lines: ['a', 'b'], files_total: 3 }],
  ])('%s', (_n, body, expected) => expect(parseInstallStatus(body)).toEqual(expected));

  it('a malformed status still draws the dialog', () => {
    const status = parseInstallStatus({ state: 'downloading', installed_backends: { faster: true }, current_file: 9 })!;
    expect(installView(status, 'faster')).toMatchObject({ downloading: true, installable: false, fileLine: 'Connecting…' });
  });
});

describe('small rules', () => {
  it.each([
    ['1000', 400],
    ['', 0],
    ['abc', 0],
    ['-5', 0],
    ['60', 60],
  ])('speed %j → %i', (raw, n) => expect(parseBannerSpeed(raw)).toBe(n));
  it('loops are at least 0 without an upper bound', () => {
    expect(parseBannerLoops('-2')).toBe(0);
    expect(parseBannerLoops('9999')).toBe(9999);
  });
  it('elapsed time, level and engine texts', () => {
    expect([formatElapsed(0), formatElapsed(-5), formatElapsed(75 * 60000 + 3000)]).toEqual(['00:00', '00:00', '75:03']);
    expect([levelPercent(0.2), levelPercent(0.05)]).toEqual([100, 40]);
    expect(engineBadgeText('faster', null, false, false).text).toBe('FASTER — needs setup');
    expect(engineBadgeText(null, null, false, false).name).toBe('No engine');
    expect(engineBadgeText('x', 'Deepgram', true, true).text).toBe('Listening with Deepgram');
  });
  it('holds the overlay inside the window', () => {
    expect(clampPosition(-50, 5000, 280, 380, 1440, 900)).toEqual({ x: 8, y: 512 });
    expect(clampPosition(100, 100, 2000, 2000, 800, 600)).toEqual({ x: 8, y: 8 });
  });
});

describe('reader rows by their keys', () => {
  it.each([['GEN:1:1'], ['O"B:1:1'], ['A\\B:2'], ['1 JN:1:1'], ['X]Y:1']])('finds the row of book code key %s', (key) => {
    const row = document.createElement('li');
    row.dataset.verseKey = key;
    document.body.replaceChildren(row);
    expect(document.querySelector(byData('verse-key', key))).toBe(row);
  });
});

describe('switching the translation', () => {
  /** Picks codes in turn; the service answers each after the given ms, refusing those marked. */
  async function pick(choices: Array<[code: string, answerMs: number, refused: boolean]>) {
    let active = 'kjv';
    const refusals: string[] = [];
    const switcher = translationSwitcher({
      active: () => active,
      apply: (code) => void ((active = code), switcher.follow(code)),
      post: (code) => {
        const [, ms, refused] = choices.find(([c]) => c === code)!;
        return new Promise((ok, fail) => setTimeout(() => (refused ? fail(new Error('No such translation')) : ok()), ms));
      },
      refused: (code) => void refusals.push(code),
    });
    await Promise.all(choices.map(([code]) => switcher.choose(code, true)));
    return { active, refusals };
  }

  it.each([
    ['a refused choice goes back to the one before', [['esv', 5, true]], 'kjv'],
    ['an earlier refusal does not undo a later choice', [['esv', 20, true], ['niv', 5, false]], 'niv'],
    ['a refusal goes back to the last one the service took, not to an earlier refused one', [['esv', 5, true], ['niv', 20, true]], 'kjv'],
    ['after a refusal answered first, the later choice stays', [['esv', 5, true], ['niv', 20, false]], 'niv'],
  ] as const)('%s', async (_n, choices, shown) => {
    const { active, refusals } = await pick(choices.map((c) => [...c]) as Array<[string, number, boolean]>);
    expect(active).toBe(shown);
    expect(refusals).toEqual(choices.filter(([, , refused]) => refused).map(([code]) => code));
  });
});
