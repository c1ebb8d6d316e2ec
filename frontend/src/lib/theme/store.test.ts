import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ThemePreset } from './types';

type Store = typeof import('./store');
const KEYS = {
  presets: 'veltrane-theme-presets',
  active: 'veltrane-active-preset',
  activeId: 'veltrane-active-theme-id',
};
const put = (k: string, v: unknown) => localStorage.setItem(k, JSON.stringify(v));
const read = (k: string) => JSON.parse(localStorage.getItem(k) ?? 'null');

/** A fresh copy of the store module, as a newly loaded page has it. */
async function loadPage(): Promise<Store> {
  vi.resetModules();
  return import('./store');
}

const theme = (id: string, extra: Partial<ThemePreset> = {}): ThemePreset => ({ id, name: id, ...extra });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('saved themes', () => {
  it('save replaces by id and appends; delete removes; all lists built-ins first', async () => {
    const s = await loadPage();
    s.savePreset(theme('a'));
    s.savePreset(theme('b'));
    s.savePreset(theme('a', { name: 'A2' }));
    expect(s.loadPresets().map((t) => t.name)).toEqual(['b', 'A2']);
    s.deletePreset('b');
    expect(s.allPresets().map((t) => t.id)).toEqual([
      'builtin-editorial', 'builtin-large', 'builtin-high-contrast', 'builtin-lower-third', 'a',
    ]);
  });

  it('unreadable storage reads as nothing', async () => {
    localStorage.setItem(KEYS.presets, '{not json');
    localStorage.setItem(KEYS.active, '');
    const s = await loadPage();
    expect(s.loadPresets()).toEqual([]);
    expect(s.getActivePreset()).toBeNull();
  });

  it('a theme loaded and saved again is stored as it was, with the fields of a later version at every level', async () => {
    const later = {
      id: 'later', name: 'Later', made_by: 'service', custom_font: { family: 'Brand', url: '/f.woff2', format: 'woff2' },
      elements: { verse: { font_px: 80, letter_spacing: '0.01em' }, subtitle: { font_px: 20 } },
      shapes: [{ id: 's', kind: 'rect', x: 1, y: 2, width: 3, height: 4, fill: '#000', blend: 'multiply' }],
    };
    put(KEYS.presets, [later]);
    const s = await loadPage();
    s.savePreset(s.loadPresets()[0]);
    expect(read(KEYS.presets)).toEqual([later]);
  });

  it('items of the stored list that are not themes are skipped, once reported', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    put(KEYS.presets, [null, 3, ['a'], 'b', theme('a'), true, theme('b')]);
    const s = await loadPage();
    expect(s.loadPresets().map((t) => t.id)).toEqual(['a', 'b']);
    expect(s.getPresetById('b')?.name).toBe('b');
    expect(s.getPresetById('c')).toBeNull();
    expect(warn).toHaveBeenCalledOnce();
    expect(String(warn.mock.calls[0][0])).toContain('skipped 5 item(s) that are not themes');
  });

  it.each([
    ['a save', (s: Store) => s.savePreset(theme('c'))],
    ['a delete', (s: Store) => s.deletePreset('a')],
  ])('%s stores the list without the items that are not themes', async (_n, change) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    put(KEYS.presets, [null, 3, theme('a'), 'b', theme('b')]);
    const s = await loadPage();
    change(s);
    const stored = read(KEYS.presets) as ThemePreset[];
    expect(stored.every((t) => t && typeof t === 'object' && !Array.isArray(t) && typeof t.id === 'string')).toBe(true);
    expect(stored.map((t) => t.id)).toEqual(s.loadPresets().map((t) => t.id));
  });

  it('getPresetById: default, built-in, saved (migrated), deleted', async () => {
    const s = await loadPage();
    expect(s.getPresetById('default')?.name).toBe('Default');
    expect(s.allPresets().some((t) => t.id === 'default')).toBe(false);
    expect(s.getPresetById('builtin-large')?.font_scale).toBe(1.35);
    put(KEYS.presets, [theme('old', { lower_third: true })]);
    expect(s.getPresetById('old')).toMatchObject({ lower_third: false, translation_display: 'inline' });
    s.deletePreset('old');
    expect(s.getPresetById('old')).toBeNull();
    expect(s.getPresetById('')).toBeNull();
  });
});

