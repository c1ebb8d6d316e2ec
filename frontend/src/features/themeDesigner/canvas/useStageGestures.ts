// Binds the gesture machine to the canvas's pointer events: which press starts which gesture, the
// window's moves and release while it runs, and the click the browser sends after it.
import { useRef, useState, type MouseEvent, type PointerEvent, type RefObject } from 'react';
import { elementLayout, versePosition } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemeElementStyle, ThemePoint, ThemeShape } from '@/lib/theme/types';
import type { DesignTool, Guides, PctRect } from './geometry';
import {
  NO_GUIDES,
  endGesture,
  moveGesture,
  startBlock,
  startDraw,
  startElement,
  startMarquee,
  startResize,
  startShape,
  type DraftChange,
  type Gesture,
  type GestureFrame,
  type MeasuredBox,
  type PointerInput,
  type ResizeTarget,
} from './gestures';
import type { DesignerSelection } from '../selection';

/** Where the canvas's changes go (the dialog puts its built-in guard in front of them). */
export interface CanvasEdits {
  onPositionChange: (position: ThemePoint) => void;
  onElementLayoutChange: (key: ThemeElementKey, patch: Partial<ThemeElementStyle>) => void;
  onShapeChange: (id: string, patch: Partial<ThemeShape>) => void;
  onAddShape: (shape: Omit<ThemeShape, 'id'>) => string;
  onCommitGesture: () => void;
}

export function applyChanges(changes: DraftChange[], edits: CanvasEdits): void {
  for (const c of changes) {
    if (c.kind === 'block') edits.onPositionChange(c.position);
    else if (c.kind === 'element') edits.onElementLayoutChange(c.key, c.patch);
    else edits.onShapeChange(c.id, c.patch);
  }
}

interface Bound {
  frame: () => GestureFrame;
  edits: CanvasEdits;
  selection: DesignerSelection;
  activeTool: DesignTool;
  onToolChange: (tool: DesignTool) => void;
}

