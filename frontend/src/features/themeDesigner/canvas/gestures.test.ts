import { describe, expect, it } from 'vitest';
import type { ThemePreset, ThemeShape } from '@/lib/theme/types';
import {
  endGesture,
  moveGesture,
  nudgeChanges,
  startBlock,
  startDraw,
  startElement,
  startMarquee,
  startResize,
  startShape,
  type DraftChange,
  type Gesture,
  type GestureEnd,
  type GestureFrame,
  type PointerInput,
} from './gestures';

const shape = (id: string, x: number, y: number, extra: Partial<ThemeShape> = {}): ThemeShape => ({
  id, kind: 'rect', x, y, width: 10, height: 10, fill: '#fff', ...extra,
});

const draft: ThemePreset = { id: 't', name: 't', shapes: [shape('a', 20, 20), shape('b', 70, 30), shape('lk', 80, 80, { locked: true })] };

const hidden = { visible: false };
const textHidden: ThemePreset = { ...draft, elements: { reference: hidden, translation: hidden, verse: hidden } };

// The three elements in flow, drawn where the stage measured them (stage pixels).
const boxes = {
  reference: { cx: 960, cy: 300, w: 600, h: 76, rotation: 0 },
  translation: { cx: 960, cy: 400, w: 600, h: 12, rotation: 0 },
  verse: { cx: 960, cy: 700, w: 1728, h: 400, rotation: 0 },
};

/** The stage shown 960 by 540 on screen: 1 % is 9.6 pixels across and 5.4 down. */
const frame = (over: Partial<GestureFrame> = {}): GestureFrame => ({
  draft,
  multi: { shapeIds: [], elementKeys: [] },
  boxes,
  screen: { width: 960, height: 540 },
  ...over,
});

const at = (x: number, y: number, keys: Omit<PointerInput, 'at'> = {}): PointerInput => ({ at: { x, y }, ...keys });

/** Runs a gesture through its moves and its release: every change in order, the last guides, the end. */
function run(g: Gesture, moves: PointerInput[], release: PointerInput, f = frame()) {
  const changes: DraftChange[] = [];
  let guides;
  for (const m of moves) {
    const step = moveGesture(g, m, f);
    g = step.gesture;
    changes.push(...step.changes);
    guides = step.guides ?? guides;
  }
  return { changes, guides, end: endGesture(g, release, f) };
}

const none: GestureEnd = { commit: false, last: null, selectTool: false };

