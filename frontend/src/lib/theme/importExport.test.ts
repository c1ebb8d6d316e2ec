import { describe, expect, it, vi } from 'vitest';
import { buildThemeFile, defaultExportFileName, mergeImported, parseThemeImport } from './importExport';
import { elementFontPx } from './geometry';
import { applyLowerThirdTemplate, LOWER_THIRD_BAND_ID, migrateLowerThird } from './lowerThird';
import { BUILTIN_PRESETS, DEFAULT_PRESET } from './presets';
import type { ThemePreset } from './types';

const file = (presets: unknown, extra: object = {}) => JSON.stringify({ kind: 'veltrane-theme-presets', version: 1, presets, ...extra });

describe('parseThemeImport', () => {
  it.each([
    ['not JSON', '{oops', 'Not valid JSON'],
    ['a number', '42', 'Unrecognised theme file'],
    ['a foreign kind', JSON.stringify({ kind: 'other-app', presets: [{ id: 'a' }] }), 'Unrecognised theme file'],
    ['an empty list without kind', JSON.stringify({ presets: [] }), 'No valid presets found in file'],
    ['only non-objects', JSON.stringify([1, 'x', null]), 'No valid presets found in file'],
  ])('rejects %s', (_n, text, message) => {
    expect(() => parseThemeImport(text)).toThrow(message);
  });

  it('takes a bare theme object as one theme and a list as its items', () => {
    expect(parseThemeImport(JSON.stringify({ id: 'solo', name: 'Solo' })).map((t) => t.id)).toEqual(['solo']);
    expect(parseThemeImport(JSON.stringify([{ id: 'a' }, { id: 'b' }])).map((t) => t.id)).toEqual(['a', 'b']);
  });

  it('names and ids items by their place in the list, dropped items counted', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700);
    const [t] = parseThemeImport(JSON.stringify([7, { id: '  ' }]));
    expect(t.name).toBe('Imported 2');
    expect(t.id).toBe('preset-import-1700-1');
  });

  it.each([
    ['verse_max_lines 2.7', { verse_max_lines: 2.7 }, { verse_max_lines: 2 }],
    ['verse_max_lines 0 dropped', { verse_max_lines: 0 }, { verse_max_lines: undefined }],
    ['unknown animation', { animation: 'spin' }, { animation: 'fade' }],
    ['legacy slide kept', { animation: 'slide' }, { animation: 'slide' }],
    ['bad verse_fit means legacy', { verse_fit: 'grow' }, { verse_fit: undefined }],
    ['fixed fit kept', { verse_fit: 'fixed' }, { verse_fit: 'fixed' }],
    ['string scale ignored', { font_scale: '2' }, { font_scale: 1 }],
    ['shadow must be text', { text_shadow: 5 }, { text_shadow: null }],
    ['half custom font dropped', { custom_font: { family: 'X' } }, { custom_font: null }],
    ['builtin flag never imported', { builtin: true }, { builtin: false }],
    ['translation display checked', { translation_display: 'side' }, { translation_display: undefined }],
    ['banner opt-out kept', { receives_banner_alerts: false }, { receives_banner_alerts: false }],
  ])('%s', (_n, item, expected) => {
    const [t] = parseThemeImport(file([{ id: 'x', name: 'x', ...item }]));
    for (const [k, v] of Object.entries(expected)) expect(t[k as keyof ThemePreset]).toEqual(v);
  });

  it('keeps only the element fields it knows, with valid values', () => {
    const [t] = parseThemeImport(file([{
      id: 'x',
      elements: {
        reference: { align: 'middle', visible: 'yes', color: '#fff', position: { x: 1, y: 'a' } },
        verse: { align: 'right', position: { x: 10, y: 20 }, font_px: 80, text_shadow: null, hack: 1 },
        translation: { align: 'nowhere' },
        extra: { color: '#000' },
      },
    }]));
    expect(t.elements).toEqual({
      reference: { color: '#fff' },
      verse: { align: 'right', position: { x: 10, y: 20 }, font_px: 80, text_shadow: null },
    });
  });

  it('exports and imports a theme back unchanged, id included', () => {
    const original: ThemePreset = {
      ...DEFAULT_PRESET,
      id: 'preset-1-0',
      name: 'Evening',
      builtin: false,
      background: 'linear-gradient(#000, #123)',
      background_image: 'http://127.0.0.1:8000/assets/bg.png',
      text_color: '#eeeeee',
      accent_color: '#ff0000',
      highlight_color: '#facc15',
      text_shadow: '0 1px 2px rgba(0,0,0,0.5)',
      animation: 'zoom',
      custom_font: { family: 'Brand', url: 'http://127.0.0.1:8000/assets/brand.woff2' },
      verse_fit: 'fixed',
      hide_verse_numbers: true,
      verse_max_lines: 3,
      translation_display: 'inline',
      receives_banner_alerts: false,
      position: { x: 40, y: 60 },
      content_width: 70,
      layout_order: ['verse', 'reference', 'translation'],
      elements: {
        reference: { font_px: 50, align: 'left', line_height: 1.3, locked: true, rotation: 10 },
        verse: { width: 60, height: 40, color: '#ddd', visible: true, scale: 1.1, font_family: 'Brand' },
        translation: { visible: false, text_shadow: null, position: { x: 5, y: 5 } },
      },
      shapes: [
        { id: 'shape-1', kind: 'ellipse', name: 'Glow', x: 50, y: 50, width: 30, height: 30, fill: '#fff', opacity: 0.2, radius: 4, rotation: 15, visible: false, locked: true },
      ],
    };
    const text = JSON.stringify(buildThemeFile([original]), null, 2);
    expect(text).not.toContain('"builtin"');
    const [back] = parseThemeImport(text);
    expect(back).toEqual({ ...original, builtin: false });
  });

  it('converts a legacy lower-third theme on import', () => {
    const [t] = parseThemeImport(file([{ id: 'old', lower_third: true }]));
    expect(t.lower_third).toBe(false);
    expect(t.shapes?.map((s) => s.id)).toEqual([LOWER_THIRD_BAND_ID]);
  });
});

