import { describe, expect, it } from 'vitest';
import type { ThemePreset } from '@/lib/theme/types';
import { currentFontLabel } from './controls';
import { elementSizeShown, lineHeightPatch } from './ElementEditor';
import { reorderLayers } from './layerOrder';
import { INSPECTOR_BOUNDS, LEFT_BOUNDS, resizeOutcome } from './panelLayout';
import { backgroundSwitch } from './backgroundChoice';
import { placementAnchor } from './ThemeInspector';

const theme = (extra: Partial<ThemePreset> = {}): ThemePreset => ({ id: 't', name: 't', ...extra });

describe('background mode switch', () => {
  it('Image without any image changes nothing; Image → Colour → Image restores the image', () => {
    expect(backgroundSwitch(theme(), 'image', null).patch).toEqual({});
    const withImage = theme({ background_image: '/a.png' });
    const toColour = backgroundSwitch(withImage, 'color', null);
    expect(toColour).toEqual({ patch: { background_image: '' }, remember: '/a.png' });
    expect(backgroundSwitch(theme({ background_image: '' }), 'image', toColour.remember).patch).toEqual({ background_image: '/a.png' });
  });

  it('Transparent → Colour stores an empty background', () => {
    expect(backgroundSwitch(theme({ background: 'transparent' }), 'color', null).patch).toEqual({ background: '' });
    expect(backgroundSwitch(theme({ background: '#123456' }), 'transparent', null).patch).toEqual({ background: 'transparent' });
  });
});

describe('placement grid', () => {
  it.each([
    [undefined, 'center'],
    [{ x: 50, y: 50 }, 'center'],
    [{ x: 26, y: 24 }, 'top-left'],
    [{ x: 50, y: 15 }, null],
  ] as const)('position %j shows %s pressed', (position, pressed) => {
    expect(placementAnchor(theme(position ? { position } : {}))).toBe(pressed);
  });
});

describe('element editor values', () => {
  it.each([
    ['verse', 1.4, undefined],
    ['verse', 9, 4],
    ['verse', 0.2, 0.5],
    ['reference', 0, undefined],
    ['reference', null, undefined],
    ['reference', 1.4, 1.4],
  ] as const)('line height of %s entered as %s stores %s', (key, entry, stored) => {
    expect(lineHeightPatch(key, entry)).toBe(stored);
  });

  it.each([
    [theme({ lower_third: true }), 'reference', 36],
    [theme(), 'reference', 72],
    [theme({ elements: { verse: { scale: 1.5 } } }), 'verse', 144],
    [theme({ elements: { translation: { font_px: 20, scale: 3 } } }), 'translation', 20],
  ] as const)('size field shows the right pixels (%#)', (t, key, px) => {
    expect(elementSizeShown(t, key)).toBe(px);
  });

  it.each([
    ['', 'System Default'],
    ['var(--font-display), Georgia, serif', 'Fraunces (editorial)'],
    ['"Fraunces Variable", serif', 'Fraunces (current)'],
    ['"My Face", serif', 'My Face (current)'],
    [',serif', 'Current font'],
  ])('font value %j is labelled %j', (value, label) => {
    expect(currentFontLabel(value)).toBe(label);
  });
});

describe('layers reordering', () => {
  const shape = (id: string) => ({ id, kind: 'rect' as const, x: 0, y: 0, width: 1, height: 1, fill: '#fff' });
  const t = theme({ shapes: [shape('a'), shape('b'), shape('c')] });

  it.each([
    ['element:verse', 'element:reference', { layout_order: ['verse', 'reference', 'translation'] }],
    ['shape:a', 'shape:c', { shapes: [shape('b'), shape('c'), shape('a')] }],
    ['shape:a', 'element:verse', null],
    ['element:verse', 'element:verse', null],
  ])('dropping %s on %s', (active, over, patch) => {
    expect(reorderLayers(t, active, over)).toEqual(patch);
  });
});

describe('panel separators', () => {
  it.each([
    [250, INSPECTOR_BOUNDS, { collapsed: true }],
    [272, INSPECTOR_BOUNDS, { collapsed: false, width: 320 }],
    [700, INSPECTOR_BOUNDS, { collapsed: false, width: 560 }],
    [151, LEFT_BOUNDS, { collapsed: true }],
    [250.6, LEFT_BOUNDS, { collapsed: false, width: 251 }],
  ])('a drag to %s px gives %j', (measure, bounds, outcome) => {
    expect(resizeOutcome(measure, bounds)).toEqual(outcome);
  });
});
