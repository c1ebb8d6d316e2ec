import type { KeyboardEvent, MouseEvent } from 'react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import {
  CircleIcon,
  EyeIcon,
  EyeOffIcon,
  GripVerticalIcon,
  HashIcon,
  LockIcon,
  MinusIcon,
  QuoteIcon,
  SquareIcon,
  TagIcon,
  Trash2Icon,
  UnlockIcon,
} from 'lucide-react';
import { cn } from '@/components/ui/cn';
import { CollapsibleHeader } from '@/components/ui/collapsible-header';
import { layoutOrder } from '@/lib/theme/geometry';
import type { ThemeElementKey, ThemePreset, ThemeShape } from '@/lib/theme/types';
import type { DraftEdits } from './inspectorTypes';
import { reorderLayers } from './layerOrder';
import type { DesignerSelection } from './selection';
import { SHAPE_LABEL } from './ShapeEditor';

export interface LayersPanelProps extends DraftEdits {
  draft: ThemePreset;
  readonly: boolean;
  selection: DesignerSelection;
  collapsed?: boolean;
  onToggleCollapsed?: () => void;
  className?: string;
}

const ELEMENT_ROWS: Record<ThemeElementKey, { label: string; Icon: typeof HashIcon }> = {
  reference: { label: 'Reference', Icon: HashIcon },
  translation: { label: 'Translation', Icon: TagIcon },
  verse: { label: 'Verse body', Icon: QuoteIcon },
};
const SHAPE_ICONS = { rect: SquareIcon, ellipse: CircleIcon, line: MinusIcon };

interface RowModel {
  id: string;
  label: string;
  Icon: typeof HashIcon;
  hidden: boolean;
  locked: boolean;
  selected: boolean;
  onSelect: (additive: boolean) => void;
  onToggleHidden: () => void;
  onToggleLocked: () => void;
  onDelete?: () => void;
}

export function LayersPanel(props: LayersPanelProps) {
  const { draft, readonly, selection: sel, collapsed, onToggleCollapsed, className } = props;
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const elementRows: RowModel[] = layoutOrder(draft).map((key) => {
    const style = draft.elements?.[key] ?? {};
    const selected = sel.elementKey === key || sel.multiElementKeys.includes(key);
    return {
      id: `element:${key}`,
      ...ELEMENT_ROWS[key],
      hidden: style.visible === false,
      locked: style.locked === true,
      selected,
      onSelect: (additive) => {
        if (additive) sel.selectElement(key, true);
        else sel.selectElement(sel.elementKey === key ? null : key, false);
      },
      onToggleHidden: () => props.updateElement(key, { visible: style.visible === false ? undefined : false }),
      onToggleLocked: () => props.updateElement(key, { locked: style.locked === true ? undefined : true }),
    };
  });
  const shapeRows: RowModel[] = [...(draft.shapes ?? [])].reverse().map((s) => ({
    id: `shape:${s.id}`,
    label: s.name || SHAPE_LABEL[s.kind],
    Icon: SHAPE_ICONS[s.kind],
    hidden: s.visible === false,
    locked: s.locked === true,
    selected: sel.pickedShapeId === s.id || sel.multiShapeIds.includes(s.id),
    onSelect: (additive) => {
      if (additive) sel.selectShape(s.id, true);
      else sel.selectShape(sel.pickedShapeId === s.id ? null : s.id, false);
    },
    onToggleHidden: () => props.updateShape(s.id, { visible: s.visible === false ? undefined : false }),
    onToggleLocked: () => props.updateShape(s.id, { locked: s.locked === true ? undefined : true }),
    onDelete: () => props.removeShape(s.id),
  }));
  const rows = [...elementRows, ...shapeRows];

  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over) return;
    const patch = reorderLayers(draft, String(e.active.id), String(e.over.id));
    if (patch) props.update(patch);
  };

  return (
    <section className={cn('flex min-h-0 flex-col border-b border-border', className)} aria-label="Layers">
      <div className="flex items-center px-3 py-2">
        <CollapsibleHeader open={!collapsed} onToggle={onToggleCollapsed}>
          Layers
        </CollapsibleHeader>
      </div>
      {!collapsed && (
        <div className="flex min-h-0 flex-col gap-1 overflow-y-auto px-2 pb-2">
          <p className="px-1 text-[11px] text-muted-foreground">Click a layer (or the canvas) to style it on its own.</p>
          {readonly && (
            <p className="flex items-center gap-1.5 px-1 text-[11px] text-muted-foreground">
              <LockIcon className="size-3" /> Built-in theme — duplicate it to edit layers.
            </p>
          )}
          <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
            <SortableContext items={rows.map((r) => r.id)} strategy={verticalListSortingStrategy}>
              <ul className="flex flex-col gap-0.5">
                {rows.map((r) => (
                  <LayerRow key={r.id} row={r} readonly={readonly} />
                ))}
              </ul>
            </SortableContext>
          </DndContext>
        </div>
      )}
    </section>
  );
}

