import { useEffect, useState, type KeyboardEvent } from 'react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { EyeIcon, GripVerticalIcon, ListIcon, PinIcon, PinOffIcon, SendIcon, Trash2Icon, XIcon } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import type { ScriptureVerse } from '@/lib/scripture';
import { useConsole } from './ConsoleContext';
import { countdownFraction, deckGroups } from './rules/deck';
import { FullLog } from './FullLog';
import type { OnDeckItem } from './types';

const STAGED_TITLE = 'Staged on Preview — Space to take, X to discard';
const FRESH_RING_MS = 1500;
const allowMotion = () => typeof window === 'undefined' || !window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;

/** The shared "Present" button of deck rows and the Bible Reader. */
export function PresentButton({ verse, onPresent, compact = false, disabled }: { verse: ScriptureVerse; onPresent: () => void; compact?: boolean; disabled?: boolean }) {
  return (
    <Button
      variant="outline"
      size="sm"
      disabled={disabled}
      aria-label={`Present ${verse.reference} to the audience`}
      onClick={(e) => {
        e.stopPropagation();
        onPresent();
      }}
      className={cn(compact ? 'h-6 gap-1 px-2 text-xs' : 'h-7 px-2.5 text-xs')}
    >
      <SendIcon className="size-3.5" />
      Present
    </Button>
  );
}

function useNow(intervalMs: number) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(t);
  }, [intervalMs]);
  return now;
}

function CountdownRing({ fraction }: { fraction: number }) {
  const r = 6;
  const length = 2 * Math.PI * r;
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" className="shrink-0 -rotate-90 text-muted-foreground" aria-hidden>
      <title>Auto-clears as it ages</title>
      <circle cx="8" cy="8" r={r} fill="none" stroke="currentColor" strokeOpacity={0.2} strokeWidth="2" />
      <circle cx="8" cy="8" r={r} fill="none" stroke="currentColor" strokeWidth="2" strokeDasharray={length} strokeDashoffset={length * (1 - fraction)} strokeLinecap="round" />
    </svg>
  );
}

function confidenceDot(confidence: number) {
  if (confidence >= 0.9) return null;
  return (
    <span
      title={`${Math.round(confidence * 100)}% confidence`}
      className={cn('size-2 shrink-0 rounded-full', confidence >= 0.7 ? 'bg-yellow-400' : 'bg-orange-500')}
    />
  );
}

