import { describe, expect, it } from 'vitest';
import {
  EMPTY_SELECTION,
  effectiveSingle,
  selectElement,
  selectElements,
  selectShape,
  selectShapes,
  type Selection,
} from './selection';

describe('designer selection', () => {
  it('a single choice clears the other kind and the multi-selection', () => {
    const s = selectShape(selectElement(EMPTY_SELECTION, 'verse'), 's1');
    expect(s).toEqual({ elementKey: null, shapeId: 's1', multi: [] });
  });

  it('the first additive toggle seeds the multi-selection with the single selection', () => {
    let s = selectShape(EMPTY_SELECTION, 's1');
    s = selectElement(s, 'reference', true);
    expect(s).toEqual({ elementKey: null, shapeId: null, multi: ['shape:s1', 'element:reference'] });
    s = selectShape(s, 's1', true);
    expect(s.multi).toEqual(['element:reference']);
    expect(effectiveSingle(s)).toEqual({ shapeId: null, elementKey: 'reference' });
  });

  it('a marquee of one kind replaces only that kind', () => {
    const s: Selection = { elementKey: null, shapeId: null, multi: ['shape:a', 'element:verse'] };
    expect(selectShapes(s, ['b', 'c']).multi).toEqual(['element:verse', 'shape:b', 'shape:c']);
    expect(selectElements(s, ['reference']).multi).toEqual(['shape:a', 'element:reference']);
    expect(effectiveSingle(s)).toEqual({ shapeId: null, elementKey: null });
  });
});
