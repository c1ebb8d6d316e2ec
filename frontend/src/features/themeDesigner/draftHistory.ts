import { isBuiltinPreset } from '@/lib/theme/presets';
import type { ThemeElementKey, ThemeElementStyle, ThemePreset, ThemeShape } from '@/lib/theme/types';

export const HISTORY_LIMIT = 50;
/** Edits closer together than this join the same undo step. */
export const COALESCE_MS = 500;

export interface DraftHistory {
  past: ThemePreset[];
  present: ThemePreset;
  future: ThemePreset[];
  lastSetTime: number;
}

export type DraftAction =
  | { type: 'set'; edit: (draft: ThemePreset) => ThemePreset; now: number }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'reset'; preset: ThemePreset }
  | { type: 'commit' }
  | { type: 'rekey'; from: string; to: string };

export function initialHistory(preset: ThemePreset): DraftHistory {
  return { past: [], present: preset, future: [], lastSetTime: 0 };
}

/** The undo history. Edits to a built-in theme are refused here, whatever their source. */
export function historyReducer(state: DraftHistory, action: DraftAction): DraftHistory {
  switch (action.type) {
    case 'set': {
      if (isBuiltinPreset(state.present)) return state;
      const next = action.edit(state.present);
      if (next === state.present) return state;
      const coalesce = state.lastSetTime !== 0 && action.now - state.lastSetTime < COALESCE_MS;
      if (coalesce) return { ...state, present: next, future: [], lastSetTime: action.now };
      const past = [...state.past, state.present];
      if (past.length > HISTORY_LIMIT) past.splice(0, past.length - HISTORY_LIMIT);
      return { past, present: next, future: [], lastSetTime: action.now };
    }
    case 'undo': {
      if (state.past.length === 0) return state;
      return {
        past: state.past.slice(0, -1),
        present: state.past[state.past.length - 1],
        future: [state.present, ...state.future],
        lastSetTime: 0,
      };
    }
    case 'redo': {
      if (state.future.length === 0) return state;
      return {
        past: [...state.past, state.present],
        present: state.future[0],
        future: state.future.slice(1),
        lastSetTime: 0,
      };
    }
    case 'reset':
      return initialHistory(action.preset);
    case 'commit':
      return state.lastSetTime === 0 ? state : { ...state, lastSetTime: 0 };
    case 'rekey': {
      // The theme was saved under a new id: every step of its history now belongs to that id.
      const rekey = (p: ThemePreset) => (p.id === action.from ? { ...p, id: action.to } : p);
      return { ...state, past: state.past.map(rekey), present: rekey(state.present), future: state.future.map(rekey) };
    }
  }
}

const isBlank = (v: unknown) => v === undefined || v === null || v === '';

/**
 * Merges an element patch; blank fields are removed, and so are an empty entry and an empty map.
 * A shadow of null stays: it is the element's own "None", where an absent shadow matches the theme's.
 */
export function mergeElement(
  draft: ThemePreset,
  key: ThemeElementKey,
  patch: Partial<ThemeElementStyle>,
): ThemePreset {
  const merged: Record<string, unknown> = { ...(draft.elements?.[key] ?? {}), ...patch };
  for (const k of Object.keys(merged)) if (isBlank(merged[k]) && !(k === 'text_shadow' && merged[k] === null)) delete merged[k];
  const elements: Record<string, unknown> = { ...(draft.elements ?? {}) };
  if (Object.keys(merged).length > 0) elements[key] = merged;
  else delete elements[key];
  const next: ThemePreset = { ...draft, elements: elements as ThemePreset['elements'] };
  if (Object.keys(elements).length === 0) delete next.elements;
  return next;
}

/** Merges a shape patch; absent fields are removed, empty strings and null kept. */
export function mergeShape(draft: ThemePreset, id: string, patch: Partial<ThemeShape>): ThemePreset {
  const shapes = draft.shapes ?? [];
  if (!shapes.some((s) => s.id === id)) return draft;
  return {
    ...draft,
    shapes: shapes.map((s) => {
      if (s.id !== id) return s;
      const merged: Record<string, unknown> = { ...s, ...patch };
      for (const k of Object.keys(merged)) if (merged[k] === undefined) delete merged[k];
      return merged as unknown as ThemeShape;
    }),
  };
}

export function removeShapeFrom(draft: ThemePreset, id: string): ThemePreset {
  const shapes = (draft.shapes ?? []).filter((s) => s.id !== id);
  if (shapes.length === (draft.shapes ?? []).length) return draft;
  const next: ThemePreset = { ...draft, shapes };
  if (shapes.length === 0) delete next.shapes;
  return next;
}

/** Swaps the shape with its neighbour one step up (+1) or down (-1) the list, when there is one. */
export function moveShapeIn(draft: ThemePreset, id: string, step: 1 | -1): ThemePreset {
  const shapes = [...(draft.shapes ?? [])];
  const i = shapes.findIndex((s) => s.id === id);
  const j = i + step;
  if (i < 0 || j < 0 || j >= shapes.length) return draft;
  [shapes[i], shapes[j]] = [shapes[j], shapes[i]];
  return { ...draft, shapes };
}

/** Merges top-level fields; a field given as undefined is removed. */
export function mergeTheme(draft: ThemePreset, patch: Partial<ThemePreset>): ThemePreset {
  const merged: Record<string, unknown> = { ...draft, ...patch };
  for (const k of Object.keys(patch)) if (merged[k] === undefined) delete merged[k];
  return merged as unknown as ThemePreset;
}

export { newId } from '@/lib/theme/ids';

/** The text of an uploaded font file's family: its name without the extension, safe characters only. */
export function fontFamilyFromFileName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : dot === 0 ? '' : fileName;
  const family = stem.replace(/[^A-Za-z0-9 _-]/g, '').trim();
  return family || 'Custom Font';
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
