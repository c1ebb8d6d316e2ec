import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { CircleIcon, MinusIcon, MousePointer2Icon, SquareIcon, ZoomInIcon, ZoomOutIcon } from 'lucide-react';
import { cn } from '@/components/ui/cn';
import { VerseStage } from '@/components/stage/VerseStage';
import { useElementSize } from '@/components/stage/useElementSize';
import type { ScriptureVerse } from '@/lib/scripture';
import { ELEMENT_KEYS, ELEMENT_META, PREVIEW_VERSES, STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { registerCustomFont, withFontFaces } from '@/lib/theme/fonts';
import {
  accentColor,
  contentWidthPx,
  elementLayout,
  isTransparentPreset,
  layoutOrder,
  resizeRotatedRect,
  stageStyle,
  themeShapes,
  verseFit,
  versePosition,
  type StageBox,
} from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemeElementStyle, ThemePoint, ThemePreset, ThemeShape } from '@/lib/theme/types';
import {
  DRAG_THRESHOLD_PX,
  MIN_GESTURE_PX,
  ZOOM_STEP,
  clampPct,
  clampZoom,
  drawnShape,
  fittedSize,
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
} from './canvasGeometry';
import { mergeElement } from './draftHistory';

export interface StageProps {
  draft: ThemePreset;
  selectedElement: ThemeElementKey | null;
  onSelectElement: (key: ThemeElementKey | null, additive?: boolean) => void;
  selectedShapeId: string | null;
  onSelectShape: (id: string | null, additive?: boolean) => void;
  multiSelectedShapeIds: string[];
  onSelectShapesMulti: (ids: string[]) => void;
  multiSelectedElementKeys: ThemeElementKey[];
  onSelectElementsMulti: (keys: ThemeElementKey[]) => void;
  activeTool: DesignTool;
  onToolChange: (tool: DesignTool) => void;
  onPositionChange: (position: ThemePoint) => void;
  onElementLayoutChange: (key: ThemeElementKey, patch: Partial<ThemeElementStyle>) => void;
  onShapeChange: (id: string, patch: Partial<ThemeShape>) => void;
  onAddShape: (shape: Omit<ThemeShape, 'id'>) => string;
  onCommitGesture: () => void;
  replayNonce: number;
  lastVerse: ScriptureVerse | null;
  translationLabel?: string;
  className?: string;
}

export const TOOLS: { tool: DesignTool; label: string; key: string; Icon: typeof SquareIcon }[] = [
  { tool: 'select', label: 'Select', key: 'V', Icon: MousePointer2Icon },
  { tool: 'rect', label: 'Rectangle', key: 'R', Icon: SquareIcon },
  { tool: 'ellipse', label: 'Ellipse', key: 'O', Icon: CircleIcon },
  { tool: 'line', label: 'Line', key: 'L', Icon: MinusIcon },
];

const HANDLES: { hx: number; hy: number; cursor: string }[] = [
  { hx: -1, hy: -1, cursor: 'nwse-resize' },
  { hx: 0, hy: -1, cursor: 'ns-resize' },
  { hx: 1, hy: -1, cursor: 'nesw-resize' },
  { hx: -1, hy: 0, cursor: 'ew-resize' },
  { hx: 1, hy: 0, cursor: 'ew-resize' },
  { hx: -1, hy: 1, cursor: 'nesw-resize' },
  { hx: 0, hy: 1, cursor: 'ns-resize' },
  { hx: 1, hy: 1, cursor: 'nwse-resize' },
];

/** A drawn element's box in stage pixels, with its rotation. */
interface MeasuredBox extends StageBox {
  rotation: number;
}

const isTextTarget = (el: EventTarget | null) => {
  if (!(el instanceof HTMLElement)) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable;
};

const toPct = (box: MeasuredBox): PctBox => ({
  x: (box.cx / STAGE_W) * 100,
  y: (box.cy / STAGE_H) * 100,
  width: (box.w / STAGE_W) * 100,
  height: (box.h / STAGE_H) * 100,
});

