import { describe, expect, it } from 'vitest';
import type { ThemePreset, ThemeShape } from '@/lib/theme/types';
import { clampZoom, drawnShape, groupMoves, marqueeHits, snapPoint, ZOOM_STEP } from './geometry';

const shape = (id: string, x: number, y: number, extra: Partial<ThemeShape> = {}): ThemeShape => ({
  id, kind: 'rect', x, y, width: 10, height: 10, fill: '#fff', ...extra,
});

describe('snapping', () => {
  const sources = { shapes: [shape('a', 20, 20), shape('b', 70, 30)], elements: {} };

  it.each([
    // proposed point, dragged shape, snapped point, guides
    [{ x: 50.7, y: 50.5 }, 'b', { x: 50, y: 50 }, { x: 50, y: 50 }],
    [{ x: 50.9, y: 60 }, 'b', { x: 50.9, y: 60 }, { x: null, y: null }],
    [{ x: 25.5, y: 14.8 }, 'b', { x: 25, y: 15 }, { x: 25, y: 15 }], // edges of shape a
    [{ x: 20.3, y: 40 }, 'a', { x: 20.3, y: 40 }, { x: null, y: null }], // own edges ignored
  ])('%j dragging %s lands on %j', (p, id, point, guides) => {
    expect(snapPoint(p, sources, { shapeId: id })).toEqual({ point, guides });
  });

  it('takes element boxes as candidates', () => {
    const out = snapPoint({ x: 10, y: 70.4 }, { shapes: [], elements: { verse: { x: 40, y: 60, width: 20, height: 20 } } }, {});
    expect(out.point.y).toBe(70);
  });
});

describe('group move', () => {
  const draft: ThemePreset = {
    id: 't', name: 't',
    shapes: [shape('a', 10, 10), shape('b', 99, 50), shape('c', 30, 30, { locked: true })],
    elements: { reference: { position: { x: 40, y: 40 } } },
  };

  it('moves the other unlocked members by the same delta, clamped', () => {
    const multi = { shapeIds: ['a', 'b', 'c'], elementKeys: ['reference' as const] };
    const out = groupMoves(draft, { shapeId: 'a' }, { dx: 2, dy: -1 }, multi);
    expect(out.shapes).toEqual([{ id: 'b', x: 100, y: 49 }]);
    expect(out.elements).toEqual([{ key: 'reference', position: { x: 42, y: 39 } }]);
  });

  it('does nothing when the moved item is outside the multi-selection', () => {
    const out = groupMoves(draft, { shapeId: 'b' }, { dx: 2, dy: 2 }, { shapeIds: ['a', 'c'], elementKeys: [] });
    expect(out).toEqual({ shapes: [], elements: [] });
  });
});

describe('drawing, marquee and zoom', () => {
  it('draws a line from the top left corner to the centre', () => {
    expect(drawnShape('line', { x: 0, y: 0 }, { x: 50, y: 50 })).toEqual({
      kind: 'line', x: 25, y: 25, width: 57.4, height: 0.37, fill: '#ffffff', rotation: 29,
    });
  });

  it('a marquee touching only an edge hits the shape but never a locked one', () => {
    const draft: ThemePreset = {
      id: 't', name: 't', elements: { verse: { visible: false } },
      shapes: [shape('a', 10, 10), shape('l', 10, 10, { locked: true })],
    };
    const hits = marqueeHits(draft, { x0: 15, y0: 15, x1: 16, y1: 16 });
    expect(hits.shapeIds).toEqual(['a']);
  });

  it('reaches the zoom limits after ten steps in and five out', () => {
    let z = 1;
    for (let i = 0; i < 9; i++) z = clampZoom(z * ZOOM_STEP);
    expect(z).toBeCloseTo(3.518, 3);
    expect(clampZoom(z * ZOOM_STEP)).toBe(4);
    z = 1;
    for (let i = 0; i < 4; i++) z = clampZoom(z / ZOOM_STEP);
    expect(z).toBeCloseTo(0.572, 3);
    expect(clampZoom(z / ZOOM_STEP)).toBe(0.5);
  });
});
