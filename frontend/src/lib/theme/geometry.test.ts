import { describe, expect, it } from 'vitest';
import {
  contentWidthPx,
  elementFontPx,
  elementLayout,
  elementRect,
  layoutOrder,
  normalizeAngle,
  normalizeHighlight,
  readableTextOn,
  resizeRotatedRect,
  stageStyle,
  stripVerseNumbers,
  themeShapes,
  versePosition,
} from './geometry';
import type { ThemePreset } from './types';

const theme = (t: Partial<ThemePreset>): ThemePreset => ({ id: 't', name: 't', ...t });

describe('normalizeHighlight', () => {
  it.each([
    ['reversed bounds', [{ start: 5, end: 2 }], 10, [{ start: 2, end: 5 }]],
    ['touching ranges merge', [{ start: 0, end: 3 }, { start: 4, end: 6 }], 10, [{ start: 0, end: 6 }]],
    ['overlapping, unsorted', [{ start: 6, end: 8 }, { start: 1, end: 7 }], 10, [{ start: 1, end: 8 }]],
    ['gap keeps both', [{ start: 0, end: 1 }, { start: 3, end: 4 }], 10, [{ start: 0, end: 1 }, { start: 3, end: 4 }]],
    ['end clamped to text', [{ start: 8, end: 20 }], 10, [{ start: 8, end: 9 }]],
    ['start beyond text dropped', [{ start: 10, end: 12 }], 10, []],
    ['negative start clamped', [{ start: -3, end: 1 }], 10, [{ start: 0, end: 1 }]],
    ['empty text', [{ start: 0, end: 1 }], 0, []],
    ['no ranges', [], 10, []],
    ['non-finite bounds dropped', [{ start: NaN, end: 2 }, { start: 0, end: Infinity }, { start: 1, end: 2 }], 10, [{ start: 1, end: 2 }]],
    ['junk entries dropped', [null, { start: '1', end: 2 }, { start: 3, end: 3 }], 10, [{ start: 3, end: 3 }]],
  ])('%s', (_name, ranges, length, expected) => {
    expect(normalizeHighlight(ranges as never, length)).toEqual(expected);
  });
});

describe('sizes and widths', () => {
  it.each([
    [undefined, 1728],
    [0, 1728],
    [87, 1670],
    [50, 960],
    [120, 2304],
  ])('contentWidthPx with content_width %s is %s', (w, px) => {
    expect(contentWidthPx(theme({ content_width: w }))).toBe(px);
  });

  it('translation label ignores font_scale unless it has its own font_px', () => {
    const t = theme({ font_scale: 2 });
    expect(elementFontPx(t, 'translation')).toBe(10);
    expect(elementFontPx(t, 'reference')).toBe(144);
    expect(elementFontPx(t, 'verse')).toBe(192);
    expect(elementFontPx({ ...t, elements: { translation: { font_px: 20 } } }, 'translation')).toBe(40);
    expect(elementFontPx({ ...t, elements: { translation: { scale: 3 } } }, 'translation')).toBe(30);
  });

  it('bad scales count as 1 and the legacy lower-third flag shrinks the reference', () => {
    expect(elementFontPx(theme({ font_scale: -1, elements: { verse: { scale: NaN } } }), 'verse')).toBe(96);
    expect(elementFontPx(theme({ lower_third: true }), 'reference')).toBe(36);
  });
});

describe('readableTextOn', () => {
  it.each([
    ['#FFF', '#0A0A0B'],
    ['#1D4ED8', '#FAFAFA'],
    ['#000000', '#FAFAFA'],
    ['60A5FA', '#0A0A0B'],
    ['#FF', '#FAFAFA'], // padded to FF0000
    ['not a colour', '#0A0A0B'],
    ['', '#FAFAFA'], // padded to black
  ])('%s → %s', (c, out) => {
    expect(readableTextOn(c)).toBe(out);
  });
});

describe('resizeRotatedRect', () => {
  const box = { cx: 500, cy: 500, w: 200, h: 100 };
  it('right edge, no rotation: wider by the delta, centre moves half of it', () => {
    expect(resizeRotatedRect(box, { hx: 1, hy: 0 }, { dx: 100, dy: 0 }, 0)).toEqual({ cx: 550, cy: 500, w: 300, h: 100 });
  });
  it('left edge grows leftwards', () => {
    expect(resizeRotatedRect(box, { hx: -1, hy: 0 }, { dx: -100, dy: 0 }, 0)).toEqual({ cx: 450, cy: 500, w: 300, h: 100 });
  });
  it('rotated 90°: a downward drag of the right handle widens the box and moves the centre down', () => {
    const r = resizeRotatedRect(box, { hx: 1, hy: 0 }, { dx: 0, dy: 100 }, 90);
    expect(r.w).toBeCloseTo(300);
    expect(r.h).toBeCloseTo(100);
    expect(r.cx).toBeCloseTo(500);
    expect(r.cy).toBeCloseTo(550);
  });
  it('keeps the aspect ratio on a corner, following the larger change', () => {
    const r = resizeRotatedRect(box, { hx: 1, hy: 1 }, { dx: 100, dy: 10 }, 0, { aspect: true });
    expect(r).toEqual({ cx: 550, cy: 525, w: 300, h: 150 });
    const tie = resizeRotatedRect(box, { hx: 1, hy: 1 }, { dx: 20, dy: 20 }, 0, { aspect: true });
    expect(tie.h).toBe(120);
    expect(tie.w).toBe(240);
  });
  it('never goes below the minimum', () => {
    const r = resizeRotatedRect(box, { hx: 1, hy: 0 }, { dx: -500, dy: 0 }, 0, { min: 10 });
    expect(r.w).toBe(10);
    expect(r.cx).toBe(500 + (10 - 200) / 2);
  });
});

