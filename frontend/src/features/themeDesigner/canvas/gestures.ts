// The canvas's gestures as plain data: a press starts one, each pointer move gives the draft changes
// and the snapping guides it makes, and the release says what the gesture leaves behind (a shape
// to add, a selection, an undo step). No DOM here: positions come in as stage percent, the drawn
// boxes as measured, and the displayed stage's size for on-screen lengths.
import { ELEMENT_KEYS, STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { elementLayout, resizeRotatedRect, type StageBox } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemeElementStyle, ThemePoint, ThemePreset, ThemeShape } from '@/lib/theme/types';
import {
  DRAG_THRESHOLD_PX,
  MIN_GESTURE_PX,
  clampPct,
  drawnShape,
  groupMoves,
  marqueeHits,
  pxToPctX,
  pxToPctY,
  round1,
  screenLength,
  snapPoint,
  type DesignTool,
  type Guides,
  type PctBox,
  type PctRect,
} from './geometry';
import { mergeElement } from '../draftHistory';

/** A drawn element's box in stage pixels, with its rotation. */
export interface MeasuredBox extends StageBox {
  rotation: number;
}

export type ResizeTarget = { shapeId: string } | { elementKey: ThemeElementKey };
type Moved = { shapeId?: string; elementKey?: ThemeElementKey };

export type Gesture =
  | { kind: 'element'; key: ThemeElementKey; start: ThemePoint; base: ThemePoint; moved: boolean; snapshot: ThemePreset }
  | { kind: 'shape'; id: string; start: ThemePoint; base: ThemePoint; moved: boolean; snapshot: ThemePreset }
  | { kind: 'block'; start: ThemePoint; base: ThemePoint; moved: boolean }
  | { kind: 'resize'; target: ResizeTarget; hx: number; hy: number; start: ThemePoint; box: StageBox; rotation: number; moved: boolean }
  | { kind: 'draw'; tool: Exclude<DesignTool, 'select'>; rect: PctRect }
  | { kind: 'marquee'; rect: PctRect };

/** What a gesture needs to know about the canvas. */
export interface GestureFrame {
  draft: ThemePreset;
  multi: { shapeIds: string[]; elementKeys: ThemeElementKey[] };
  /** The drawn elements' boxes, in stage pixels. */
  boxes: Partial<Record<ThemeElementKey, MeasuredBox>>;
  /** The displayed stage's size on screen, in pixels. */
  screen: { width: number; height: number };
}

/** A pointer event: where it is in stage percent (not clamped), and the keys held. */
export interface PointerInput {
  at: ThemePoint;
  alt?: boolean;
  shift?: boolean;
  /** Ctrl or Cmd. */
  ctrl?: boolean;
}

export type DraftChange =
  | { kind: 'block'; position: ThemePoint }
  | { kind: 'element'; key: ThemeElementKey; patch: Partial<ThemeElementStyle> }
  | { kind: 'shape'; id: string; patch: Partial<ThemeShape> };

export interface GestureMove {
  gesture: Gesture;
  changes: DraftChange[];
  /** The snapping guides, for the moves that snap. */
  guides?: Guides;
}

export interface GestureEnd {
  /** A drawn shape to add; once added it becomes the selection and the gesture its own undo step. */
  addShape?: Omit<ThemeShape, 'id'>;
  /** What a marquee selects: each kind only when it caught any. */
  select?: { shapeIds?: string[]; elementKeys?: ThemeElementKey[] };
  /** The gesture changed the draft: it ends an undo step. */
  commit: boolean;
  /** Names the gesture for the click that the browser sends after it, which is then swallowed. */
  last: string | null;
  /** Drawing ends with the select tool. */
  selectTool: boolean;
}

const NO_END: GestureEnd = { commit: false, last: null, selectTool: false };
export const NO_GUIDES: Guides = { x: null, y: null };

const clampPoint = (p: ThemePoint): ThemePoint => ({ x: clampPct(p.x), y: clampPct(p.y) });
const toPct = (box: MeasuredBox): PctBox => ({
  x: (box.cx / STAGE_W) * 100,
  y: (box.cy / STAGE_H) * 100,
  width: (box.w / STAGE_W) * 100,
  height: (box.h / STAGE_H) * 100,
});
const boxCentre = (box: MeasuredBox): ThemePoint => ({ x: (box.cx / STAGE_W) * 100, y: (box.cy / STAGE_H) * 100 });
const onScreen = (frame: GestureFrame, dx: number, dy: number) => screenLength(dx, dy, frame.screen.width, frame.screen.height);