describe('theme file', () => {
  it('carries kind, version, UTC time and presets without builtin', () => {
    const f = buildThemeFile([BUILTIN_PRESETS[1]], new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(f).toMatchObject({ kind: 'veltrane-theme-presets', version: 1, exported_at: '2026-01-02T03:04:05.006Z' });
    expect(f.presets[0]).not.toHaveProperty('builtin');
    expect(f.presets[0].font_scale).toBe(1.35);
    expect(defaultExportFileName(new Date(Date.UTC(2026, 10, 9)))).toBe('veltrane-themes-2026-11-09.json');
  });
});

describe('lower-third arrangement', () => {
  it('arranges a plain theme, turning a reference scale into pixels', () => {
    const t = applyLowerThirdTemplate({ id: 'a', name: 'a', lower_third: true, elements: { reference: { scale: 2 } } });
    expect(t).toMatchObject({
      lower_third: false,
      position: { x: 50, y: 79 },
      content_width: 87,
      translation_display: 'inline',
      elements: { reference: { font_px: 72, align: 'left' }, verse: { height: 30, width: 87 } },
    });
    expect(t.elements?.reference).not.toHaveProperty('scale');
    expect(t.shapes?.[0]).toMatchObject({ id: LOWER_THIRD_BAND_ID, y: 79, height: 26, opacity: 0.7 });
  });

  it.each([
    ['a scale past a number\'s range', 1e308, Number.MAX_VALUE],
    ['a scale of 0', 0, 36],
    ['a negative scale', -2, 36],
    ['a scale that is no number', 'big', 36],
  ])('with %s, gives the reference the size it was drawn at before the conversion', (_n, scale, px) => {
    const legacy = { id: 'a', name: 'a', lower_third: true, elements: { reference: { scale } } } as unknown as ThemePreset;
    const t = applyLowerThirdTemplate(legacy);
    expect(t.elements?.reference?.font_px).toBe(px);
    expect(elementFontPx(t, 'reference')).toBe(elementFontPx(legacy, 'reference'));
    // Stored as it is drawn: a number, not null.
    expect(JSON.parse(JSON.stringify(t)).elements.reference.font_px).toBe(px);
  });

  it('keeps what the theme already set and never adds a second band', () => {
    const band = { id: LOWER_THIRD_BAND_ID, kind: 'rect' as const, x: 1, y: 2, width: 3, height: 4, fill: '#f00' };
    const t = migrateLowerThird({
      id: 'a', name: 'a', lower_third: true, position: { x: 10, y: 10 }, content_width: 50,
      translation_display: 'stacked', shapes: [band], elements: { reference: { font_px: 20, align: 'right' } },
    });
    expect(t.shapes).toEqual([band]);
    expect(t).toMatchObject({ position: { x: 10, y: 10 }, content_width: 50, translation_display: 'stacked' });
    expect(t.elements?.reference).toEqual({ font_px: 20, align: 'right' });
  });

  it('leaves themes without the flag, and null, untouched', () => {
    const t = { id: 'a', name: 'a' };
    expect(migrateLowerThird(t)).toBe(t);
    expect(migrateLowerThird(null)).toBeNull();
  });
});

describe('import ids', () => {
  const t = (id: string, name = id): ThemePreset => ({ id, name });
  it.each([
    ['a saved id', [t('a')], [t('a', 'A2'), t('b')], ['a', 'preset-import-77-0', 'b']],
    ['a built-in id', [], [t('x'), t('builtin-large')], ['x', 'preset-import-77-1']],
    ['the plain default id', [], [t('default', 'Edited default')], ['preset-import-77-0']],
    ['twins in one file', [], [t('x', 'first'), t('x', 'second'), t('x', 'third')], ['x', 'preset-import-77-1', 'preset-import-77-2']],
    ['a taken import id moves on in time', [t('a'), t('preset-import-77-0')], [t('a')], ['a', 'preset-import-77-0', 'preset-import-78-0']],
  ])('%s gets a fresh import id and nothing saved changes', (_name, saved, imported, ids) => {
    const out = mergeImported(saved, imported, 77);
    expect(out.map((p) => p.id)).toEqual(ids);
    out.slice(0, saved.length).forEach((p, i) => expect(p).toBe(saved[i]));
    expect(out.slice(saved.length).map((p) => p.name)).toEqual(imported.map((p) => p.name));
  });

  it('exported themes come back into a fresh profile unchanged, ids included', () => {
    const mine: ThemePreset[] = [
      { ...DEFAULT_PRESET, id: 'preset-1-0', name: 'Sunday', background: '#102030', builtin: false },
      { ...BUILTIN_PRESETS[3], id: 'preset-2-1', name: 'Band copy', builtin: false },
    ];
    const back = mergeImported([], parseThemeImport(JSON.stringify(buildThemeFile(mine))), 77);
    expect(back).toEqual(mine);
  });
});