describe('layout', () => {
  it.each([
    [undefined, ['reference', 'translation', 'verse']],
    [[], ['reference', 'translation', 'verse']],
    [['verse', 'bogus', 'verse', 'reference'], ['verse', 'reference', 'translation']],
  ])('layoutOrder(%j)', (order, out) => {
    expect(layoutOrder(theme({ layout_order: order as string[] }))).toEqual(out);
  });

  it.each([
    [0, 0], [180, 180], [-180, 180], [190, -170], [540, 180], [-190, 170], [NaN, 0], [undefined, 0],
  ])('angle %s normalises to %s', (a, out) => {
    expect(normalizeAngle(a)).toBe(out);
  });

  it.each([
    [undefined, { x: 50, y: 50 }],
    [{ x: 30, y: 70 }, { x: 30, y: 70 }],
    [{ x: '30', y: null }, { x: 50, y: 50 }],
    [{ x: 10, y: NaN }, { x: 10, y: 50 }],
    ['top', { x: 50, y: 50 }],
  ])('versePosition(%j) is %j: a coordinate that is no number takes its default', (position, out) => {
    expect(versePosition(theme({ position: position as never }))).toEqual(out);
  });

  it('elementLayout clamps a detached position and sizes', () => {
    const l = elementLayout(theme({ elements: { verse: { position: { x: 120, y: -4 }, width: 200, height: 1, align: 'middle' } } }), 'verse');
    expect(l).toMatchObject({ position: { x: 100, y: 0 }, widthPx: 1920, heightPx: 54, align: 'center', visible: true });
  });

  it('elementRect stacks the block around the position with 24 px gaps', () => {
    // reference 72 × 1.05 = 76 (rounded), translation 10 × 1.2 = 12, verse 900: 1036 in all.
    const t = theme({});
    const ref = elementRect(t, 'reference')!;
    const verse = elementRect(t, 'verse')!;
    const top = 540 - 1036 / 2;
    expect(ref.y).toBeCloseTo(((top + 38) / 1080) * 100);
    expect(verse.y).toBeCloseTo(((top + 76 + 24 + 12 + 24 + 450) / 1080) * 100);
    expect(verse.width).toBeCloseTo(90);
    expect(elementRect(theme({ elements: { translation: { visible: false } } }), 'translation')).toBeNull();
    const detached = elementRect(theme({ elements: { reference: { position: { x: 10, y: 20 } } } }), 'reference')!;
    expect(detached).toMatchObject({ x: 10, y: 20, width: (600 / 1920) * 100 });
  });

  it('themeShapes drops invalid shapes and normalises the rest', () => {
    const shapes = themeShapes(theme({
      shapes: [
        { id: 'a', kind: 'rect', x: 150, y: 50, width: 10, height: 10, fill: '#000', opacity: 3, rotation: 270 },
        { id: '', kind: 'rect', x: 0, y: 0, width: 1, height: 1, fill: '#000' },
        { id: 'b', kind: 'star' as never, x: 0, y: 0, width: 1, height: 1, fill: '#000' },
        { id: 'c', kind: 'line', x: 0, y: 0, width: 1, height: NaN, fill: '#000' },
        { id: 'd', kind: 'ellipse', x: 1, y: 1, width: 1, height: 1, fill: '' },
      ],
    }));
    expect(shapes).toEqual([
      { id: 'a', kind: 'rect', x: 100, y: 50, width: 10, height: 10, fill: '#000', opacity: 1, radius: 0, rotation: -90, visible: true },
    ]);
  });
});

describe('text helpers', () => {
  it.each([
    ['16 For God so loved', 'For God so loved'],
    ['  3 In the beginning', 'In the beginning'],
    ['For [16] God {17} so', 'For God so'],
    ['[ 2 ]Then', 'Then'],
    ['1984 was', 'was'],
    ['12', '12'],
    ['', ''],
  ])('stripVerseNumbers(%j) = %j', (t, out) => {
    expect(stripVerseNumbers(t)).toBe(out);
  });

  it('stageStyle escapes a background image address so it cannot add CSS', () => {
    const style = stageStyle(theme({ background_image: 'x.png"); } body { display: none; } .a { b: url("y' }));
    expect(style.backgroundImage).toBe('url("x.png\\"); } body { display: none; } .a { b: url(\\"y")');
    const el = document.createElement('div');
    el.style.backgroundImage = style.backgroundImage as string;
    expect(el.style.backgroundImage).toContain('x.png');
    expect(stageStyle(theme({ background: 'transparent', background_image: 'x.png' }))).toEqual({});
  });
});
