import { useMemo, useState } from 'react';
import {
  ArchiveIcon,
  ChevronDownIcon,
  ClipboardIcon,
  FileCodeIcon,
  FileTextIcon,
  FileTypeIcon,
  Loader2Icon,
  MoreHorizontalIcon,
  PrinterIcon,
  Trash2Icon,
} from 'lucide-react';
import { Tabs } from 'radix-ui';
import { getSetting, setSetting, SETTINGS_KEYS } from '../../lib/config';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../components/ui/dropdown-menu';
import { AutoSavedBadge } from './AutoSavedBadge';
import { formatDuration, formatSermonDate, plural } from './format';
import { OutlineTab } from './OutlineTab';
import { groupScripturePassages, isScriptureSort, type ScriptureSort } from './passages';
import { QuotesTab } from './QuotesTab';
import { ScripturesTab } from './ScripturesTab';
import { exportOutline } from './sermonExports';
import { LoadingLine } from './Spinner';
import { TranscriptTab } from './TranscriptTab';
import type { SermonDetail } from './types';
import { useSermonDetail } from './useSermonDetail';

const readSort = (): ScriptureSort => {
  const stored = getSetting<unknown>(SETTINGS_KEYS.libraryScriptureSort);
  return isScriptureSort(stored) ? stored : 'realtime';
};

function MetaLine({ sermon, references }: { sermon: SermonDetail; references: number }) {
  const parts = [
    sermon.preacher ? <span className="font-medium text-primary-fg">{sermon.preacher}</span> : null,
    formatSermonDate(sermon) || null,
    formatDuration(sermon.duration_s) || null,
    sermon.translation ? sermon.translation.toUpperCase() : null,
    references > 0 ? plural(references, 'reference') : null,
  ].filter((p) => p !== null);
  return (
    <p className="flex flex-wrap items-center gap-x-2 text-sm text-muted-foreground" data-sermon-meta="">
      {parts.map((p, i) => (
        <span key={i} className="flex items-center gap-2">
          {i > 0 && <span aria-hidden="true">·</span>}
          {p}
        </span>
      ))}
    </p>
  );
}

function Actions({
  sermon,
  keeping,
  onKeep,
  onDelete,
}: {
  sermon: SermonDetail;
  keeping: boolean;
  onKeep: () => void;
  onDelete: () => Promise<boolean>;
}) {
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);

  if (confirming) {
    return (
      <div className="flex items-center gap-2">
        <Button
          variant="destructive"
          size="sm"
          disabled={deleting}
          onClick={async () => {
            setDeleting(true);
            const deleted = await onDelete();
            setDeleting(false);
            if (deleted) window.location.assign('/library');
          }}
        >
          {deleting ? <Loader2Icon className="animate-spin" aria-hidden="true" /> : <Trash2Icon aria-hidden="true" />}
          Confirm delete
        </Button>
        <Button variant="ghost" size="sm" onClick={() => setConfirming(false)}>
          Cancel
        </Button>
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2">
      {sermon.auto_saved && (
        <Button size="sm" disabled={keeping} onClick={onKeep}>
          {keeping ? <Loader2Icon className="animate-spin" aria-hidden="true" /> : <ArchiveIcon aria-hidden="true" />}
          Keep in Library
        </Button>
      )}
      {sermon.outline && (
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline" size="sm">
              Export outline <ChevronDownIcon aria-hidden="true" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuItem onSelect={() => void exportOutline(sermon, 'clipboard')}>
              <ClipboardIcon aria-hidden="true" /> Copy to clipboard
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportOutline(sermon, 'pdf')}>
              <PrinterIcon aria-hidden="true" /> Save as PDF (print)…
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportOutline(sermon, 'docx')}>
              <FileTypeIcon aria-hidden="true" /> Word (.docx)
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportOutline(sermon, 'text')}>
              <FileTextIcon aria-hidden="true" /> Plain text
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => void exportOutline(sermon, 'markdown')}>
              <FileCodeIcon aria-hidden="true" /> Markdown
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      )}
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="icon-sm" aria-label="More actions" title="More actions">
            <MoreHorizontalIcon />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem variant="destructive" onSelect={() => setConfirming(true)}>
            <Trash2Icon aria-hidden="true" /> Delete sermon
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}

const tabClass = cn(
  'inline-flex items-center gap-1.5 rounded-md px-3 py-1.5 text-sm font-medium text-muted-foreground outline-none transition-colors',
  'hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50',
  'data-[state=active]:bg-card data-[state=active]:text-foreground data-[state=active]:shadow-sm',
);

function Count({ n }: { n: number }) {
  return n > 0 ? <span className="rounded bg-muted px-1.5 text-xs tabular-nums">{n}</span> : null;
}

/** One sermon: heading, actions and the outline, quotes, transcript and scriptures tabs. */
export function SermonDetailView({ sermonId }: { sermonId: string }) {
  const { load, busy, keeping, generate, keep, remove } = useSermonDetail(sermonId);
  const [sort, setSort] = useState<ScriptureSort>(readSort);
  const sermon = load.status === 'ready' ? load.sermon : null;
  const grouped = useMemo(() => groupScripturePassages(sermon?.scriptures, sort), [sermon, sort]);

  if (load.status === 'loading') return <LoadingLine />;
  if (!sermon) return <p className="py-16 text-center text-sm text-muted-foreground">Sermon not found.</p>;

  const changeSort = (next: ScriptureSort) => {
    setSort(next);
    setSetting(SETTINGS_KEYS.libraryScriptureSort, next);
  };

  return (
    <article className="flex flex-col gap-6" data-sermon={sermon.id}>
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex min-w-0 flex-col gap-2">
          <div className="flex items-center gap-2 text-[11px] font-semibold uppercase tracking-[0.14em] text-muted-foreground">
            Sermon archive
            {sermon.auto_saved && <AutoSavedBadge className="normal-case tracking-normal" />}
          </div>
          <h1 className="font-display text-3xl font-semibold leading-tight tracking-tight">{sermon.title}</h1>
          <MetaLine sermon={sermon} references={grouped.passageCount} />
        </div>
        <Actions sermon={sermon} keeping={keeping} onKeep={() => void keep()} onDelete={remove} />
      </header>

      <Tabs.Root defaultValue="outline" className="flex flex-col gap-4">
        <Tabs.List className="inline-flex w-fit items-center gap-1 rounded-lg border border-border bg-raised p-1">
          <Tabs.Trigger value="outline" className={tabClass}>
            Outline
          </Tabs.Trigger>
          <Tabs.Trigger value="quotes" className={tabClass}>
            Quotes <Count n={sermon.quotes.length} />
          </Tabs.Trigger>
          <Tabs.Trigger value="transcript" className={tabClass}>
            Transcript
          </Tabs.Trigger>
          <Tabs.Trigger value="scriptures" className={tabClass}>
            Scriptures <Count n={grouped.passageCount} />
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="outline" className="outline-none">
          <OutlineTab sermon={sermon} busy={busy.outline} onGenerate={() => void generate('outline')} />
        </Tabs.Content>
        <Tabs.Content value="quotes" className="outline-none">
          <QuotesTab sermon={sermon} busy={busy.quotes} onGenerate={() => void generate('quotes')} />
        </Tabs.Content>
        <Tabs.Content value="transcript" className="outline-none">
          <TranscriptTab sermon={sermon} />
        </Tabs.Content>
        <Tabs.Content value="scriptures" className="outline-none">
          <ScripturesTab grouped={grouped} sort={sort} onSortChange={changeSort} />
        </Tabs.Content>
      </Tabs.Root>
    </article>
  );
}
