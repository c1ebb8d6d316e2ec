import { memo, useState } from 'react';
import { ChevronDownIcon, ChevronRightIcon, DownloadIcon } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuTrigger } from '@/components/late/late-popups';
import { useConsoleActions, useConsoleValue } from './ConsoleContext';
import type { HistoryEntry } from './types';
import { ConfidenceBadge } from './panels/indicators';
import { Pulse } from './Pulse';

/** One logged verse; drawn again only when it stops (or starts) being the newest. */
const HistoryRow = memo(function HistoryRow({ entry, newest }: { entry: HistoryEntry; newest: boolean }) {
  const c = useConsoleActions();
  return (
    <li>
      <button
        type="button"
        title="Click to re-broadcast"
        onClick={() => void c.current.rebroadcastEntry(entry)}
        className="group flex w-full flex-col gap-0.5 rounded-md px-2 py-1.5 text-left hover:bg-accent"
      >
        <span className="flex w-full items-center gap-1.5 text-sm">
          {newest && <Pulse className="size-1.5 rounded-full bg-live" />}
          <span className="font-medium">{entry.verse.reference}</span>
          <span className="ml-auto"><ConfidenceBadge confidence={entry.verse.confidence} /></span>
        </span>
        <span className={cn('w-full truncate text-xs text-muted-foreground group-hover:whitespace-normal')}>{entry.verse.text}</span>
      </button>
    </li>
  );
});

/** The broadcast history under the deck: toggle, export menu, clear, and re-broadcast rows. */
export const FullLog = memo(function FullLog() {
  const c = useConsoleActions();
  const history = useConsoleValue((s) => s.history);
  const [open, setOpen] = useState(false);
  const empty = history.length === 0;

  return (
    <div className="shrink-0 border-t border-border px-3 pt-2">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex w-full items-center gap-1.5 py-1 text-xs font-medium text-muted-foreground hover:text-foreground">
        {open ? <ChevronDownIcon className="size-3.5" /> : <ChevronRightIcon className="size-3.5" />}
        Full log
        {!empty && <Badge variant="secondary" className="h-4 px-1.5 text-[10px]">{history.length}</Badge>}
      </button>
      {open && (
        <div className="pb-2">
          <div className="flex items-center gap-1.5 py-1.5">
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline" size="sm" className="h-7 text-xs" disabled={empty}>
                  <DownloadIcon className="size-3.5" />
                  Export
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="start">
                <DropdownMenuLabel>Format</DropdownMenuLabel>
                <DropdownMenuItem onSelect={() => void c.current.exportHistory('csv')}>CSV Spreadsheet</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => void c.current.exportHistory('excel')}>Excel (XLSX)</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => void c.current.exportHistory('json')}>JSON Data</DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <Button variant="destructive" size="sm" className="h-7 text-xs" disabled={empty} onClick={() => c.current.clearHistory()}>
              Clear
            </Button>
          </div>
          {empty ? (
            <p className="py-2 text-xs text-muted-foreground">No broadcasts logged yet.</p>
          ) : (
            <ul aria-label="Broadcast history" className="max-h-[280px] overflow-y-auto">
              {[...history].reverse().map((entry, i) => (
                <HistoryRow key={`${entry.detectedAt}-${history.length - i}`} entry={entry} newest={i === 0} />
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
});