/** Where an element stands: its own position, else the centre of its drawn box, else the stage centre. */
export function elementCentre(frame: Pick<GestureFrame, 'draft' | 'boxes'>, key: ThemeElementKey): ThemePoint {
  const own = elementLayout(frame.draft, key).position;
  if (own) return own;
  const box = frame.boxes[key];
  return box ? boxCentre(box) : { x: 50, y: 50 };
}

/** A move of one item to `to` from `from`: the other unlocked members of the multi-selection move along, the item last. */
export function moveChanges(moved: Moved, to: ThemePoint, from: ThemePoint, base: ThemePreset, multi: GestureFrame['multi']): DraftChange[] {
  const group = groupMoves(base, moved, { dx: to.x - from.x, dy: to.y - from.y }, multi);
  const changes: DraftChange[] = [
    ...group.shapes.map((s): DraftChange => ({ kind: 'shape', id: s.id, patch: { x: s.x, y: s.y } })),
    ...group.elements.map((e): DraftChange => ({ kind: 'element', key: e.key, patch: { position: e.position } })),
  ];
  if (moved.shapeId) changes.push({ kind: 'shape', id: moved.shapeId, patch: { x: to.x, y: to.y } });
  else if (moved.elementKey) changes.push({ kind: 'element', key: moved.elementKey, patch: { position: to } });
  return changes;
}

/** An arrow key on an element: 0.5 % (2 with Shift) from where it stands, with the group. */
export function nudgeChanges(key: ThemeElementKey, dir: [number, number], shift: boolean, frame: GestureFrame): DraftChange[] {
  const step = shift ? 2 : 0.5;
  const from = elementCentre(frame, key);
  const to = { x: round1(clampPct(from.x + dir[0] * step)), y: round1(clampPct(from.y + dir[1] * step)) };
  return moveChanges({ elementKey: key }, to, from, frame.draft, frame.multi);
}

export const startElement = (key: ThemeElementKey, at: ThemePoint, frame: GestureFrame): Gesture => ({
  kind: 'element',
  key,
  start: at,
  base: elementCentre(frame, key),
  moved: false,
  snapshot: frame.draft,
});

export const startShape = (shape: Pick<ThemeShape, 'id' | 'x' | 'y'>, at: ThemePoint, draft: ThemePreset): Gesture => ({
  kind: 'shape',
  id: shape.id,
  start: at,
  base: { x: shape.x, y: shape.y },
  moved: false,
  snapshot: draft,
});

export const startBlock = (at: ThemePoint, base: ThemePoint): Gesture => ({ kind: 'block', start: at, base, moved: false });

export const startResize = (target: ResizeTarget, box: MeasuredBox, handle: { hx: number; hy: number }, at: ThemePoint): Gesture => ({
  kind: 'resize',
  target,
  hx: handle.hx,
  hy: handle.hy,
  start: at,
  box: { cx: box.cx, cy: box.cy, w: box.w, h: box.h },
  rotation: box.rotation,
  moved: false,
});

export function startDraw(tool: Exclude<DesignTool, 'select'>, at: ThemePoint): Gesture {
  const p = clampPoint(at);
  return { kind: 'draw', tool, rect: { x0: p.x, y0: p.y, x1: p.x, y1: p.y } };
}

export function startMarquee(at: ThemePoint): Gesture {
  const p = clampPoint(at);
  return { kind: 'marquee', rect: { x0: p.x, y0: p.y, x1: p.x, y1: p.y } };
}

/** In-flow elements other than `key`, detached where they are drawn, so the block does not move under a drag. */
function detachOthers(key: ThemeElementKey, frame: GestureFrame): { key: ThemeElementKey; position: ThemePoint }[] {
  if (elementLayout(frame.draft, key).position) return [];
  const out: { key: ThemeElementKey; position: ThemePoint }[] = [];
  for (const k of ELEMENT_KEYS) {
    const box = frame.boxes[k];
    if (k === key || elementLayout(frame.draft, k).position || !box) continue;
    out.push({ key: k, position: boxCentre(box) });
  }
  return out;
}