describe('Program theme', () => {
  it('recovers a Program theme missing from the library, once per page', async () => {
    put(KEYS.active, theme('gone', { name: 'Untitled theme' }));
    const s = await loadPage();
    expect(s.getActiveThemeId()).toBe('gone');
    expect(s.loadPresets()).toEqual([{ id: 'gone', name: 'Recovered theme', builtin: false }]);
    // A second read in the same page does not run the recovery again.
    localStorage.removeItem(KEYS.activeId);
    s.deletePreset('gone');
    expect(s.getActivePreset()?.id).toBe('gone');
    expect(s.loadPresets()).toEqual([]);
  });

  it('recovery only records the id when the library has the theme', async () => {
    put(KEYS.presets, [theme('kept')]);
    put(KEYS.active, theme('kept'));
    const s = await loadPage();
    expect(s.getActiveThemeId()).toBe('kept');
    expect(s.loadPresets()).toHaveLength(1);
  });

  it('setActivePreset stores both keys and calls local listeners in order, past a failing one', async () => {
    const s = await loadPage();
    const calls: string[] = [];
    const off1 = s.subscribeToActivePreset((p) => calls.push(`1:${p?.id ?? null}`));
    const off2 = s.subscribeToActivePreset(() => {
      throw new Error('boom');
    });
    const off = s.subscribeToActivePreset((p) => calls.push(`3:${p?.id ?? null}`));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    s.setActivePreset(theme('x'));
    expect(read(KEYS.activeId)).toBe('x');
    expect(read(KEYS.active)).toEqual(theme('x'));
    off();
    s.setActivePreset(null);
    expect(localStorage.getItem(KEYS.activeId)).toBe('null');
    expect(localStorage.getItem(KEYS.active)).toBe('null');
    expect(calls).toEqual(['1:x', '3:x', '1:null']);
    off1();
    off2();
  });

  it('a change reaches every subscriber of another page exactly once', async () => {
    const pageB = await loadPage();
    const heard: (string | null)[] = [];
    pageB.subscribeToActivePreset((p) => heard.push(p?.id ?? null));
    pageB.subscribeToActivePreset((p) => heard.push(`second:${p?.id ?? null}`));
    const pageA = await loadPage();
    pageA.setActivePreset(theme('from-a'));
    await vi.waitFor(() => expect(heard).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 50));
    expect(heard).toEqual(['from-a', 'second:from-a']);
  });
});

describe('a stored edit of the default', () => {
  const edited = theme('default', { name: 'Sunday', background: '#123456' });

  it('moves to an id of its own with every reference when the console moves it, once', async () => {
    put(KEYS.presets, [theme('a'), edited]);
    put(KEYS.active, edited);
    put(KEYS.activeId, 'default');
    const s = await loadPage();
    expect(await s.moveStoredDefault()).toBe(true);
    const moved = s.loadPresets()[1];
    expect(moved).toEqual({ ...edited, id: expect.stringMatching(/^preset-\d+-\d+$/) });
    expect(s.loadPresets()[0]).toEqual(theme('a'));
    expect(s.getActiveThemeId()).toBe(moved.id);
    expect(s.getActivePreset()).toEqual(moved);
    expect(s.defaultThemeMovedTo()).toBe(moved.id);
    // A second console (or a second start) finds nothing left to move.
    const other = await loadPage();
    expect(await other.moveStoredDefault()).toBe(false);
    expect(other.loadPresets()[1].id).toBe(moved.id);
    expect(other.defaultThemeMovedTo()).toBe(moved.id);
  });

  it.each([
    ['the list', (s: Store) => s.loadPresets()],
    ['the Program theme id', (s: Store) => s.getActiveThemeId()],
    ['a lookup', (s: Store) => s.getPresetById('default')],
  ])('other pages only read: reading %s moves nothing', async (_what, read) => {
    put(KEYS.presets, [theme('a'), edited]);
    put(KEYS.activeId, 'default');
    const before = localStorage.getItem(KEYS.presets);
    read(await loadPage());
    expect(localStorage.getItem(KEYS.presets)).toBe(before);
    expect((await loadPage()).defaultThemeMovedTo()).toBeNull();
  });

  it('moves under the Web Lock, reading the list only once it holds the lock', async () => {
    put(KEYS.presets, [edited]);
    let grant: () => void = () => {};
    const request = vi.fn((name: string, run: () => unknown) => new Promise((ok) => (grant = () => ok(run()))));
    vi.stubGlobal('navigator', { ...navigator, locks: { request } });
    try {
      const s = await loadPage();
      const moving = s.moveStoredDefault();
      expect(request).toHaveBeenCalledWith(s.DEFAULT_MOVE_LOCK, expect.any(Function));
      // Another page moved it while this one waited for the lock.
      put(KEYS.presets, [theme('preset-1-0', { name: 'Sunday' })]);
      grant();
      expect(await moving).toBe(false);
      expect(read(KEYS.presets)).toEqual([theme('preset-1-0', { name: 'Sunday' })]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('asks for no lock when nothing is stored under the default id', async () => {
    put(KEYS.presets, [theme('a')]);
    const request = vi.fn();
    vi.stubGlobal('navigator', { ...navigator, locks: { request } });
    try {
      expect(await (await loadPage()).moveStoredDefault()).toBe(false);
      expect(request).not.toHaveBeenCalled();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('leaves a Program theme that is another theme alone', async () => {
    put(KEYS.presets, [edited, theme('b')]);
    put(KEYS.active, theme('b'));
    put(KEYS.activeId, 'b');
    const s = await loadPage();
    await s.moveStoredDefault();
    expect(s.getActiveThemeId()).toBe('b');
    expect(s.getActivePreset()).toEqual(theme('b'));
    expect(s.loadPresets().map((p) => p.id)).not.toContain('default');
  });

  it.each([
    ['the moved id', (id: string) => id, 'Sunday'],
    ['"default"', () => 'default', 'Default'],
    ['a built-in id', () => 'builtin-large', 'Large Type'],
    ['an unknown id', () => 'gone', null],
  ])('the lookup of %s finds %s', async (_what, idOf, name) => {
    put(KEYS.presets, [edited]);
    const s = await loadPage();
    await s.moveStoredDefault();
    const moved = s.loadPresets()[0].id;
    expect(s.getPresetById(idOf(moved))?.name ?? null).toBe(name);
  });
});
