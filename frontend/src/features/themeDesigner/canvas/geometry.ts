import { STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { elementRect, themeShapes, type StageRect } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemePoint, ThemePreset, ThemeShape } from '@/lib/theme/types';

export type DesignTool = 'select' | 'rect' | 'ellipse' | 'line';

export const SNAP_DISTANCE = 0.8;
export const DRAG_THRESHOLD_PX = 3;
export const MIN_GESTURE_PX = 4;
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 1.15;

export const round1 = (v: number) => Math.round(v * 10) / 10;
export const clampPct = (v: number) => Math.min(100, Math.max(0, v));
export const clampZoom = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));

/** A box in stage percent, x and y its centre. */
export type PctBox = StageRect;

export interface Guides {
  x: number | null;
  y: number | null;
}

export interface SnapSources {
  shapes: ThemeShape[];
  /** Boxes of the drawn elements, in stage percent. */
  elements: Partial<Record<ThemeElementKey, PctBox>>;
}

/** Candidate lines on one axis, in the order later ones win ties: centre, shapes, elements. */
export function snapCandidates(
  axis: 'x' | 'y',
  sources: SnapSources,
  exclude: { shapeId?: string; elementKey?: ThemeElementKey },
): number[] {
  const out = [50];
  const size = axis === 'x' ? 'width' : 'height';
  for (const s of themeShapes({ shapes: sources.shapes })) {
    if (s.id === exclude.shapeId) continue;
    out.push(s[axis], s[axis] - s[size] / 2, s[axis] + s[size] / 2);
  }
  for (const [key, box] of Object.entries(sources.elements) as [ThemeElementKey, PctBox][]) {
    if (key === exclude.elementKey || !box) continue;
    out.push(box[axis], box[axis] - box[size] / 2, box[axis] + box[size] / 2);
  }
  return out;
}

/** The nearest candidate within the snap distance (the later on a tie), or the value itself. */
export function snapValue(value: number, candidates: number[]): { value: number; guide: number | null } {
  let best: number | null = null;
  let bestDist = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d <= SNAP_DISTANCE && d <= bestDist) {
      best = c;
      bestDist = d;
    }
  }
  return best === null ? { value, guide: null } : { value: best, guide: best };
}

export function snapPoint(
  p: ThemePoint,
  sources: SnapSources,
  exclude: { shapeId?: string; elementKey?: ThemeElementKey },
): { point: ThemePoint; guides: Guides } {
  const sx = snapValue(p.x, snapCandidates('x', sources, exclude));
  const sy = snapValue(p.y, snapCandidates('y', sources, exclude));
  return { point: { x: sx.value, y: sy.value }, guides: { x: sx.guide, y: sy.guide } };
}

export interface GroupMove {
  shapes: { id: string; x: number; y: number }[];
  elements: { key: ThemeElementKey; position: ThemePoint }[];
}

/** The moves of the other unlocked members of a multi-selection when one member moves by (dx, dy). */
export function groupMoves(
  draft: ThemePreset,
  moved: { shapeId?: string; elementKey?: ThemeElementKey },
  delta: { dx: number; dy: number },
  multi: { shapeIds: string[]; elementKeys: ThemeElementKey[] },
): GroupMove {
  const out: GroupMove = { shapes: [], elements: [] };
  const count = multi.shapeIds.length + multi.elementKeys.length;
  const member = moved.shapeId ? multi.shapeIds.includes(moved.shapeId) : !!moved.elementKey && multi.elementKeys.includes(moved.elementKey);
  if (count < 2 || !member) return out;
  const move = (v: number, d: number) => round1(clampPct(v + d));
  for (const s of draft.shapes ?? []) {
    if (s.id === moved.shapeId || !multi.shapeIds.includes(s.id) || s.locked) continue;
    out.shapes.push({ id: s.id, x: move(s.x, delta.dx), y: move(s.y, delta.dy) });
  }
  for (const key of multi.elementKeys) {
    if (key === moved.elementKey || draft.elements?.[key]?.locked) continue;
    const rect = elementRect(draft, key);
    if (!rect) continue;
    out.elements.push({ key, position: { x: move(rect.x, delta.dx), y: move(rect.y, delta.dy) } });
  }
  return out;
}

export interface PctRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

const overlaps = (r: PctRect, b: PctBox) => {
  const minX = Math.min(r.x0, r.x1);
  const maxX = Math.max(r.x0, r.x1);
  const minY = Math.min(r.y0, r.y1);
  const maxY = Math.max(r.y0, r.y1);
  return b.x - b.width / 2 <= maxX && b.x + b.width / 2 >= minX && b.y - b.height / 2 <= maxY && b.y + b.height / 2 >= minY;
};

/** Unlocked shapes and elements whose unrotated boxes touch the marquee. */
export function marqueeHits(draft: ThemePreset, rect: PctRect): { shapeIds: string[]; elementKeys: ThemeElementKey[] } {
  const shapeIds = themeShapes(draft)
    .filter((s) => !s.locked && overlaps(rect, s))
    .map((s) => s.id);
  const elementKeys = (['reference', 'translation', 'verse'] as ThemeElementKey[]).filter((k) => {
    if (draft.elements?.[k]?.locked) return false;
    const box = elementRect(draft, k);
    return !!box && overlaps(rect, box);
  });
  return { shapeIds, elementKeys };
}

/** On-screen length of a drag given in stage percent on a stage displayed at the given size. */
export function screenLength(dxPct: number, dyPct: number, width: number, height: number): number {
  return Math.hypot((dxPct / 100) * width, (dyPct / 100) * height);
}

/** The shape a drawing tool makes from a drag between two stage points (percent). */
export function drawnShape(tool: Exclude<DesignTool, 'select'>, a: ThemePoint, b: ThemePoint): Omit<ThemeShape, 'id'> {
  const x = round1((a.x + b.x) / 2);
  const y = round1((a.y + b.y) / 2);
  if (tool === 'line') {
    const dx = ((b.x - a.x) / 100) * STAGE_W;
    const dy = ((b.y - a.y) / 100) * STAGE_H;
    return {
      kind: 'line',
      x,
      y,
      width: Math.round((Math.hypot(dx, dy) / STAGE_W) * 1000) / 10,
      height: 0.37,
      fill: '#ffffff',
      rotation: Math.round((Math.atan2(dy, dx) * 180) / Math.PI),
    };
  }
  return {
    kind: tool,
    x,
    y,
    width: round1(Math.abs(b.x - a.x)),
    height: round1(Math.abs(b.y - a.y)),
    fill: '#ffffff',
    radius: 0,
  };
}

/** Stage pixels to percent with one decimal, as the resize handles store them. */
export const pxToPctX = (px: number) => Math.round((px / STAGE_W) * 1000) / 10;
export const pxToPctY = (px: number) => Math.round((px / STAGE_H) * 1000) / 10;

/** The largest 16:9 box inside an area, less 16 pixels of padding on each side. */
export function fittedSize(areaW: number, areaH: number): { width: number; height: number } {
  const w = Math.max(0, areaW - 32);
  const h = Math.max(0, areaH - 32);
  const width = Math.min(w, (h * STAGE_W) / STAGE_H);
  return { width, height: (width * STAGE_H) / STAGE_W };
}