export function useStageGestures(stageRef: RefObject<HTMLDivElement | null>, bound: Bound) {
  const latest = useRef(bound);
  latest.current = bound;
  const gesture = useRef<Gesture | null>(null);
  const lastGesture = useRef<string | null>(null);
  const [drawing, setDrawing] = useState<PctRect | null>(null);
  const [marquee, setMarquee] = useState<PctRect | null>(null);
  const [guides, setGuides] = useState<Guides>(NO_GUIDES);

  /** Pointer position in stage percent, not clamped; null while the displayed stage has no size. */
  const stagePoint = (clientX: number, clientY: number): ThemePoint | null => {
    const r = stageRef.current?.getBoundingClientRect();
    if (!r || r.width <= 0 || r.height <= 0) return null;
    return { x: ((clientX - r.left) / r.width) * 100, y: ((clientY - r.top) / r.height) * 100 };
  };
  const input = (e: { clientX: number; clientY: number; altKey: boolean; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): PointerInput | null => {
    const at = stagePoint(e.clientX, e.clientY);
    return at && { at, alt: e.altKey, shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey };
  };
  const showRect = (g: Gesture | null) => {
    setDrawing(g?.kind === 'draw' ? g.rect : null);
    setMarquee(g?.kind === 'marquee' ? g.rect : null);
  };

  const onMove = (ev: globalThis.PointerEvent) => {
    const g = gesture.current;
    const i = input(ev);
    if (!g || !i) return;
    const step = moveGesture(g, i, latest.current.frame());
    gesture.current = step.gesture;
    if (step.gesture.kind === 'draw' || step.gesture.kind === 'marquee') showRect(step.gesture);
    if (step.guides) setGuides(step.guides);
    applyChanges(step.changes, latest.current.edits);
  };

  const onEnd = (ev: globalThis.PointerEvent) => {
    const g = gesture.current;
    gesture.current = null;
    setGuides(NO_GUIDES);
    showRect(null);
    if (!g) return;
    const b = latest.current;
    const end = endGesture(g, input(ev), b.frame());
    if (end.last) lastGesture.current = end.last;
    if (end.addShape) {
      const id = b.edits.onAddShape(end.addShape);
      if (id) {
        b.selection.selectShape(id, false);
        b.edits.onCommitGesture();
      }
    } else if (end.commit) b.edits.onCommitGesture();
    if (end.select?.shapeIds) b.selection.selectShapes(end.select.shapeIds);
    if (end.select?.elementKeys) b.selection.selectElements(end.select.elementKeys);
    if (end.selectTool) b.onToolChange('select');
  };

  const begin = (e: PointerEvent, g: Gesture) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    gesture.current = g;
    lastGesture.current = null;
    const end = (ev: globalThis.PointerEvent) => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      onEnd(ev);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };

  /** True (once) for the click the browser sends right after a gesture. */
  const swallowClick = () => {
    if (!lastGesture.current) return false;
    lastGesture.current = null;
    return true;
  };

  /** Escape: a marquee ends; a drawing, or a drawing tool, gives way to the select tool. */
  const cancel = () => {
    const g = gesture.current;
    if (g?.kind === 'marquee') {
      gesture.current = null;
      setMarquee(null);
    }
    if (gesture.current?.kind === 'draw' || latest.current.activeTool !== 'select') {
      gesture.current = null;
      setDrawing(null);
      latest.current.onToolChange('select');
    }
  };

  const primary = (e: PointerEvent) => e.button === 0 && !!stageRef.current;
  const pressAt = (e: PointerEvent) => (primary(e) ? stagePoint(e.clientX, e.clientY) : null);

  const onBackgroundDown = (e: PointerEvent) => {
    const at = pressAt(e);
    if (at) begin(e, startMarquee(at));
  };
  const onBackgroundClick = () => {
    if (!swallowClick()) latest.current.selection.clear();
  };
  // The block lies on the edit layer: its click must not reach the layer's own handler too, which
  // would clear the selection that the swallowed click after a block drag has to keep.
  const onBlockClick = (e: MouseEvent) => {
    e.stopPropagation();
    onBackgroundClick();
  };
  const onBlockDown = (e: PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const at = stagePoint(e.clientX, e.clientY);
    if (at) begin(e, startBlock(at, versePosition(latest.current.frame().draft)));
  };
  const onElementDown = (key: ThemeElementKey) => (e: PointerEvent) => {
    if (!primary(e)) return;
    const frame = latest.current.frame();
    const layout = elementLayout(frame.draft, key);
    if (layout.locked) {
      // A locked element in the block moves the block; a detached one stays put.
      if (!layout.position) onBlockDown(e);
      else e.stopPropagation();
      return;
    }
    e.stopPropagation();
    const at = stagePoint(e.clientX, e.clientY);
    if (at) begin(e, startElement(key, at, frame));
  };
  const onElementClick = (key: ThemeElementKey) => (e: MouseEvent) => {
    e.stopPropagation();
    if (!swallowClick()) latest.current.selection.selectElement(key, e.ctrlKey || e.metaKey);
  };
  const onShapeDown = (shape: ThemeShape) => (e: PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const { selection, frame } = latest.current;
    const additive = e.ctrlKey || e.metaKey;
    const group = selection.multiShapeIds.length + selection.multiElementKeys.length >= 2;
    if (additive || !group || !selection.multiShapeIds.includes(shape.id)) selection.selectShape(shape.id, additive);
    // The click that follows this press must not change the selection again.
    lastGesture.current = `shape:${shape.id}`;
    if (shape.locked) return;
    const at = stagePoint(e.clientX, e.clientY);
    if (!at) return;
    begin(e, startShape(shape, at, frame().draft));
    lastGesture.current = `shape:${shape.id}`;
  };
  const onSwallowClick = (e: MouseEvent) => {
    e.stopPropagation();
    swallowClick();
  };
  const onHandleDown = (target: ResizeTarget, box: MeasuredBox, locked: boolean, handle: { hx: number; hy: number }) => (e: PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    if (locked) return;
    const at = stagePoint(e.clientX, e.clientY);
    if (at) begin(e, startResize(target, box, handle, at));
  };
  const onDrawDown = (e: PointerEvent) => {
    if (!primary(e)) return;
    e.stopPropagation();
    const at = stagePoint(e.clientX, e.clientY);
    const tool = latest.current.activeTool;
    if (at && tool !== 'select') begin(e, startDraw(tool, at));
  };

  return {
    drawing,
    marquee,
    guides,
    cancel,
    handlers: {
      onBackgroundDown,
      onBackgroundClick,
      onBlockDown,
      onBlockClick,
      onElementDown,
      onElementClick,
      onShapeDown,
      onSwallowClick,
      onHandleDown,
      onDrawDown,
    },
  };
}

export type StageHandlers = ReturnType<typeof useStageGestures>['handlers'];
