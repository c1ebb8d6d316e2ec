import { useEffect, useRef, useState, type KeyboardEvent, type HTMLAttributes } from 'react';
import { EyeIcon, GripVerticalIcon, ListIcon, PinIcon, PinOffIcon, SendIcon, Trash2Icon, XIcon } from 'lucide-react';
import { latePart, useLatePart } from '@/components/chrome/latePart';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import type { ScriptureVerse } from '@/lib/scripture';
import { useConsole } from './ConsoleContext';
import { countdownFraction, deckGroups } from './rules/deck';
import { FullLog } from './FullLog';
import type { OnDeckItem } from './types';

/** Drag and drop of the waiting verses: it arrives right after the console has drawn. */
const deckDrag = latePart(() => import('./deckDrag'), (m) => m);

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

/** What dragging lends a waiting row once it has arrived. */
export interface RowDrag {
  attributes: HTMLAttributes<HTMLElement>;
  listeners: HTMLAttributes<HTMLElement> | undefined;
  setNodeRef: (node: HTMLElement | null) => void;
  transform: { x: number; y: number } | null;
  transition: string | undefined;
  isDragging: boolean;
}

export interface DeckRowProps {
  item: OnDeckItem;
  now: number;
  open: boolean;
  onToggle: () => void;
  /** Whether the row plays its entry motion (not when only the drag code arriving drew it anew). */
  entering: boolean;
}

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

/** A waiting row; `drag` once drag and drop has arrived. */
export function DeckRow({ item, now, open, onToggle: toggle, entering, drag }: DeckRowProps & { drag: RowDrag | null }) {
  const c = useConsole();
  const { state } = c;
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = drag ?? {
    attributes: {},
    listeners: waitingHandle(),
    setNodeRef: undefined,
    transform: null,
    transition: undefined,
    isDragging: false,
  };
  const v = item.verse;
  const reading = v.match_kind === 'reading';
  const onAir = state.programVerse?.canonical === item.canonical;
  const onPreview = state.staged && state.previewVerse?.canonical === item.canonical;
  const strongManual = state.broadcastMode === 'manual' && ((v.match_kind ?? 'direct') === 'direct' || item.confidence >= 0.95);
  const leaving = state.removingIds.has(item.id);
  const fraction = countdownFraction(item, now);

  return (
    <li
      ref={setNodeRef}
      style={{ transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined, transition }}
      data-deck-item={item.canonical}
      className={cn(
        'group relative rounded-lg border border-border bg-raised/60 py-2 pl-3 pr-2',
        entering && allowMotion() && 'queue-item-in',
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
  const drag = useLatePart(deckDrag);
  // Kept here, not in the rows: the drag code arriving draws the rows anew.
  const [openIds, setOpenIds] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = (id: string) =>
    setOpenIds((ids) => {
      const next = new Set(ids);
      if (!next.delete(id)) next.add(id);
      return next;
    });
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
    now,
    open: openIds.has(item.id),
    onToggle: () => toggle(item.id),
    entering: firstSeen.current.get(item.id) === (drag !== null),
  });
  const waiting = (
    <ul aria-label="Waiting verses" className="flex flex-col gap-1.5">
      {unpinned.map((item) => {
        const { key, ...props } = rowProps(item);
        return drag ? <drag.SortableDeckRow key={key} {...props} /> : <DeckRow key={key} {...props} drag={null} />;
      })}
    </ul>
  );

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
            {drag ? (
              <drag.DeckSortable ids={unpinned.map((i) => i.id)} onReorder={c.reorderDeck}>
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
}
