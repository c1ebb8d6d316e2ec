import { useMemo, useState } from 'react';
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

/** The selection as the canvas, the layers list and the inspector read and change it. */
export interface DesignerSelection {
  /** The element and the shape treated as singly selected (a multi-selection of one counts). */
  elementKey: ThemeElementKey | null;
  shapeId: string | null;
  /** The shape chosen on its own, not through a multi-selection: the layers list unselects it. */
  pickedShapeId: string | null;
  /** The members of the multi-selection, by kind. */
  multiShapeIds: string[];
  multiElementKeys: ThemeElementKey[];
  selectElement: (key: ThemeElementKey | null, additive?: boolean) => void;
  selectShape: (id: string | null, additive?: boolean) => void;
  /** Replace the multi-selection's members of one kind (a marquee). */
  selectShapes: (ids: string[]) => void;
  selectElements: (keys: ThemeElementKey[]) => void;
  clear: () => void;
}

/** The view of a selection and the operations that change it through `update`. */
export function selectionView(sel: Selection, update: (change: (s: Selection) => Selection) => void): DesignerSelection {
  const single = effectiveSingle(sel);
  const parts = multiParts(sel);
  return {
    elementKey: single.elementKey,
    shapeId: single.shapeId,
    pickedShapeId: sel.shapeId,
    multiShapeIds: parts.shapeIds,
    multiElementKeys: parts.elementKeys,
    selectElement: (key, additive = false) => update((s) => selectElement(s, key, additive)),
    selectShape: (id, additive = false) => update((s) => selectShape(s, id, additive)),
    selectShapes: (ids) => update((s) => selectShapes(s, ids)),
    selectElements: (keys) => update((s) => selectElements(s, keys)),
    clear: () => update(() => EMPTY_SELECTION),
  };
}

/** The designer's selection state, with its view. */
export function useDesignerSelection(): { state: Selection; selection: DesignerSelection } {
  const [state, setState] = useState<Selection>(EMPTY_SELECTION);
  const selection = useMemo(() => selectionView(state, setState), [state]);
  return { state, selection };
}
