import { describe, expect, it } from 'vitest';
import type { ThemePreset } from '@/lib/theme/types';
import {
  fontFamilyFromFileName,
  historyReducer,
  initialHistory,
  mergeElement,
  mergeShape,
  moveShapeIn,
  type DraftHistory,
} from './draftHistory';

const base: ThemePreset = { id: 'preset-1', name: 'Mine' };
const rename = (name: string, now: number) =>
  ({ type: 'set', edit: (d: ThemePreset) => ({ ...d, name }), now }) as const;

function run(state: DraftHistory, ...actions: Parameters<typeof historyReducer>[1][]) {
  return actions.reduce(historyReducer, state);
}

describe('undo history', () => {
  it('joins edits closer than 500 ms and opens a new step after a gesture ends', () => {
    let h = run(initialHistory(base), rename('a', 1000), rename('b', 1400));
    expect(h.past.map((p) => p.name)).toEqual(['Mine']);
    h = run(h, { type: 'commit' }, rename('c', 1500));
    expect(h.past.map((p) => p.name)).toEqual(['Mine', 'b']);
    h = run(h, rename('d', 2100));
    expect(h.past.map((p) => p.name)).toEqual(['Mine', 'b', 'c']);
  });

  it('undoes back to the start, redoes, and a new edit clears the redo list', () => {
    let h = run(initialHistory(base), rename('a', 1000), rename('b', 2000));
    h = run(h, { type: 'undo' }, { type: 'undo' }, { type: 'undo' });
    expect(h.present).toBe(base);
    expect(h.future.map((p) => p.name)).toEqual(['a', 'b']);
    h = run(h, { type: 'redo' });
    expect(h.present.name).toBe('a');
    // lastSetTime is 0 after undo, so even a quick edit opens its own step.
    h = run(h, rename('x', 2001));
    expect(h.future).toEqual([]);
    expect(h.past.map((p) => p.name)).toEqual(['Mine', 'a']);
  });

  it('keeps at most 50 earlier versions, dropping the oldest', () => {
    let h = initialHistory(base);
    for (let i = 1; i <= 51; i++) h = historyReducer(h, rename(`v${i}`, i * 1000));
    expect(h.past).toHaveLength(50);
    expect(h.past[0].name).toBe('v1');
    expect(h.present.name).toBe('v51');
  });

  it('refuses every edit to a built-in theme', () => {
    const h = initialHistory({ id: 'builtin-large', name: 'Large Type' });
    expect(historyReducer(h, rename('x', 1000))).toBe(h);
  });
});

describe('element, shape and import merges', () => {
  it('removes a cleared field, then the empty element, then the empty map', () => {
    const d: ThemePreset = { ...base, elements: { verse: { width: 60 } } };
    expect(mergeElement(d, 'verse', { width: undefined })).not.toHaveProperty('elements');
    const two: ThemePreset = { ...base, elements: { verse: { width: 60 }, reference: { color: '#fff' } } };
    expect(mergeElement(two, 'verse', { width: undefined }).elements).toEqual({ reference: { color: '#fff' } });
    expect(mergeElement(two, 'reference', { color: '', align: 'left' }).elements?.reference).toEqual({ align: 'left' });
    // A shadow of "None" is the element's own choice; an absent one matches the theme.
    expect(mergeElement(two, 'reference', { text_shadow: null }).elements?.reference).toEqual({ color: '#fff', text_shadow: null });
    expect(mergeElement(d, 'verse', { width: undefined, text_shadow: null }).elements).toEqual({ verse: { text_shadow: null } });
    expect(mergeElement({ ...base, elements: { verse: { text_shadow: null } } }, 'verse', { text_shadow: undefined })).not.toHaveProperty('elements');
  });

  it('keeps an empty shape name and removes absent shape fields', () => {
    const d: ThemePreset = {
      ...base,
      shapes: [{ id: 's1', kind: 'rect', x: 1, y: 2, width: 3, height: 4, fill: '#fff', name: 'Band', locked: true }],
    };
    const s = mergeShape(d, 's1', { name: '', locked: undefined }).shapes![0];
    expect(s.name).toBe('');
    expect(s).not.toHaveProperty('locked');
  });

  it.each([
    ['s2', 1, ['s1', 's2']],
    ['s1', 1, ['s2', 's1']],
    ['s1', -1, ['s1', 's2']],
    ['zz', 1, ['s1', 's2']],
  ] as const)('moveShape %s by %i gives %j', (id, step, order) => {
    const shape = (sid: string) => ({ id: sid, kind: 'rect' as const, x: 0, y: 0, width: 1, height: 1, fill: '#fff' });
    const d: ThemePreset = { ...base, shapes: [shape('s1'), shape('s2')] };
    expect(moveShapeIn(d, id, step).shapes!.map((s) => s.id)).toEqual(order);
  });

  it.each([
    ['My Font (Bold).woff2', 'My Font Bold'],
    ['().ttf', 'Custom Font'],
    ['Serif_Display-2.otf', 'Serif_Display-2'],
    ['noext', 'noext'],
  ])('font file %s registers family %s', (file, family) => {
    expect(fontFamilyFromFileName(file)).toBe(family);
  });
});