export function moveGesture(g: Gesture, input: PointerInput, frame: GestureFrame): GestureMove {
  if (g.kind === 'draw' || g.kind === 'marquee') {
    const at = clampPoint(input.at);
    return { gesture: { ...g, rect: { ...g.rect, x1: at.x, y1: at.y } }, changes: [] };
  }
  const dx = input.at.x - g.start.x;
  const dy = input.at.y - g.start.y;
  const changes: DraftChange[] = [];
  let gesture = g;
  if (!g.moved) {
    if (onScreen(frame, dx, dy) <= DRAG_THRESHOLD_PX) return { gesture: g, changes };
    gesture = { ...g, moved: true };
    if (gesture.kind === 'element') {
      let snapshot = gesture.snapshot;
      for (const d of detachOthers(gesture.key, frame)) {
        changes.push({ kind: 'element', key: d.key, patch: { position: d.position } });
        // Group members then move from where they were drawn.
        snapshot = mergeElement(snapshot, d.key, { position: d.position });
      }
      gesture = { ...gesture, snapshot };
    }
  }
  switch (gesture.kind) {
    case 'block': {
      const clampBlock = (v: number) => Math.min(96, Math.max(4, Math.round(v)));
      changes.push({ kind: 'block', position: { x: clampBlock(gesture.base.x + dx), y: clampBlock(gesture.base.y + dy) } });
      return { gesture, changes };
    }
    case 'element':
    case 'shape': {
      const moved: Moved = gesture.kind === 'shape' ? { shapeId: gesture.id } : { elementKey: gesture.key };
      let to = { x: round1(clampPct(gesture.base.x + dx)), y: round1(clampPct(gesture.base.y + dy)) };
      let guides = NO_GUIDES;
      if (!input.alt) {
        const sources = {
          shapes: frame.draft.shapes ?? [],
          elements: Object.fromEntries(Object.entries(frame.boxes).map(([k, b]) => [k, toPct(b!)])) as Partial<Record<ThemeElementKey, PctBox>>,
        };
        const snapped = snapPoint(to, sources, moved);
        to = snapped.point;
        guides = snapped.guides;
      }
      changes.push(...moveChanges(moved, to, gesture.base, gesture.snapshot, frame.multi));
      return { gesture, changes, guides };
    }
    case 'resize': {
      const delta = { dx: (dx / 100) * STAGE_W, dy: (dy / 100) * STAGE_H };
      const isShape = 'shapeId' in gesture.target;
      const next = resizeRotatedRect(gesture.box, gesture, delta, gesture.rotation, { min: isShape ? 8 : 40, aspect: !!input.shift });
      const box = { x: pxToPctX(next.cx), y: pxToPctY(next.cy), width: pxToPctX(next.w), height: pxToPctY(next.h) };
      if ('shapeId' in gesture.target) changes.push({ kind: 'shape', id: gesture.target.shapeId, patch: box });
      else changes.push({ kind: 'element', key: gesture.target.elementKey, patch: { width: box.width, height: box.height, position: { x: box.x, y: box.y } } });
      return { gesture, changes };
    }
  }
}

const union = <T>(a: T[], b: T[]) => [...a, ...b.filter((x) => !a.includes(x))];

export function endGesture(g: Gesture, input: PointerInput | null, frame: GestureFrame): GestureEnd {
  if (g.kind === 'draw') {
    if (!input) return NO_END;
    const end = clampPoint(input.at);
    if (onScreen(frame, end.x - g.rect.x0, end.y - g.rect.y0) < MIN_GESTURE_PX) return NO_END;
    return { addShape: drawnShape(g.tool, { x: g.rect.x0, y: g.rect.y0 }, end), commit: true, last: 'draw', selectTool: true };
  }
  if (g.kind === 'marquee') {
    const end = input ? clampPoint(input.at) : { x: g.rect.x1, y: g.rect.y1 };
    if (onScreen(frame, end.x - g.rect.x0, end.y - g.rect.y0) < MIN_GESTURE_PX) return NO_END;
    const hits = marqueeHits(frame.draft, { ...g.rect, x1: end.x, y1: end.y });
    const done: GestureEnd = { commit: false, last: 'marquee', selectTool: false };
    if (hits.shapeIds.length === 0 && hits.elementKeys.length === 0) return done;
    const add = !!(input?.shift || input?.ctrl);
    const select: NonNullable<GestureEnd['select']> = {};
    if (hits.shapeIds.length > 0) select.shapeIds = add ? union(frame.multi.shapeIds, hits.shapeIds) : hits.shapeIds;
    if (hits.elementKeys.length > 0) select.elementKeys = add ? union(frame.multi.elementKeys, hits.elementKeys) : hits.elementKeys;
    return { ...done, select };
  }
  if (!g.moved) return NO_END;
  const last = g.kind === 'element' ? `element:${g.key}` : g.kind === 'shape' ? `shape:${g.id}` : g.kind;
  return { commit: true, last, selectTool: false };
}