/** Measures the drawn elements and the text block of a verse stage, in stage pixels. */
function measure(root: HTMLElement, scale: number, draft: ThemePreset) {
  const origin = root.getBoundingClientRect();
  const centre = (el: Element) => {
    const r = el.getBoundingClientRect();
    return { cx: (r.left + r.width / 2 - origin.left) / scale, cy: (r.top + r.height / 2 - origin.top) / scale };
  };
  const boxes: Partial<Record<ThemeElementKey, MeasuredBox>> = {};
  for (const key of ELEMENT_KEYS) {
    const layout = elementLayout(draft, key);
    const wrapper = root.querySelector<HTMLElement>(`[data-detached="${key}"]`);
    const node = wrapper ?? root.querySelector<HTMLElement>(`[data-element="${key}"]`);
    if (!node) continue;
    const c = centre(node);
    let w = node.offsetWidth;
    let h = node.offsetHeight;
    if (key === 'verse') {
      const verse = root.querySelector<HTMLElement>('[data-element="verse"]');
      if (verse) {
        w = verse.offsetWidth;
        h = verse.offsetHeight;
      }
    }
    if (layout.widthPx !== null) w = layout.widthPx;
    if (layout.heightPx !== null) h = layout.heightPx;
    boxes[key] = { ...c, w, h, rotation: wrapper ? layout.rotation : 0 };
  }
  const blockEl = root.querySelector<HTMLElement>('[data-text-block]');
  let block: MeasuredBox | null = null;
  if (blockEl) block = { ...centre(blockEl), w: blockEl.offsetWidth, h: blockEl.offsetHeight, rotation: 0 };
  return { boxes, block };
}

type Gesture =
  | { kind: 'element'; key: ThemeElementKey; start: ThemePoint; base: ThemePoint; moved: boolean; snapshot: ThemePreset }
  | { kind: 'shape'; id: string; start: ThemePoint; base: ThemePoint; moved: boolean; snapshot: ThemePreset }
  | { kind: 'block'; start: ThemePoint; base: ThemePoint; moved: boolean }
  | { kind: 'resize'; target: { shapeId?: string; elementKey?: ThemeElementKey }; hx: number; hy: number; start: ThemePoint; box: StageBox; rotation: number; moved: boolean }
  | { kind: 'draw'; rect: PctRect }
  | { kind: 'marquee'; rect: PctRect };

