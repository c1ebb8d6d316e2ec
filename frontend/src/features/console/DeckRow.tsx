// A waiting verse of On Deck: its row, drawn alike before and after drag and drop has arrived.
import { memo, useEffect, useState, type HTMLAttributes, type KeyboardEvent } from 'react';
import { EyeIcon, GripVerticalIcon, PinIcon, SendIcon, XIcon } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import type { ScriptureVerse } from '@/lib/scripture';
import { useConsoleActions, useConsoleValue } from './ConsoleContext';
import { useSecondClock } from './useSecondClock';
import { countdownFraction } from './rules/deck';
import { Pulse } from './Pulse';
import type { OnDeckItem } from './types';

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

/** The ring of an item with a lifetime: the one part of a row drawn every second. */
function CountdownRing({ item }: { item: OnDeckItem }) {
  const fraction = countdownFraction(item, useSecondClock()) ?? 0;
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

/** Whether an item added at `addedAt` is still within its first `ms` on deck (one timer, then nothing). */
function useFresh(addedAt: number, ms: number): boolean {
  const fresh = addedAt + ms > Date.now();
  const [, expire] = useState(0);
  useEffect(() => {
    if (!fresh) return;
    const t = setTimeout(() => expire((n) => n + 1), addedAt + ms - Date.now());
    return () => clearTimeout(t);
  }, [fresh, addedAt, ms]);
  return fresh;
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

/** What dragging lends a waiting row: drag and drop's own once it has arrived, else the card's stand-in. */
export interface RowDrag {
  attributes: HTMLAttributes<HTMLElement>;
  listeners: HTMLAttributes<HTMLElement> | undefined;
  setNodeRef?: (node: HTMLElement | null) => void;
  transform: { x: number; y: number } | null;
  transition: string | undefined;
  isDragging: boolean;
}

export interface DeckRowProps {
  item: OnDeckItem;
  open: boolean;
  onToggle: (id: string) => void;
  /** Whether the row plays its entry motion (not when only the drag code arriving drew it anew). */
  entering: boolean;
}

/** A waiting row; `drag` is drag and drop's once it has arrived, else the card's stand-in. */
export const DeckRow = memo(function DeckRow({ item, open, onToggle, entering, drag }: DeckRowProps & { drag: RowDrag }) {
  const c = useConsoleActions();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = drag;
  const v = item.verse;
  const reading = v.match_kind === 'reading';
  const onAir = useConsoleValue((s) => s.programVerse?.canonical === item.canonical);
  const onPreview = useConsoleValue((s) => s.staged && s.previewVerse?.canonical === item.canonical);
  const strongManual = useConsoleValue((s) => s.broadcastMode === 'manual') && ((v.match_kind ?? 'direct') === 'direct' || item.confidence >= 0.95);
  const leaving = useConsoleValue((s) => s.removingIds.has(item.id));
  const fresh = useFresh(item.added_at, FRESH_RING_MS);
  const hasCountdown = countdownFraction(item) !== null;
  const toggle = () => onToggle(item.id);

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
        strongManual && fresh && 'ring-2 ring-primary/60',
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
          {hasCountdown && <CountdownRing item={item} />}
          {reading && <Pulse className="size-2 shrink-0 rounded-full bg-live" />}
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
        <PresentButton verse={v} onPresent={() => void c.current.presentDeckItem(item)} />
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Preview ${v.reference}`} title="Stage to Preview — Space to take" onClick={(e) => (e.stopPropagation(), c.current.stageVerse(v))}>
          <EyeIcon />
        </Button>
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Pin ${v.reference}`} title="Pin to keep" onClick={(e) => (e.stopPropagation(), c.current.togglePin(item.id))}>
          <PinIcon />
        </Button>
        <Button variant="ghost" size="icon-sm" className="size-7" aria-label={`Dismiss ${v.reference}`} title="Dismiss" onClick={(e) => (e.stopPropagation(), c.current.dismissDeckItem(item.id))}>
          <XIcon />
        </Button>
      </div>
    </li>
  );
});
