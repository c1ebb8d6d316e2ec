import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchChannelTheme, listChannels } from '../api';
import { withFontFaces } from '../theme/fonts';
import { stageStyle } from '../theme/geometry';
import { parseThemeImport } from '../theme/importExport';
import { LOWER_THIRD_BAND_ID } from '../theme/lowerThird';
import { getActivePreset, getPresetById, loadPresets } from '../theme/store';
import type { ThemePreset } from '../theme/types';
import { parseMessage } from './messages';
import { parseTheme } from './theme';

const font = { family: 'Brand', url: 'https://fonts.example/brand.woff2' };

describe('parseTheme', () => {
  it('reads what is not a theme as none', () => {
    for (const v of [null, undefined, 'dark', 3, [], true]) expect(parseTheme(v)).toBeNull();
  });

  // A value no reader can use is absent, so the default applies where it is drawn.
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['a family that is not text', { font_family: 5, custom_font: font }, { custom_font: font }],
    ['an uploaded font without a family and an address', { custom_font: { family: 'Brand' } }, { custom_font: null }],
    ['mistyped texts, numbers and flags', { background: 0, text_color: null, font_weight: '700', font_scale: 'big', lower_third: 'yes', receives_banner_alerts: 0 }, {}],
    ['a shadow that is neither text nor null', { text_shadow: { x: 1 } }, {}],
    ['a line limit that is no positive whole number', { verse_max_lines: 2.5 }, {}],
    ['a position without two numbers', { position: { x: 'left', y: 10 } }, {}],
    ['an order that is no list, and its entries that are not text', { layout_order: 'verse' }, {}],
    ['elements that are no object', { elements: [1] }, {}],
    ['element styles that are no object, and mistyped fields', { elements: { verse: { font_family: 5, scale: '2', visible: 'no', position: { x: 1 }, color: 'red' }, reference: 'big' } }, { elements: { verse: { color: 'red' } } }],
    ['shapes no reader draws, and mistyped optional fields', { shapes: [{ id: 's', kind: 'rect', x: 1, y: 2, width: 3, height: 4, fill: '#000', opacity: '1', name: 7 }, { id: '', kind: 'rect' }, 5] }, { shapes: [{ id: 's', kind: 'rect', x: 1, y: 2, width: 3, height: 4, fill: '#000' }] }],
  ])('%s reads as absent', (_n, fields, kept) => {
    expect(parseTheme({ id: 't', name: 'T', ...fields })).toEqual({ id: 't', name: 'T', ...kept });
  });

  it('keeps usable values as they are, and fields it does not know', () => {
    const theme = {
      id: 't', name: 'T', font_family: '"Brand", serif', custom_font: font, content_width: 300, font_scale: -2, animation: 'wobble',
      verse_fit: 'stretch', verse_max_lines: 3, text_shadow: null, position: { x: 150, y: -5 }, layout_order: ['verse', 'x', 4],
      elements: { verse: { rotation: 720, width: 400, align: 'justify' } }, made_by: { app: 'service' },
    };
    expect(parseTheme(theme)).toEqual({ ...theme, layout_order: ['verse', 'x'] });
  });

  // A theme of a later version: fields this one does not know, some named like the members every
  // object has, at every level. Reading it changes nothing.
  const later = `{
    "id": "later", "name": "Later", "valueOf": 2, "__proto__": { "font_px": 900 }, "hasOwnProperty": "x",
    "toLocaleString": 3, "isPrototypeOf": 4, "constructor": 5, "toString": null, "made_by": { "app": "service" },
    "custom_font": { "family": "Brand", "url": "/f.woff2", "format": "woff2", "__proto__": { "url": 1 } },
    "elements": {
      "verse": { "font_px": 80, "letter_spacing": "0.01em", "valueOf": 1, "__proto__": { "visible": false } },
      "subtitle": { "font_px": 20 }, "__proto__": { "verse": { "font_px": 1 } }, "toString": 7
    },
    "shapes": [{ "id": "s", "kind": "rect", "x": 1, "y": 2, "width": 3, "height": 4, "fill": "#000", "blend": "multiply", "__proto__": { "x": 99 } }]
  }`;

  it('keeps every field it does not know, at every level, under its own name', () => {
    const t = parseTheme(JSON.parse(later))!;
    expect(JSON.parse(JSON.stringify(t))).toEqual(JSON.parse(later));
    // Each record read keeps the prototype of every object: a field named "__proto__" is only a field.
    for (const record of [t, t.custom_font, t.elements, t.elements!.verse, t.shapes![0]]) {
      expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
    }
    expect(t.elements!.verse).toMatchObject({ font_px: 80, letter_spacing: '0.01em' });
    expect(t.elements!.verse!.visible).toBeUndefined();
    expect(t.shapes![0].x).toBe(1);
  });

  it('gives a theme no reader fails on: its uploaded font reaches every family that is text', () => {
    const t = parseTheme({ id: 't', custom_font: font, font_family: 5, elements: { verse: { font_family: 5 }, reference: { font_family: 'Brand' } } });
    expect(() => stageStyle(t)).not.toThrow();
    expect(withFontFaces(t)!.elements!.reference!.font_family).toMatch(/^"Brand /);
  });
});