describe('the canvas gesture machine', () => {
  it.each<[string, Gesture, PointerInput[], PointerInput, Partial<GestureFrame>, DraftChange[], unknown, GestureEnd]>([
    [
      'a press that moves 3 screen pixels or less is a click: nothing moves',
      startShape(shape('a', 20, 20), { x: 20, y: 20 }, draft),
      [at(20.3, 20)],
      at(20.3, 20),
      {},
      [],
      undefined,
      none,
    ],
    [
      'a shape dragged near the stage centre lands on 50 with its guide',
      startShape(shape('b', 70, 30), { x: 70, y: 30 }, draft),
      [at(50.6, 49.5)],
      at(50.6, 49.5),
      {},
      [{ kind: 'shape', id: 'b', patch: { x: 50, y: 50 } }],
      { x: 50, y: 50 },
      { commit: true, last: 'shape:b', selectTool: false },
    ],
    [
      'with Alt held it does not snap',
      startShape(shape('b', 70, 30), { x: 70, y: 30 }, draft),
      [at(50.6, 49.54, { alt: true })],
      at(50.6, 49.5),
      {},
      [{ kind: 'shape', id: 'b', patch: { x: 50.6, y: 49.5 } }],
      { x: null, y: null },
      { commit: true, last: 'shape:b', selectTool: false },
    ],
    [
      'a member of a multi-selection moves the group by the same delta, the pressed item last',
      startShape(shape('a', 20, 20), { x: 20, y: 20 }, draft),
      [at(32, 17, { alt: true })],
      at(32, 17),
      { multi: { shapeIds: ['a', 'b', 'lk'], elementKeys: [] } },
      [
        { kind: 'shape', id: 'b', patch: { x: 82, y: 27 } },
        { kind: 'shape', id: 'a', patch: { x: 32, y: 17 } },
      ],
      { x: null, y: null },
      { commit: true, last: 'shape:a', selectTool: false },
    ],
    [
      'dragging an element in flow detaches the others where they are drawn',
      startElement('reference', { x: 50, y: 27.8 }, frame()),
      [at(40, 15, { alt: true })],
      at(40, 15),
      {},
      [
        { kind: 'element', key: 'translation', patch: { position: { x: 50, y: (400 / 1080) * 100 } } },
        { kind: 'element', key: 'verse', patch: { position: { x: 50, y: (700 / 1080) * 100 } } },
        { kind: 'element', key: 'reference', patch: { position: { x: 40, y: 15 } } },
      ],
      { x: null, y: null },
      { commit: true, last: 'element:reference', selectTool: false },
    ],
    [
      'the text block moves in whole percent, kept within 4..96, and does not snap',
      startBlock({ x: 50, y: 50 }, { x: 50, y: 60 }),
      [at(50.4, 98)],
      at(50.4, 98),
      {},
      [{ kind: 'block', position: { x: 50, y: 96 } }],
      undefined,
      { commit: true, last: 'block', selectTool: false },
    ],
    [
      'a shape’s right handle dragged 96 stage pixels widens it by 5 % and moves its centre half that',
      startResize({ shapeId: 'a' }, { cx: 384, cy: 216, w: 192, h: 108, rotation: 0 }, { hx: 1, hy: 0 }, { x: 25, y: 20 }),
      [at(30, 20)],
      at(30, 20),
      {},
      [{ kind: 'shape', id: 'a', patch: { x: 22.5, y: 20, width: 15, height: 10 } }],
      undefined,
      { commit: true, last: 'resize', selectTool: false },
    ],
    [
      'an element cannot be made narrower than 40 stage pixels',
      startResize({ elementKey: 'translation' }, { ...boxes.translation }, { hx: 1, hy: 0 }, { x: 65.6, y: 37 }),
      [at(0, 37)],
      at(0, 37),
      {},
      // Both sides: the 12-pixel height grows to 40 too.
      [{ kind: 'element', key: 'translation', patch: { width: 2.1, height: 3.7, position: { x: 35.4, y: 37 } } }],
      undefined,
      { commit: true, last: 'resize', selectTool: false },
    ],
    [
      'a line drawn from the top left corner to the centre',
      startDraw('line', { x: -3, y: -2 }),
      [at(30, 30)],
      at(50, 50),
      {},
      [],
      undefined,
      {
        addShape: { kind: 'line', x: 25, y: 25, width: 57.4, height: 0.37, fill: '#ffffff', rotation: 29 },
        commit: true,
        last: 'draw',
        selectTool: true,
      },
    ],
    ['a drawing shorter than 4 screen pixels adds nothing and keeps the tool', startDraw('rect', { x: 10, y: 10 }), [], at(10.3, 10.3), {}, [], undefined, none],
    [
      'a marquee over shapes only replaces the selected shapes; locked ones are not caught',
      startMarquee({ x: 10, y: 10 }),
      [at(75, 85)],
      at(75, 85),
      { draft: textHidden, multi: { shapeIds: ['b'], elementKeys: ['verse'] } },
      [],
      undefined,
      { commit: false, last: 'marquee', selectTool: false, select: { shapeIds: ['a', 'b'] } },
    ],
    [
      'with Shift it adds to them',
      startMarquee({ x: 10, y: 10 }),
      [],
      at(25, 25, { shift: true }),
      { draft: textHidden, multi: { shapeIds: ['b'], elementKeys: [] } },
      [],
      undefined,
      { commit: false, last: 'marquee', selectTool: false, select: { shapeIds: ['b', 'a'] } },
    ],
    [
      'elements are caught by where the theme lays them out, in the order reference, translation, verse',
      startMarquee({ x: 40, y: 5 }),
      [],
      at(60, 60),
      {},
      [],
      undefined,
      { commit: false, last: 'marquee', selectTool: false, select: { elementKeys: ['reference', 'translation', 'verse'] } },
    ],
    [
      'a marquee that catches nothing leaves the selection',
      startMarquee({ x: 1, y: 1 }),
      [],
      at(5, 5),
      { draft: textHidden },
      [],
      undefined,
      { commit: false, last: 'marquee', selectTool: false },
    ],
  ])('%s', (_label, start, moves, release, over, changes, guides, end) => {
    const out = run(start, moves, release, frame(over));
    expect(out.changes).toEqual(changes);
    expect(out.guides).toEqual(guides);
    expect(out.end).toEqual(end);
  });

  it('arrow keys nudge from where the element is drawn, 2 % with Shift, with the group', () => {
    const f = frame({ multi: { shapeIds: ['a'], elementKeys: ['verse'] } });
    expect(nudgeChanges('verse', [1, 0], true, f)).toEqual([
      { kind: 'shape', id: 'a', patch: { x: 22, y: 20 } },
      { kind: 'element', key: 'verse', patch: { position: { x: 52, y: 64.8 } } },
    ]);
  });
});
