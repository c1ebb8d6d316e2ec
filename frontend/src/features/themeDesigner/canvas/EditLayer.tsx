// The edit layer over the drawn stage: hit areas of the shapes, the text block and the elements,
// selection rings, the single selection's frame with its resize handles, the snapping guides and
// the marquee. Sizes of the chrome are divided by the display scale so they stay the same on screen.
import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import { ELEMENT_KEYS, ELEMENT_META, STAGE_H, STAGE_W } from '@/lib/theme/constants';
import { elementLayout, themeShapes } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemePreset } from '@/lib/theme/types';
import type { DesignerSelection } from '../selection';
import type { Guides, PctRect } from './geometry';
import type { MeasuredBox, ResizeTarget } from './gestures';
import type { MeasuredStage } from './measure';
import type { StageHandlers } from './useStageGestures';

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

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
const SELECTED = '#60A5FA';

export const boxStyle = (b: MeasuredBox): CSSProperties => ({
  position: 'absolute',
  left: b.cx - b.w / 2,
  top: b.cy - b.h / 2,
  width: b.w,
  height: b.h,
  transform: b.rotation ? `rotate(${b.rotation}deg)` : undefined,
});

export const rectStyle = (r: PctRect): CSSProperties => ({
  position: 'absolute',
  left: `${Math.min(r.x0, r.x1)}%`,
  top: `${Math.min(r.y0, r.y1)}%`,
  width: `${Math.abs(r.x1 - r.x0)}%`,
  height: `${Math.abs(r.y1 - r.y0)}%`,
});

/** The single selection's frame: the selected shape, or the selected element once measured. */
function selectionFrame(draft: ThemePreset, selection: DesignerSelection, measured: MeasuredStage) {
  const shape = themeShapes(draft).find((s) => s.id === selection.shapeId);
  if (shape) {
    const box: MeasuredBox = {
      cx: (shape.x / 100) * STAGE_W,
      cy: (shape.y / 100) * STAGE_H,
      w: (shape.width / 100) * STAGE_W,
      h: shape.kind === 'line' ? Math.max(2, (shape.height / 100) * STAGE_H) : (shape.height / 100) * STAGE_H,
      rotation: shape.rotation,
    };
    return { box, target: { shapeId: shape.id } as ResizeTarget, locked: !!shape.locked };
  }
  const key = selection.elementKey;
  const box = key ? measured.boxes[key] : undefined;
  if (!key || !box) return null;
  return { box, target: { elementKey: key } as ResizeTarget, locked: elementLayout(draft, key).locked };
}

export function EditLayer({
  draft,
  selection,
  measured,
  handlers: h,
  onNudge,
  chrome,
  guides,
  marquee,
}: {
  draft: ThemePreset;
  selection: DesignerSelection;
  measured: MeasuredStage;
  handlers: StageHandlers;
  onNudge: (key: ThemeElementKey, dir: [number, number], shift: boolean) => void;
  /** Stage pixels per screen pixel. */
  chrome: number;
  guides: Guides;
  marquee: PctRect | null;
}) {
  const [hovered, setHovered] = useState<ThemeElementKey | null>(null);
  const ring = (px: number) => `${px * chrome}px`;
  const selectedKeys = new Set<ThemeElementKey>([...(selection.elementKey ? [selection.elementKey] : []), ...selection.multiElementKeys]);
  const selectedShapes = new Set([...(selection.shapeId ? [selection.shapeId] : []), ...selection.multiShapeIds]);
  const frame = selectionFrame(draft, selection, measured);

  const onElementKey = (key: ThemeElementKey) => (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      selection.selectElement(key, e.ctrlKey || e.metaKey);
      return;
    }
    const dir = ARROWS[e.key];
    if (!dir || elementLayout(draft, key).locked) return;
    e.preventDefault();
    onNudge(key, dir, e.shiftKey);
  };

  return (
    <div className="absolute inset-0" onPointerDown={h.onBackgroundDown} onClick={h.onBackgroundClick} data-edit-layer="">
      {themeShapes(draft).map((s) => (
        <div
          key={s.id}
          data-shape-hit={s.id}
          onPointerDown={h.onShapeDown(s)}
          onClick={h.onSwallowClick}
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
            outline: selectedShapes.has(s.id) ? `${ring(2)} solid ${SELECTED}` : undefined,
          }}
        />
      ))}
      {measured.block && <div data-block-hit="" onPointerDown={h.onBlockDown} onClick={h.onBlockClick} style={{ ...boxStyle(measured.block), cursor: 'move' }} />}
      {ELEMENT_KEYS.map((k) => {
        const b = measured.boxes[k];
        if (!b) return null;
        const selected = selectedKeys.has(k);
        return (
          <div
            key={k}
            role="button"
            tabIndex={0}
            aria-label={ELEMENT_META.find((m) => m.key === k)!.label}
            aria-pressed={selected}
            data-element-hit={k}
            onPointerDown={h.onElementDown(k)}
            onClick={h.onElementClick(k)}
            onKeyDown={onElementKey(k)}
            onPointerEnter={() => setHovered(k)}
            onPointerLeave={() => setHovered((v) => (v === k ? null : v))}
            style={{
              ...boxStyle(b),
              cursor: elementLayout(draft, k).locked ? 'default' : 'move',
              outline: selected ? `${ring(2)} solid ${SELECTED}` : hovered === k ? `${ring(1)} solid rgba(96,165,250,0.6)` : undefined,
              outlineOffset: ring(2),
            }}
          />
        );
      })}
      {frame && (
        <div style={{ ...boxStyle(frame.box), pointerEvents: 'none', outline: `${ring(1)} solid ${SELECTED}` }} data-selection-frame="">
          {HANDLES.map((handle) => (
            <div
              key={`${handle.hx},${handle.hy}`}
              data-handle={`${handle.hx},${handle.hy}`}
              onPointerDown={h.onHandleDown(frame.target, frame.box, frame.locked, handle)}
              onClick={h.onSwallowClick}
              style={{
                position: 'absolute',
                left: `${(handle.hx + 1) * 50}%`,
                top: `${(handle.hy + 1) * 50}%`,
                width: 10 * chrome,
                height: 10 * chrome,
                transform: 'translate(-50%, -50%)',
                background: '#fff',
                border: `${ring(1)} solid #2563eb`,
                cursor: handle.cursor,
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
      {marquee && <div style={{ ...rectStyle(marquee), background: 'rgba(96,165,250,0.12)', outline: `${ring(1)} solid ${SELECTED}`, pointerEvents: 'none' }} />}
    </div>
  );
}
