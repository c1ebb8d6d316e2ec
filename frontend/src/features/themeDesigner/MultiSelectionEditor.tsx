import { ArrowLeftIcon, Trash2Icon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { versePosition } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemeElementStyle, ThemePreset, ThemeShape } from '@/lib/theme/types';
import { Note, Row, Segment } from './controls';
import { plural } from './draftHistory';
import type { DraftEdits } from './inspectorTypes';

export function MultiSelectionEditor({
  draft,
  readonly,
  shapeIds,
  elementKeys,
  updateShape,
  updateElement,
  removeShape,
  onClear,
}: Pick<DraftEdits, 'updateShape' | 'updateElement' | 'removeShape'> & {
  draft: ThemePreset;
  readonly: boolean;
  shapeIds: string[];
  elementKeys: ThemeElementKey[];
  onClear: () => void;
}) {
  const shapes = (draft.shapes ?? []).filter((s) => shapeIds.includes(s.id));
  const elements = elementKeys.map((k) => ({ key: k, style: draft.elements?.[k] ?? {} }));
  const count = shapeIds.length + elementKeys.length;
  const items = [...shapes.map((s) => ({ locked: s.locked, visible: s.visible })), ...elements.map((e) => e.style)];
  const allLocked = items.length > 0 && items.every((i) => i.locked === true);
  const allHidden = items.length > 0 && items.every((i) => i.visible === false);
  const block = versePosition(draft);

  const applyAll = (shapePatch: Partial<ThemeShape>, elementPatch: (s: ThemeElementStyle) => Partial<ThemeElementStyle>) => {
    for (const s of shapes) updateShape(s.id, shapePatch);
    for (const e of elements) updateElement(e.key, elementPatch(e.style));
  };

  return (
    <div className="flex flex-col gap-3 p-4">
      <button type="button" className="inline-flex items-center gap-1 self-start text-xs text-muted-foreground hover:text-foreground" onClick={onClear}>
        <ArrowLeftIcon className="size-3.5" /> All theme settings
      </button>
      <h2 className="text-sm font-semibold">
        {plural(count, 'item')} selected{' '}
        {shapeIds.length > 0 && elementKeys.length > 0 && (
          <span className="font-normal text-muted-foreground">
            ({plural(shapeIds.length, 'shape')}, {plural(elementKeys.length, 'element')})
          </span>
        )}
      </h2>
      <Note>Drag any one of them on the canvas to move the whole group. These actions apply to every selected item.</Note>
      <fieldset disabled={readonly} className="flex min-w-0 flex-col gap-2">
        <div className="flex gap-2">
          <Button size="sm" variant="outline" onClick={() => applyAll({ locked: allLocked ? undefined : true }, () => ({ locked: allLocked ? undefined : true }))}>
            {allLocked ? 'Unlock all' : 'Lock all'}
          </Button>
          <Button size="sm" variant="outline" onClick={() => applyAll({ visible: allHidden ? undefined : false }, () => ({ visible: allHidden ? undefined : false }))}>
            {allHidden ? 'Show all' : 'Hide all'}
          </Button>
        </div>
        <Row label="Centre">
          <div role="group" aria-label="Centre each on stage" className="flex gap-1">
            <Segment label="Centre each horizontally" pressed={false} onClick={() => applyAll({ x: 50 }, (s) => ({ position: { x: 50, y: s.position?.y ?? block.y } }))}>
              Horizontally
            </Segment>
            <Segment label="Centre each vertically" pressed={false} onClick={() => applyAll({ y: 50 }, (s) => ({ position: { x: s.position?.x ?? block.x, y: 50 } }))}>
              Vertically
            </Segment>
          </div>
        </Row>
        {shapes.length > 0 && (
          <Button
            size="sm"
            variant="outline"
            className="border-destructive/50 text-destructive hover:bg-destructive/10"
            onClick={() => {
              for (const s of shapes) removeShape(s.id);
              onClear();
            }}
          >
            <Trash2Icon /> Delete {plural(shapes.length, 'shape')}
          </Button>
        )}
      </fieldset>
    </div>
  );
}
