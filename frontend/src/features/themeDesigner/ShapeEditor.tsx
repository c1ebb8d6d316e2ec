import { ArrowLeftIcon, Trash2Icon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import type { ThemeShape } from '@/lib/theme/types';
import { Input } from '@/components/ui/input';
import { ColourField, NumberField, Row, Segment } from './controls';
import type { DraftEdits } from './inspectorTypes';

export const SHAPE_LABEL: Record<ThemeShape['kind'], string> = { rect: 'Rectangle', ellipse: 'Ellipse', line: 'Line' };

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function ShapeEditor({
  shape,
  readonly,
  updateShape,
  removeShape,
  onClose,
}: Pick<DraftEdits, 'updateShape' | 'removeShape'> & {
  shape: ThemeShape;
  readonly: boolean;
  onClose: () => void;
}) {
  const kindLabel = SHAPE_LABEL[shape.kind];
  const set = (patch: Partial<ThemeShape>) => updateShape(shape.id, patch);
  return (
    <div className="flex flex-col gap-3 p-4">
      <button type="button" className="inline-flex items-center gap-1 self-start text-xs text-muted-foreground hover:text-foreground" onClick={onClose}>
        <ArrowLeftIcon className="size-3.5" /> All theme settings
      </button>
      <h2 className="text-sm font-semibold">Editing: {shape.name || kindLabel}</h2>
      <fieldset disabled={readonly} className="flex min-w-0 flex-col gap-2">
        <Row label="Name">
          <Input
            size="sm"
            type="text"
            aria-label="Shape name"
            placeholder={kindLabel}
            value={shape.name ?? ''}
            onChange={(e) => set({ name: e.target.value || undefined })}
            className="flex-1"
          />
        </Row>
        <Row label="Fill">
          <ColourField label="Fill" value={shape.fill} fallback="#ffffff" placeholder="e.g. #ffffff" onChange={(v) => set({ fill: v })} />
        </Row>
        <Row label="Opacity">
          <NumberField label="Opacity" min={0} max={1} step={0.05} value={shape.opacity ?? 1}
            onChange={(n) => n !== null && set({ opacity: clamp(n, 0, 1) })} />
        </Row>
        {shape.kind === 'rect' && (
          <Row label="Corner">
            <NumberField label="Corner radius" min={0} step={1} value={shape.radius ?? 0}
              onChange={(n) => n !== null && set({ radius: Math.max(0, n) })} />
            <span className="text-xs text-muted-foreground">px</span>
          </Row>
        )}
        <div className="grid grid-cols-2 gap-2">
          {(['width', 'height', 'x', 'y'] as const).map((f) => (
            <label key={f} className="flex items-center gap-2 text-xs text-muted-foreground">
              <span className="w-3">{f === 'width' ? 'W' : f === 'height' ? 'H' : f.toUpperCase()}</span>
              <NumberField label={f === 'width' ? 'W' : f === 'height' ? 'H' : f.toUpperCase()} min={0} max={100} step={0.5}
                value={shape[f]} onChange={(n) => n !== null && set({ [f]: clamp(n, 0, 100) })} className="flex-1" />
            </label>
          ))}
        </div>
        <Row label="Rotation">
          <NumberField label="Rotation" step={1} value={shape.rotation ?? 0} onChange={(n) => n !== null && set({ rotation: n })} />
          <span className="text-xs text-muted-foreground">°</span>
        </Row>
        <Row label="Centre">
          <div role="group" aria-label="Centre on stage" className="flex gap-1">
            <Segment label="Horizontally" pressed={false} onClick={() => set({ x: 50 })}>Horizontally</Segment>
            <Segment label="Vertically" pressed={false} onClick={() => set({ y: 50 })}>Vertically</Segment>
          </div>
        </Row>
        <Button
          variant="outline"
          size="sm"
          className="border-destructive/50 text-destructive hover:bg-destructive/10"
          onClick={() => {
            removeShape(shape.id);
            onClose();
          }}
        >
          <Trash2Icon /> Delete shape
        </Button>
      </fieldset>
    </div>
  );
}
