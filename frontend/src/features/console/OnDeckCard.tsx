import { memo, useCallback, useEffect, useMemo, useRef, useState, type HTMLAttributes } from 'react';
import { EyeIcon, ListIcon, PinOffIcon, Trash2Icon } from 'lucide-react';
import { latePart, useLatePart } from '@/components/late/latePart';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { useConsoleActions, useConsoleValue } from './ConsoleContext';
import { DeckRow, PresentButton, type DeckRowProps, type RowDrag } from './DeckRow';
import { deckGroups } from './rules/deck';
import { FullLog } from './FullLog';
import type { OnDeckItem } from './types';

/** Drag and drop of the waiting verses: it arrives right after the console has drawn. */
const deckDrag = latePart(() => import('./deckDrag'), (m) => m);

const STAGED_TITLE = 'Staged on Preview — Space to take, X to discard';

/**
 * The drag handle before drag and drop has arrived: it keeps the keys a drag starts with (so they
 * run no console command) and a press still held, and hands them on once the drag code is there.
 */
function waitingHandle(): HTMLAttributes<HTMLElement> {
  return {
    onPointerDown: (e) => {
      if (e.button !== 0 || !e.isPrimary) return;
      const { clientX, clientY, pointerId, pointerType } = e;
      const init = { bubbles: true, cancelable: true, isPrimary: true, button: 0, buttons: 1, clientX, clientY, pointerId, pointerType };
      const withdraw = deckDrag.replay(e.currentTarget, () => new PointerEvent('pointerdown', init));
      // A press let go before the code came was no drag.
      const release = () => {
        withdraw();
        document.removeEventListener('pointerup', release, true);
        document.removeEventListener('pointercancel', release, true);
      };
      document.addEventListener('pointerup', release, true);
      document.addEventListener('pointercancel', release, true);
    },
    onKeyDown: (e) => {
      if (e.code !== 'Space' && e.code !== 'Enter') return;
      e.preventDefault();
      const { key, code } = e;
      deckDrag.replay(e.currentTarget, () => new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
    },
  };
}

/** A row's drag before drag and drop has arrived (the same for every row: the handle finds its row from the event). */
const WAITING_DRAG: RowDrag = {
  attributes: {},
  listeners: waitingHandle(),
  setNodeRef: undefined,
  transform: null,
  transition: undefined,
  isDragging: false,
};

const PinnedRow = memo(function PinnedRow({ item }: { item: OnDeckItem }) {
  const c = useConsoleActions();
  const onAir = useConsoleValue((s) => s.programVerse?.canonical === item.canonical);
  const onPreview = useConsoleValue((s) => s.staged && s.previewVerse?.canonical === item.canonical);
  const v = item.verse;
  return (
    <li data-deck-item={item.canonical} className="flex items-center gap-1.5 rounded-md px-1 py-1 text-sm">
      <Button variant="ghost" size="icon-sm" className="size-6 text-primary-fg" aria-label={`Unpin ${v.reference}`} title="Unpin" onClick={() => c.current.togglePin(item.id)}>
        <PinOffIcon className="size-3.5" />
      </Button>
      {onAir && <span title="Live on the audience output" className="size-2 shrink-0 rounded-full bg-live" />}
      {onPreview && <span title={STAGED_TITLE} className="size-2 shrink-0 rounded-full bg-warning" />}
      <span className="shrink-0 font-semibold">{v.reference}</span>
      <span className="min-w-0 flex-1 truncate text-xs text-muted-foreground">{v.text}</span>
      <Button variant="ghost" size="icon-sm" className="size-6" aria-label={`Preview ${v.reference}`} title="Stage to Preview — Space to take" onClick={() => c.current.stageVerse(v)}>
        <EyeIcon className="size-3.5" />
      </Button>
      <PresentButton compact verse={v} onPresent={() => void c.current.presentDeckItem(item)} />
    </li>
  );
});

export const OnDeckCard = memo(function OnDeckCard() {
  const c = useConsoleActions();
  const deck = useConsoleValue((s) => s.deck);
  const { pinned, unpinned } = useMemo(() => deckGroups(deck), [deck]);
  const drag = useLatePart(deckDrag);
  // Kept here, not in the rows: the drag code arriving draws the rows anew.
  const [openIds, setOpenIds] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = useCallback(
    (id: string) =>
      setOpenIds((ids) => {
        const next = new Set(ids);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  const reorder = useCallback((id: string, overId: string | null) => c.current.reorderDeck(id, overId), [c]);
  // A row enters with motion once: not again when the drag code arriving draws it anew.
  const firstSeen = useRef(new Map<string, boolean>());
  for (const item of unpinned) if (!firstSeen.current.has(item.id)) firstSeen.current.set(item.id, drag !== null);
  useEffect(() => {
    const ids = new Set(deck.map((i) => i.id));
    for (const id of firstSeen.current.keys()) if (!ids.has(id)) firstSeen.current.delete(id);
  });
  const rowProps = (item: OnDeckItem): DeckRowProps & { key: string } => ({
    key: item.id,
    item,
    open: openIds.has(item.id),
    onToggle: toggle,
    entering: firstSeen.current.get(item.id) === (drag !== null),
  });
  const waiting = (
    <ul aria-label="Waiting verses" className="flex flex-col gap-1.5">
      {unpinned.map((item) => {
        const { key, ...props } = rowProps(item);
        return drag ? <drag.SortableDeckRow key={key} {...props} /> : <DeckRow key={key} {...props} drag={WAITING_DRAG} />;
      })}
    </ul>
  );

  return (
    <section id="staging-queue" aria-label="On Deck" className="flex h-full min-h-0 flex-col">
      <div className="flex h-8 shrink-0 items-center gap-2 px-4">
        <h2 className="text-sm font-semibold tracking-tight">On Deck</h2>
        {deck.length > 0 && <Badge variant="secondary">{deck.length}</Badge>}
        {unpinned.length > 0 && (
          <Button variant="ghost" size="icon-sm" className="ml-auto size-7" aria-label="Clear unpinned verses from On Deck" title="Clear unpinned" onClick={() => c.current.clearUnpinned()}>
            <Trash2Icon />
          </Button>
        )}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-2">
        {deck.length === 0 ? (
          <div className="flex h-full min-h-32 flex-col items-center justify-center gap-2 px-4 text-center text-muted-foreground">
            <ListIcon className="size-6 opacity-60" />
            <p className="text-sm font-medium text-foreground/80">Nothing on deck</p>
            <p className="max-w-[34ch] text-xs">Detected verses, suggestions, and queued picks land here. Present, Pin, or Dismiss each one.</p>
          </div>
        ) : (
          <>
            {pinned.length > 0 && (
              <>
                <ul aria-label="Pinned verses" className="flex flex-col">
                  {pinned.map((item) => (
                    <PinnedRow key={item.id} item={item} />
                  ))}
                </ul>
                <hr className="my-1.5 border-border" />
              </>
            )}
            {drag ? (
              <drag.DeckSortable ids={unpinned.map((i) => i.id)} onReorder={reorder}>
                {waiting}
              </drag.DeckSortable>
            ) : (
              waiting
            )}
          </>
        )}
      </div>
      <FullLog />
    </section>
  );
});
