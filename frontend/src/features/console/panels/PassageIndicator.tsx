// Where the verse on air lies in the passage the service detected: "Romans 8:28–30 · 2/3".
import { BookOpenIcon, XIcon } from 'lucide-react';
import type { Passage } from '../types';

/** The verse's place in the passage, 1 to count; null without a verse. */
export function passagePosition(passage: Passage, verse: number | null): { position: number; count: number } | null {
  const count = passage.end - passage.start + 1;
  if (verse === null) return null;
  return { position: Math.min(count, Math.max(1, verse - passage.start + 1)), count };
}

export function PassageIndicator({ passage, verse, onDismiss }: { passage: Passage; verse: number | null; onDismiss: () => void }) {
  const pos = passagePosition(passage, verse);
  return (
    <span className="inline-flex items-center gap-1.5 rounded-full border border-border bg-raised py-0.5 pl-2 pr-0.5 text-xs" data-passage-indicator="">
      <BookOpenIcon className="size-3.5 text-muted-foreground" />
      <span className="font-medium tabular-nums">
        {passage.bookName} {passage.chapter}:{passage.start}–{passage.end}
        {pos && <span className="text-muted-foreground"> · {pos.position}/{pos.count}</span>}
      </span>
      <button type="button" aria-label="Dismiss passage indicator" title="Dismiss" onClick={onDismiss} className="rounded-full p-0.5 text-muted-foreground hover:bg-accent hover:text-foreground">
        <XIcon className="size-3" />
      </button>
    </span>
  );
}