function LayerRow({ row, readonly }: { row: RowModel; readonly: boolean }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: row.id, disabled: readonly });
  const stop = (fn: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    fn();
  };
  const select = (e: MouseEvent | KeyboardEvent) => row.onSelect(e.ctrlKey || e.metaKey);
  return (
    <li
      ref={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      className={cn('group relative', isDragging && 'z-10 opacity-80')}
    >
      <div
        role="button"
        tabIndex={readonly ? -1 : 0}
        aria-pressed={row.selected}
        aria-disabled={readonly || undefined}
        inert={readonly || undefined}
        onClick={select}
        onKeyDown={(e) => {
          // Keys on the row's own controls (hide, lock, delete, the reorder grip) are theirs.
          if (e.target !== e.currentTarget) return;
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            select(e);
          }
        }}
        className={cn(
          'flex h-8 cursor-default items-center gap-1.5 rounded-md px-1 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50',
          row.selected ? 'bg-primary/15 text-foreground' : 'hover:bg-accent',
          readonly && 'opacity-50',
        )}
      >
        <button
          type="button"
          aria-label={`Reorder ${row.label}`}
          className="cursor-grab text-muted-foreground opacity-0 group-hover:opacity-100 focus-visible:opacity-100"
          onClick={(e) => e.stopPropagation()}
          {...attributes}
          {...listeners}
        >
          <GripVerticalIcon className="size-3.5" />
        </button>
        <row.Icon className="size-3.5 shrink-0 text-muted-foreground" />
        <span className={cn('min-w-0 flex-1 truncate', row.hidden && 'text-muted-foreground line-through')}>{row.label}</span>
        <button
          type="button"
          aria-label={`${row.hidden ? 'Show' : 'Hide'} ${row.label}`}
          onClick={stop(row.onToggleHidden)}
          className={cn('rounded p-0.5 text-muted-foreground hover:text-foreground', row.hidden || row.selected ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 focus-visible:opacity-100')}
        >
          {row.hidden ? <EyeOffIcon className="size-3.5" /> : <EyeIcon className="size-3.5" />}
        </button>
        <button
          type="button"
          aria-label={`${row.locked ? 'Unlock' : 'Lock'} ${row.label}`}
          onClick={stop(row.onToggleLocked)}
          className={cn('rounded p-0.5 text-muted-foreground hover:text-foreground', row.locked || row.selected ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 focus-visible:opacity-100')}
        >
          {row.locked ? <LockIcon className="size-3.5" /> : <UnlockIcon className="size-3.5" />}
        </button>
        {row.onDelete && (
          <button
            type="button"
            aria-label={`Delete ${row.label}`}
            onClick={stop(row.onDelete)}
            className="rounded p-0.5 text-muted-foreground opacity-0 hover:text-destructive group-hover:opacity-100 focus-visible:opacity-100"
          >
            <Trash2Icon className="size-3.5" />
          </button>
        )}
      </div>
    </li>
  );
}
