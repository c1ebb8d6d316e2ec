// Drag and drop of On Deck's waiting verses, by pointer and by keyboard. Its code arrives right
// after the console has drawn; until then the rows are drawn without it.
import { memo, type ReactNode } from 'react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { DeckRow, type DeckRowProps, type RowDrag } from './DeckRow';

export function DeckSortable({ ids, onReorder, children }: { ids: string[]; onReorder: (id: string, overId: string | null) => void; children: ReactNode }) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));
  const onDragEnd = (e: DragEndEvent) => onReorder(String(e.active.id), e.over ? String(e.over.id) : null);
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>
        {children}
      </SortableContext>
    </DndContext>
  );
}

export const SortableDeckRow = memo(function SortableDeckRow(props: DeckRowProps) {
  const drag = useSortable({ id: props.item.id });
  return <DeckRow {...props} drag={drag as RowDrag} />;
});