function SortableRow({ item, now }: { item: OnDeckItem; now: number }) {
  const c = useConsole();
  const { state } = c;
  const [open, setOpen] = useState(false);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: item.id });
  const v = item.verse;
  const reading = v.match_kind === 'reading';
  const onAir = state.programVerse?.canonical === item.canonical;
  const onPreview = state.staged && state.previewVerse?.canonical === item.canonical;
  const strongManual = state.broadcastMode === 'manual' && ((v.match_kind ?? 'direct') === 'direct' || item.confidence >= 0.95);
  const leaving = state.removingIds.has(item.id);
  const fraction = countdownFraction(item, now);
  const toggle = () => setOpen((o) => !o);

  return (
    <li
      ref={setNodeRef}
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition }}
      data-deck-item={item.canonical}
      className={cn(
        'group relative rounded-lg border border-border bg-raised/60 py-2 pl-3 pr-2',
        allowMotion() && 'queue-item-in',
        leaving && 'queue-item-out',
        isDragging && 'z-10 shadow-lg',
        reading && 'border-l-4 border-l-live bg-live/10',
        !reading && v.featured && 'border-l-4 border-l-primary',
        !reading && strongManual && 'border-l-4 border-l-primary bg-primary/10',
        strongManual && now - item.added_at < FRESH_RING_MS && 'ring-2 ring-primary/60',
      )}
    >
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        onClick={toggle}
        onKeyDown={(e: KeyboardEvent) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            e.stopPropagation();
            toggle();
          }
        }}
        className="cursor-pointer outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
      >
        <div className="flex items-center gap-1.5">
          <button
            type="button"
            aria-label={`Drag ${v.reference} to reorder`}
            className="-ml-1 cursor-grab touch-none text-muted-foreground hover:text-foreground"
            onClick={(e) => e.stopPropagation()}
            {...attributes}
            {...listeners}
          >
            <GripVerticalIcon className="size-3.5" />
          </button>
          {fraction !== null && <CountdownRing fraction={fraction} />}
          {reading && <span className="size-2 shrink-0 animate-pulse rounded-full bg-live" />}
          <span className="truncate text-sm font-bold">{v.reference}</span>
          {confidenceDot(item.confidence)}
          {reading ? (
            <Badge variant="outline" title="The speaker is reading this verse aloud right now" className="border-live/50 text-live">
              Reading
            </Badge>
          ) : (
            v.featured && (
              <Badge variant="outline" title="Most likely the first verse of the chapter the speaker just named">
                Likely 1st
              </Badge>
            )
          )}
          {onAir && (
            <Badge
              title="This verse is live on the audience output — it stays here counting down so you can retain it (Pin) or re-present"
              className="bg-live text-live-foreground"
            >
              On air
            </Badge>
          )}
          {onPreview && (
            <Badge title="This verse is staged on Preview — Space to take, X to discard" className="bg-warning text-black">
              On preview
            </Badge>
          )}
        </div>
        <p className={cn('mt-0.5 pr-1 text-xs text-muted-foreground', !open && 'line-clamp-2')}>{v.text}</p>
      </div>
      <div className="absolute right-1.5 top-1.5 flex items-center gap-0.5 rounded-md bg-card/95 opacity-0 shadow-sm transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
        <PresentButton verse={v} onPresent={() => void c.presentDeckItem(item)} />
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Preview ${v.reference}`} title="Stage to Preview — Space to take" onClick={(e) => (e.stopPropagation(), c.stageVerse(v))}>
          <EyeIcon />
        </Button>
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Pin ${v.reference}`} title="Pin to keep" onClick={(e) => (e.stopPropagation(), c.togglePin(item.id))}>
          <PinIcon />
        </Button>
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Dismiss ${v.reference}`} title="Dismiss" onClick={(e) => (e.stopPropagation(), c.dismissDeckItem(item.id))}>
          <XIcon />
        </Button>
      </div>
    </li>
  );
}

function PinnedRow({ item }: { item: OnDeckItem }) {
  const c = useConsole();
  const { state } = c;
  const v = item.verse;
  return (
    <li data-deck-item={item.canonical} className="flex items-center gap-1.5 rounded-md px-1 py-1 text-sm">
      <Button variant="ghost" size="icon-sm" className="size-6 text-primary-fg" aria-label={`Unpin ${v.reference}`} title="Unpin" onClick={() => c.togglePin(item.id)}>
        <PinOffIcon className="size-3.5" />
      </Button>
      {state.programVerse?.canonical === item.canonical && <span title="Live on the audience output" className="size-2 shrink-0 rounded-full bg-live" />}
      {state.staged && state.previewVerse?.canonical === item.canonical && <span title={STAGED_TITLE} className="size-2 shrink-0 rounded-full bg-warning" />}
      <span className="shrink-0 font-semibold">{v.reference}</span>
      <span className="min-w-0 flex-1 truncate text-xs text-muted-foreground">{v.text}</span>
      <Button variant="ghost" size="icon-sm" className="size-6" aria-label={`Preview ${v.reference}`} title="Stage to Preview — Space to take" onClick={() => c.stageVerse(v)}>
        <EyeIcon className="size-3.5" />
      </Button>
      <PresentButton compact verse={v} onPresent={() => void c.presentDeckItem(item)} />
    </li>
  );
}

export function OnDeckCard() {
  const c = useConsole();
  const { deck } = c.state;
  const { pinned, unpinned } = deckGroups(deck);
  const now = useNow(1000);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));
  const onDragEnd = (e: DragEndEvent) => c.reorderDeck(String(e.active.id), e.over ? String(e.over.id) : null);

  return (
    <section id="staging-queue" aria-label="On Deck" className="flex h-full min-h-0 flex-col">
      <div className="flex h-8 shrink-0 items-center gap-2 px-4">
        <h2 className="text-sm font-semibold tracking-tight">On Deck</h2>
        {deck.length > 0 && <Badge variant="secondary">{deck.length}</Badge>}
        {unpinned.length > 0 && (
          <Button variant="ghost" size="icon-sm" className="ml-auto size-7" aria-label="Clear unpinned verses from On Deck" title="Clear unpinned" onClick={c.clearUnpinned}>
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
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
              <SortableContext items={unpinned.map((i) => i.id)} strategy={verticalListSortingStrategy}>
                <ul aria-label="Waiting verses" className="flex flex-col gap-1.5">
                  {unpinned.map((item) => (
                    <SortableRow key={item.id} item={item} now={now} />
                  ))}
                </ul>
              </SortableContext>
            </DndContext>
          </>
        )}
      </div>
      <FullLog />
    </section>
  );
}