/** The designer's canvas: the draft on the 1920 by 1080 stage, with selection, moves, resizing and drawing. */
export function Stage(props: StageProps) {
  const { draft, activeTool, replayNonce, lastVerse, translationLabel, className } = props;
  const [zoom, setZoom] = useState(1);
  const [previewIndex, setPreviewIndex] = useState<number | null>(null);
  const [drawing, setDrawing] = useState<PctRect | null>(null);
  const [marquee, setMarquee] = useState<PctRect | null>(null);
  const [guides, setGuides] = useState<Guides>({ x: null, y: null });
  const [hovered, setHovered] = useState<ThemeElementKey | null>(null);
  const zoomAnchor = useRef<{ fx: number; fy: number; ox: number; oy: number } | null>(null);

  const areaRef = useRef<HTMLDivElement | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);
  const innerRef = useRef<HTMLDivElement | null>(null);
  const { ref: sizeRef, width: areaW, height: areaH } = useElementSize<HTMLDivElement>();
  const setAreaRef = useCallback(
    (el: HTMLDivElement | null) => {
      areaRef.current = el;
      sizeRef(el);
    },
    [sizeRef],
  );

  const fitted = fittedSize(areaW, areaH);
  const displayW = fitted.width * zoom;
  const displayH = fitted.height * zoom;
  const scale = fitted.width > 0 ? (fitted.width / STAGE_W) * zoom : 0;

  const latest = useRef(props);
  latest.current = props;
  const gesture = useRef<Gesture | null>(null);
  const lastGesture = useRef<string | null>(null);

  useEffect(() => registerCustomFont(draft.custom_font ?? null), [draft.custom_font]);

  // Boxes of the drawn elements, measured after every layout.
  const [measured, setMeasured] = useState<ReturnType<typeof measure>>({ boxes: {}, block: null });
  const remeasure = () => {
    const root = innerRef.current;
    if (!root || scale <= 0) return;
    const next = measure(root, scale, latest.current.draft);
    setMeasured((prev) => (JSON.stringify(prev) === JSON.stringify(next) ? prev : next));
  };
  useLayoutEffect(remeasure);
  useEffect(() => {
    const id = requestAnimationFrame(remeasure);
    const timer = setTimeout(remeasure, 700); // after the entrance animation and font loading
    return () => {
      cancelAnimationFrame(id);
      clearTimeout(timer);
    };
  });

  // Keep the zoom anchor's stage point under the pointer.
  useLayoutEffect(() => {
    const a = zoomAnchor.current;
    const area = areaRef.current;
    const stage = stageRef.current;
    if (!a || !area || !stage) return;
    zoomAnchor.current = null;
    const ar = area.getBoundingClientRect();
    const sr = stage.getBoundingClientRect();
    const nowX = sr.left - ar.left + a.fx * sr.width;
    const nowY = sr.top - ar.top + a.fy * sr.height;
    area.scrollLeft += nowX - a.ox;
    area.scrollTop += nowY - a.oy;
  }, [zoom]);

  const zoomBy = useCallback((factor: number, at?: { x: number; y: number }) => {
    const area = areaRef.current;
    const stage = stageRef.current;
    if (area && stage) {
      const ar = area.getBoundingClientRect();
      const sr = stage.getBoundingClientRect();
      const px = at?.x ?? ar.left + ar.width / 2;
      const py = at?.y ?? ar.top + ar.height / 2;
      if (sr.width > 0 && sr.height > 0) {
        zoomAnchor.current = { fx: (px - sr.left) / sr.width, fy: (py - sr.top) / sr.height, ox: px - ar.left, oy: py - ar.top };
      }
    }
    setZoom((z) => clampZoom(z * factor));
  }, []);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      zoomBy(Math.exp(-0.004 * e.deltaY), { x: e.clientX, y: e.clientY });
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [zoomBy]);

  // Tool keys.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const p = latest.current;
      if (e.key === 'Escape') {
        if (gesture.current?.kind === 'marquee') {
          gesture.current = null;
          setMarquee(null);
        }
        if (gesture.current?.kind === 'draw' || p.activeTool !== 'select') {
          gesture.current = null;
          setDrawing(null);
          p.onToolChange('select');
        }
        return;
      }
      if (isTextTarget(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      const tool = TOOLS.find((t) => t.key === e.key.toUpperCase());
      if (tool) p.onToolChange(tool.tool);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  /** Pointer position in stage percent, clamped; null while the stage has no size. */
  const toStage = (clientX: number, clientY: number): ThemePoint | null => {
    const r = stageRef.current?.getBoundingClientRect();
    if (!r || r.width <= 0 || r.height <= 0) return null;
    return { x: clampPct(((clientX - r.left) / r.width) * 100), y: clampPct(((clientY - r.top) / r.height) * 100) };
  };
  /** Unclamped pointer delta in stage percent. */
  const deltaPct = (start: ThemePoint, clientX: number, clientY: number) => {
    const r = stageRef.current!.getBoundingClientRect();
    return { dx: ((clientX - r.left) / r.width) * 100 - start.x, dy: ((clientY - r.top) / r.height) * 100 - start.y };
  };
  const rawPct = (clientX: number, clientY: number): ThemePoint | null => {
    const r = stageRef.current?.getBoundingClientRect();
    if (!r || r.width <= 0 || r.height <= 0) return null;
    return { x: ((clientX - r.left) / r.width) * 100, y: ((clientY - r.top) / r.height) * 100 };
  };
  const onScreen = (dx: number, dy: number) => {
    const r = stageRef.current!.getBoundingClientRect();
    return screenLength(dx, dy, r.width, r.height);
  };

  const multi = { shapeIds: props.multiSelectedShapeIds, elementKeys: props.multiSelectedElementKeys };

  /** Applies the same move to the other members of the multi-selection, then the item's own. */
  const moveWithGroup = (
    moved: { shapeId?: string; elementKey?: ThemeElementKey },
    to: ThemePoint,
    from: ThemePoint,
    base: ThemePreset,
  ) => {
    const p = latest.current;
    const g = groupMoves(base, moved, { dx: to.x - from.x, dy: to.y - from.y }, {
      shapeIds: p.multiSelectedShapeIds,
      elementKeys: p.multiSelectedElementKeys,
    });
    for (const s of g.shapes) p.onShapeChange(s.id, { x: s.x, y: s.y });
    for (const e of g.elements) p.onElementLayoutChange(e.key, { position: e.position });
    if (moved.shapeId) p.onShapeChange(moved.shapeId, { x: to.x, y: to.y });
    else if (moved.elementKey) p.onElementLayoutChange(moved.elementKey, { position: to });
  };

  const elementCentre = (key: ThemeElementKey): ThemePoint => {
    const own = elementLayout(draft, key).position;
    if (own) return own;
    const box = measured.boxes[key];
    return box ? { x: (box.cx / STAGE_W) * 100, y: (box.cy / STAGE_H) * 100 } : { x: 50, y: 50 };
  };

  const snapSources = () => ({
    shapes: latest.current.draft.shapes ?? [],
    elements: Object.fromEntries(Object.entries(measured.boxes).map(([k, b]) => [k, toPct(b!)])) as Partial<
      Record<ThemeElementKey, PctBox>
    >,
  });

  const beginGesture = (e: React.PointerEvent, g: Gesture) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    gesture.current = g;
    lastGesture.current = null;
    const move = (ev: PointerEvent) => onGestureMove(ev);
    const end = (ev: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      onGestureEnd(ev);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };

  const onGestureMove = (ev: PointerEvent) => {
    const g = gesture.current;
    const p = latest.current;
    if (!g || !stageRef.current) return;
    if (g.kind === 'draw' || g.kind === 'marquee') {
      const at = toStage(ev.clientX, ev.clientY);
      if (!at) return;
      g.rect = { ...g.rect, x1: at.x, y1: at.y };
      (g.kind === 'draw' ? setDrawing : setMarquee)({ ...g.rect });
      return;
    }
    const d = deltaPct(g.start, ev.clientX, ev.clientY);
    if (!g.moved) {
      if (onScreen(d.dx, d.dy) <= DRAG_THRESHOLD_PX) return;
      g.moved = true;
      if (g.kind === 'element' && !elementLayout(p.draft, g.key).position) {
        // Detach the rest of the text block where it is drawn, so it stays put.
        for (const k of ELEMENT_KEYS) {
          const l = elementLayout(p.draft, k);
          const box = measured.boxes[k];
          if (k === g.key || l.position || !box) continue;
          const position = { x: (box.cx / STAGE_W) * 100, y: (box.cy / STAGE_H) * 100 };
          p.onElementLayoutChange(k, { position });
          // Group members then move from where they were drawn.
          g.snapshot = mergeElement(g.snapshot, k, { position });
        }
      }
    }
    if (g.kind === 'block') {
      const clampBlock = (v: number) => Math.min(96, Math.max(4, Math.round(v)));
      p.onPositionChange({ x: clampBlock(g.base.x + d.dx), y: clampBlock(g.base.y + d.dy) });
      return;
    }
    if (g.kind === 'element' || g.kind === 'shape') {
      let to = { x: round1(clampPct(g.base.x + d.dx)), y: round1(clampPct(g.base.y + d.dy)) };
      if (!ev.altKey) {
        const snapped = snapPoint(to, snapSources(), g.kind === 'shape' ? { shapeId: g.id } : { elementKey: g.key });
        to = snapped.point;
        setGuides(snapped.guides);
      } else setGuides({ x: null, y: null });
      moveWithGroup(g.kind === 'shape' ? { shapeId: g.id } : { elementKey: g.key }, to, g.base, g.snapshot);
      return;
    }
    if (g.kind === 'resize') {
      const r = stageRef.current.getBoundingClientRect();
      const delta = { dx: ((d.dx / 100) * r.width) / scale, dy: ((d.dy / 100) * r.height) / scale };
      const min = g.target.shapeId ? 8 : 40;
      const next = resizeRotatedRect(g.box, g, delta, g.rotation, { min, aspect: ev.shiftKey });
      const geometry = { x: pxToPctX(next.cx), y: pxToPctY(next.cy), width: pxToPctX(next.w), height: pxToPctY(next.h) };
      if (g.target.shapeId) p.onShapeChange(g.target.shapeId, geometry);
      else if (g.target.elementKey)
        p.onElementLayoutChange(g.target.elementKey, {
          width: geometry.width,
          height: geometry.height,
          position: { x: geometry.x, y: geometry.y },
        });
    }
  };

  const onGestureEnd = (ev: PointerEvent) => {
    const g = gesture.current;
    gesture.current = null;
    const p = latest.current;
    setGuides({ x: null, y: null });
    if (!g) return;
    if (g.kind === 'draw') {
      setDrawing(null);
      const end = toStage(ev.clientX, ev.clientY);
      if (!end || onScreen(end.x - g.rect.x0, end.y - g.rect.y0) < MIN_GESTURE_PX) return;
      const id = p.onAddShape(drawnShape(p.activeTool as Exclude<DesignTool, 'select'>, { x: g.rect.x0, y: g.rect.y0 }, end));
      if (id) {
        p.onSelectShape(id, false);
        p.onCommitGesture();
      }
      lastGesture.current = 'draw';
      p.onToolChange('select');
      return;
    }
    if (g.kind === 'marquee') {
      setMarquee(null);
      const end = toStage(ev.clientX, ev.clientY) ?? { x: g.rect.x1, y: g.rect.y1 };
      if (onScreen(end.x - g.rect.x0, end.y - g.rect.y0) < MIN_GESTURE_PX) return;
      lastGesture.current = 'marquee';
      const hits = marqueeHits(p.draft, { ...g.rect, x1: end.x, y1: end.y });
      if (hits.shapeIds.length === 0 && hits.elementKeys.length === 0) return;
      const add = ev.shiftKey || ev.ctrlKey || ev.metaKey;
      const union = <T,>(a: T[], b: T[]) => [...a, ...b.filter((x) => !a.includes(x))];
      if (hits.shapeIds.length > 0) p.onSelectShapesMulti(add ? union(p.multiSelectedShapeIds, hits.shapeIds) : hits.shapeIds);
      if (hits.elementKeys.length > 0)
        p.onSelectElementsMulti(add ? union(p.multiSelectedElementKeys, hits.elementKeys) : hits.elementKeys);
      return;
    }
    if (g.moved) {
      lastGesture.current =
        g.kind === 'element' ? `element:${g.key}` : g.kind === 'shape' ? `shape:${g.id}` : g.kind === 'block' ? 'block' : 'resize';
      p.onCommitGesture();
    }
  };

  /** True (once) for the click the browser sends right after a gesture. */
  const swallowClick = () => {
    if (!lastGesture.current) return false;
    lastGesture.current = null;
    return true;
  };

  const primary = (e: React.PointerEvent) => e.button === 0 && !!stageRef.current;

  const onBackgroundDown = (e: React.PointerEvent) => {
    if (!primary(e)) return;
    const at = toStage(e.clientX, e.clientY);
    if (!at) return;
    beginGesture(e, { kind: 'marquee', rect: { x0: at.x, y0: at.y, x1: at.x, y1: at.y } });
  };
  const clearSelection = () => {
    props.onSelectElement(null, false);
    props.onSelectShape(null, false);
  };
  const onBackgroundClick = () => {
    if (swallowClick()) return;
    clearSelection();
  };

  // The block lies on the edit layer: its click must not reach the layer's own handler too, which
  // would clear the selection that the swallowed click after a block drag has to keep.
  const onBlockClick = (e: React.MouseEvent) => {
    e.stopPropagation();
    onBackgroundClick();
  };

  const onBlockDown = (e: React.PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const start = rawPct(e.clientX, e.clientY);
    if (!start) return;
    beginGesture(e, { kind: 'block', start, base: versePosition(draft), moved: false });
  };

  const onElementDown = (key: ThemeElementKey) => (e: React.PointerEvent) => {
    if (!primary(e)) return;
    const layout = elementLayout(draft, key);
    if (layout.locked) {
      if (!layout.position) onBlockDown(e);
      else e.stopPropagation();
      return;
    }
    e.stopPropagation();
    const start = rawPct(e.clientX, e.clientY);
    if (!start) return;
    beginGesture(e, { kind: 'element', key, start, base: elementCentre(key), moved: false, snapshot: draft });
  };
  const onElementClick = (key: ThemeElementKey) => (e: React.MouseEvent) => {
    e.stopPropagation();
    if (swallowClick()) return;
    props.onSelectElement(key, e.ctrlKey || e.metaKey);
  };
  const onElementKey = (key: ThemeElementKey) => (e: React.KeyboardEvent) => {
    const dirs: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const dir = dirs[e.key];
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      props.onSelectElement(key, e.ctrlKey || e.metaKey);
      return;
    }
    if (!dir || elementLayout(draft, key).locked) return;
    e.preventDefault();
    const step = e.shiftKey ? 2 : 0.5;
    const from = elementCentre(key);
    const to = { x: round1(clampPct(from.x + dir[0] * step)), y: round1(clampPct(from.y + dir[1] * step)) };
    moveWithGroup({ elementKey: key }, to, from, draft);
  };

  const onShapeDown = (shape: ThemeShape) => (e: React.PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const additive = e.ctrlKey || e.metaKey;
    const inGroup = !additive && multi.shapeIds.length + multi.elementKeys.length >= 2 && multi.shapeIds.includes(shape.id);
    if (!inGroup) props.onSelectShape(shape.id, additive);
    // The click that follows this press must not change the selection again.
    lastGesture.current = `shape:${shape.id}`;
    if (shape.locked) return;
    const start = rawPct(e.clientX, e.clientY);
    if (!start) return;
    beginGesture(e, { kind: 'shape', id: shape.id, start, base: { x: shape.x, y: shape.y }, moved: false, snapshot: draft });
    lastGesture.current = `shape:${shape.id}`;
  };

  const onHandleDown = (target: { shapeId?: string; elementKey?: ThemeElementKey }, box: MeasuredBox, locked: boolean, h: { hx: number; hy: number }) =>
    (e: React.PointerEvent) => {
      if (!primary(e)) return;
      e.stopPropagation();
      if (locked) return;
      const start = rawPct(e.clientX, e.clientY);
      if (!start) return;
      beginGesture(e, { kind: 'resize', target, hx: h.hx, hy: h.hy, start, box, rotation: box.rotation, moved: false });
    };

  const onDrawDown = (e: React.PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const at = toStage(e.clientX, e.clientY);
    if (!at) return;
    beginGesture(e, { kind: 'draw', rect: { x0: at.x, y0: at.y, x1: at.x, y1: at.y } });
  };

  // The shown verse.
  const preview = previewIndex !== null ? PREVIEW_VERSES[previewIndex] : null;
  const shown = preview ?? (lastVerse ? { reference: lastVerse.reference, text: lastVerse.text } : PREVIEW_VERSES[0]);
  const shapes = themeShapes(draft);
  const selectedElementKeys = new Set<ThemeElementKey>([
    ...(props.selectedElement ? [props.selectedElement] : []),
    ...props.multiSelectedElementKeys,
  ]);
  const selectedShapeIds = new Set([...(props.selectedShapeId ? [props.selectedShapeId] : []), ...props.multiSelectedShapeIds]);
  const chrome = scale > 0 ? 1 / scale : 1;
  const transparent = isTransparentPreset(draft);
  // The draft as drawn: an uploaded font by the face registered for its own source.
  const faces = withFontFaces(draft);

  // The single selection's frame.
  let frame: { box: MeasuredBox; target: { shapeId?: string; elementKey?: ThemeElementKey }; locked: boolean } | null = null;
  const single = shapes.find((s) => s.id === props.selectedShapeId);
  if (single) {
    frame = {
      box: {
        cx: (single.x / 100) * STAGE_W,
        cy: (single.y / 100) * STAGE_H,
        w: (single.width / 100) * STAGE_W,
        h: single.kind === 'line' ? Math.max(2, (single.height / 100) * STAGE_H) : (single.height / 100) * STAGE_H,
        rotation: single.rotation,
      },
      target: { shapeId: single.id },
      locked: !!single.locked,
    };
  } else if (props.selectedElement && measured.boxes[props.selectedElement]) {
    frame = {
      box: measured.boxes[props.selectedElement]!,
      target: { elementKey: props.selectedElement },
      locked: elementLayout(draft, props.selectedElement).locked,
    };
  }

  const boxStyle = (b: MeasuredBox): CSSProperties => ({
    position: 'absolute',
    left: b.cx - b.w / 2,
    top: b.cy - b.h / 2,
    width: b.w,
    height: b.h,
    transform: b.rotation ? `rotate(${b.rotation}deg)` : undefined,
  });
  const rectStyle = (r: PctRect): CSSProperties => ({
    position: 'absolute',
    left: `${Math.min(r.x0, r.x1)}%`,
    top: `${Math.min(r.y0, r.y1)}%`,
    width: `${Math.abs(r.x1 - r.x0)}%`,
    height: `${Math.abs(r.y1 - r.y0)}%`,
  });
  const ring = (px: number) => `${px * chrome}px`;

  return (
    <div className={cn('relative flex min-h-0 min-w-0 flex-col bg-[#0b0c0f]', className)} data-designer-canvas="">
      <div className="absolute left-3 top-3 z-20 flex gap-1 rounded-lg border border-border bg-background/90 p-1 shadow-md">
        {TOOLS.map(({ tool, label, key, Icon }) => (
          <button
            key={tool}
            type="button"
            aria-label={`${label} (${key})`}
            title={`${label} — ${key}`}
            aria-pressed={activeTool === tool}
            onClick={() => props.onToolChange(tool)}
            className={cn(
              'inline-flex size-8 items-center justify-center rounded-md',
              activeTool === tool ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent',
            )}
          >
            <Icon className="size-4" />
          </button>
        ))}
      </div>

      <div ref={setAreaRef} className="relative min-h-0 flex-1 overflow-auto" data-canvas-area="">
        {fitted.width > 0 && (
          <div className="flex min-h-full min-w-full items-center justify-center" style={{ padding: 16, width: 'max-content', height: 'max-content', minWidth: '100%', minHeight: '100%' }}>
            <div
              ref={stageRef}
              data-designer-stage=""
              className={cn('relative shrink-0 overflow-hidden shadow-2xl', transparent ? 'transparency-grid' : 'display-stage')}
              style={{ width: displayW, height: displayH }}
            >
              {!transparent && <div className="absolute inset-0" style={stageStyle(draft)} />}
              <div
                ref={innerRef}
                style={{ position: 'absolute', left: 0, top: 0, width: STAGE_W, height: STAGE_H, transform: `scale(${scale})`, transformOrigin: '0 0' }}
              >
                <VerseStage
                  key={`${shown.reference}|${replayNonce}`}
                  verse={{ reference: shown.reference, text: shown.text, canonical: shown.reference }}
                  translationLabel={translationLabel ?? 'KJV'}
                  isNew
                  animation={draft.animation}
                  fontScale={draft.font_scale || 1}
                  verseWeight={draft.font_weight}
                  elements={faces.elements}
                  position={versePosition(draft)}
                  contentWidth={contentWidthPx(draft)}
                  order={layoutOrder(draft)}
                  accent={accentColor(draft)}
                  textColor={draft.text_color || undefined}
                  fontFamily={faces.font_family}
                  verseFit={verseFit(draft)}
                  hideVerseNumbers={draft.hide_verse_numbers}
                  verseMaxLines={draft.verse_max_lines}
                  translationDisplay={draft.translation_display}
                  shapes={draft.shapes}
                  selectable={{
                    selectedKey: props.selectedElement,
                    selectedShapeId: props.selectedShapeId,
                    multiKeys: props.multiSelectedElementKeys,
                    multiShapeIds: props.multiSelectedShapeIds,
                  }}
                  chromeScale={scale}
                  onGuidesChange={(g) => setGuides(g as Guides)}
                />

                {/* Edit layer: hit areas, selection rings, handles and guides over the drawn stage. */}
                <div className="absolute inset-0" onPointerDown={onBackgroundDown} onClick={onBackgroundClick} data-edit-layer="">
                  {shapes.map((s) => (
                    <div
                      key={s.id}
                      data-shape-hit={s.id}
                      onPointerDown={onShapeDown(s)}
                      onClick={(e) => {
                        e.stopPropagation();
                        swallowClick();
                      }}
                      style={{
                        position: 'absolute',
                        left: `${s.x}%`,
                        top: `${s.y}%`,
                        width: `${s.width}%`,
                        height: s.kind === 'line' ? Math.max(12 * chrome, (s.height / 100) * STAGE_H) : `${s.height}%`,
                        transform: `translate(-50%, -50%) rotate(${s.rotation}deg)`,
                        cursor: s.locked ? 'default' : 'move',
                        borderRadius: s.kind === 'ellipse' ? '50%' : undefined,
                        background: s.visible ? undefined : s.fill,
                        opacity: s.visible ? undefined : 0.3,
                        outline: selectedShapeIds.has(s.id) ? `${ring(2)} solid #60A5FA` : undefined,
                      }}
                    />
                  ))}
                  {measured.block && (
                    <div data-block-hit="" onPointerDown={onBlockDown} onClick={onBlockClick} style={{ ...boxStyle(measured.block), cursor: 'move' }} />
                  )}
                  {ELEMENT_KEYS.map((k) => {
                    const b = measured.boxes[k];
                    if (!b) return null;
                    const label = ELEMENT_META.find((m) => m.key === k)!.label;
                    const selected = selectedElementKeys.has(k);
                    return (
                      <div
                        key={k}
                        role="button"
                        tabIndex={0}
                        aria-label={label}
                        aria-pressed={selected}
                        data-element-hit={k}
                        onPointerDown={onElementDown(k)}
                        onClick={onElementClick(k)}
                        onKeyDown={onElementKey(k)}
                        onPointerEnter={() => setHovered(k)}
                        onPointerLeave={() => setHovered((h) => (h === k ? null : h))}
                        style={{
                          ...boxStyle(b),
                          cursor: elementLayout(draft, k).locked ? 'default' : 'move',
                          outline: selected
                            ? `${ring(2)} solid #60A5FA`
                            : hovered === k
                              ? `${ring(1)} solid rgba(96,165,250,0.6)`
                              : undefined,
                          outlineOffset: ring(2),
                        }}
                      />
                    );
                  })}
                  {frame && (
                    <div style={{ ...boxStyle(frame.box), pointerEvents: 'none', outline: `${ring(1)} solid #60A5FA` }} data-selection-frame="">
                      {HANDLES.map((h) => (
                        <div
                          key={`${h.hx},${h.hy}`}
                          data-handle={`${h.hx},${h.hy}`}
                          onPointerDown={onHandleDown(frame!.target, frame!.box, frame!.locked, h)}
                          onClick={(e) => {
                            e.stopPropagation();
                            swallowClick();
                          }}
                          style={{
                            position: 'absolute',
                            left: `${(h.hx + 1) * 50}%`,
                            top: `${(h.hy + 1) * 50}%`,
                            width: 10 * chrome,
                            height: 10 * chrome,
                            transform: 'translate(-50%, -50%)',
                            background: '#fff',
                            border: `${ring(1)} solid #2563eb`,
                            cursor: h.cursor,
                            pointerEvents: 'auto',
                          }}
                        />
                      ))}
                    </div>
                  )}
                  {guides.x !== null && (
                    <div data-guide="x" style={{ position: 'absolute', top: 0, bottom: 0, left: `${guides.x}%`, width: ring(1), background: '#f472b6', pointerEvents: 'none' }} />
                  )}
                  {guides.y !== null && (
                    <div data-guide="y" style={{ position: 'absolute', left: 0, right: 0, top: `${guides.y}%`, height: ring(1), background: '#f472b6', pointerEvents: 'none' }} />
                  )}
                  {marquee && (
                    <div style={{ ...rectStyle(marquee), background: 'rgba(96,165,250,0.12)', outline: `${ring(1)} solid #60A5FA`, pointerEvents: 'none' }} />
                  )}
                </div>
                {activeTool !== 'select' && (
                  <div className="absolute inset-0" style={{ cursor: 'crosshair' }} onPointerDown={onDrawDown} data-draw-layer="">
                    {drawing && (
                      <div
                        style={{
                          ...rectStyle(drawing),
                          outline: `${ring(1)} dashed #fff`,
                          borderRadius: activeTool === 'ellipse' ? '50%' : undefined,
                          pointerEvents: 'none',
                        }}
                      />
                    )}
                  </div>
                )}
              </div>
            </div>
          </div>
        )}
      </div>

      <div className="flex flex-wrap items-center gap-2 border-t border-border px-3 py-2 text-xs text-muted-foreground">
        <span>Preview</span>
        {lastVerse && (
          <PreviewButton active={previewIndex === null} onClick={() => setPreviewIndex(null)}>
            Live verse
          </PreviewButton>
        )}
        {PREVIEW_VERSES.map((v, i) => (
          <PreviewButton key={v.reference} active={previewIndex === i || (previewIndex === null && !lastVerse && i === 0)} onClick={() => setPreviewIndex(i)}>
            {v.reference}
          </PreviewButton>
        ))}
        <span>· drag any element · arrows nudge</span>
        <div className="ml-auto flex items-center gap-1">
          <button type="button" aria-label="Zoom out" title="Zoom out (⌘ + scroll)" onClick={() => zoomBy(1 / ZOOM_STEP)} className="rounded p-1 hover:bg-accent">
            <ZoomOutIcon className="size-4" />
          </button>
          <button
            type="button"
            aria-label="Reset zoom to fit"
            title="Reset zoom to fit"
            onClick={() => setZoom(1)}
            className="min-w-12 rounded px-1 py-0.5 text-center tabular-nums hover:bg-accent"
          >
            {Math.round(100 * scale)}%
          </button>
          <button type="button" aria-label="Zoom in" title="Zoom in (⌘ + scroll)" onClick={() => zoomBy(ZOOM_STEP)} className="rounded p-1 hover:bg-accent">
            <ZoomInIcon className="size-4" />
          </button>
          <span className="ml-2 tabular-nums">1920×1080</span>
        </div>
      </div>
    </div>
  );
}

function PreviewButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={cn('rounded-md border border-border px-2 py-0.5', active ? 'bg-primary text-primary-foreground' : 'hover:bg-accent')}
    >
      {children}
    </button>
  );
}