describe('every theme that enters is read the same way', () => {
  // A theme of an older version, with a field no reader can use, and one of a later version named like
  // a member of every object.
  const raw = JSON.parse(
    `{ "id": "old", "name": "Old", "lower_third": true, "font_family": 5, "custom_font": ${JSON.stringify(font)}, "shapes": [{ "id": "x" }], "valueOf": 2, "__proto__": { "id": "other" } }`,
  );
  const store = (key: string, v: unknown) => localStorage.setItem(key, JSON.stringify(v));

  beforeEach(() => {
    localStorage.clear();
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: string) => {
        const path = new URL(input).pathname;
        if (path.startsWith('/api/scripture/channel-theme/')) return Response.json({ theme: raw });
        if (path.endsWith('/channels')) return Response.json({ channels: [{ id: 'side', theme_id: 'old', theme: raw }], max_channels: 4 });
        return Response.json({}, { status: 404 });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  type Door = [string, () => ThemePreset | null | undefined | Promise<ThemePreset | null | undefined>, ('keeps unknown fields' | 'reads its listed fields')?];
  const doors: Door[] = [
    ['a "theme" message', () => (parseMessage(JSON.stringify({ type: 'theme', theme: raw })) as { theme: ThemePreset }).theme],
    ['a "channel_theme" message', () => (parseMessage(JSON.stringify({ type: 'channel_theme', channel_id: 'side', theme: raw })) as { theme: ThemePreset }).theme],
    ['the channel-theme answer', () => fetchChannelTheme('S', 'side')],
    ['a channel of the roster', async () => (await listChannels('S', 'k'))?.channels[0].theme],
    ['the library', () => (store('veltrane-theme-presets', [raw]), loadPresets()[0])],
    ['a lookup in the library', () => (store('veltrane-theme-presets', [raw]), getPresetById('old'))],
    ['the Program theme', () => (store('veltrane-active-preset', raw), getActivePreset())],
    ['a theme file', () => parseThemeImport(JSON.stringify([raw]))[0], 'reads its listed fields'],
  ];

  it.each(doors)('%s: arranged as a lower third once, without the unusable family', async (_n, read, unknown = 'keeps unknown fields') => {
    const t = await read();
    expect(t).toMatchObject({ id: 'old', lower_third: false, translation_display: 'inline', custom_font: font });
    expect(typeof t!.font_family).not.toBe('number');
    expect(t!.shapes!.map((s) => s.id)).toEqual([LOWER_THIRD_BAND_ID]);
    expect(Object.getPrototypeOf(t)).toBe(Object.prototype);
    const own = (key: string) => (Object.prototype.hasOwnProperty.call(t, key) ? (t as unknown as Record<string, unknown>)[key] : undefined);
    expect([own('valueOf'), own('__proto__')]).toEqual(unknown === 'keeps unknown fields' ? [2, { id: 'other' }] : [undefined, undefined]);
  });
});
