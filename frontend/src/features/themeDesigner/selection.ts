import type { ThemeElementKey } from '@/lib/theme/types';

/** What the designer has selected: one element, one shape, or a set of "shape:" / "element:" keys. */
export interface Selection {
  elementKey: ThemeElementKey | null;
  shapeId: string | null;
  multi: string[];
}

export const EMPTY_SELECTION: Selection = { elementKey: null, shapeId: null, multi: [] };

const SHAPE = 'shape:';
const ELEMENT = 'element:';

function toggle(sel: Selection, entry: string): Selection {
  let multi = sel.multi;
  if (multi.length === 0) {
    multi = [];
    if (sel.shapeId) multi.push(SHAPE + sel.shapeId);
    if (sel.elementKey) multi.push(ELEMENT + sel.elementKey);
  }
  multi = multi.includes(entry) ? multi.filter((e) => e !== entry) : [...multi, entry];
  return { elementKey: null, shapeId: null, multi };
}

export function selectElement(sel: Selection, key: ThemeElementKey | null, additive = false): Selection {
  if (additive && key) return toggle(sel, ELEMENT + key);
  return { elementKey: key, shapeId: key ? null : sel.shapeId, multi: [] };
}

export function selectShape(sel: Selection, id: string | null, additive = false): Selection {
  if (additive && id) return toggle(sel, SHAPE + id);
  return { shapeId: id, elementKey: id ? null : sel.elementKey, multi: [] };
}

function replaceKind(sel: Selection, prefix: string, values: string[]): Selection {
  const kept = sel.multi.filter((e) => !e.startsWith(prefix));
  return { elementKey: null, shapeId: null, multi: [...kept, ...values.map((v) => prefix + v)] };
}

export const selectShapes = (sel: Selection, ids: string[]) => replaceKind(sel, SHAPE, ids);
export const selectElements = (sel: Selection, keys: ThemeElementKey[]) => replaceKind(sel, ELEMENT, keys);

export function multiParts(sel: Selection): { shapeIds: string[]; elementKeys: ThemeElementKey[] } {
  return {
    shapeIds: sel.multi.filter((e) => e.startsWith(SHAPE)).map((e) => e.slice(SHAPE.length)),
    elementKeys: sel.multi.filter((e) => e.startsWith(ELEMENT)).map((e) => e.slice(ELEMENT.length) as ThemeElementKey),
  };
}

/** The one shape or element the editors and the canvas treat as singly selected. */
export function effectiveSingle(sel: Selection): { shapeId: string | null; elementKey: ThemeElementKey | null } {
  if (sel.multi.length === 0) return { shapeId: sel.shapeId, elementKey: sel.elementKey };
  if (sel.multi.length === 1) {
    const [only] = sel.multi;
    if (only.startsWith(SHAPE)) return { shapeId: only.slice(SHAPE.length), elementKey: null };
    return { shapeId: null, elementKey: only.slice(ELEMENT.length) as ThemeElementKey };
  }
  return { shapeId: null, elementKey: null };
}

export const isEmptySelection = (sel: Selection) => !sel.elementKey && !sel.shapeId && sel.multi.length === 0;
