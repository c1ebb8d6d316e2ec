import { useRef, useState, type KeyboardEvent } from 'react';
import { CopyIcon, DownloadIcon, FilterIcon, LockIcon, MoreHorizontalIcon, PlusIcon, Trash2Icon, UploadIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { CollapsibleHeader } from '@/components/ui/collapsible-header';
import { Input } from '@/components/ui/input';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import { ThemeThumbnail } from '@/components/stage/ThemeThumbnail';
import { BUILTIN_PRESETS, isBuiltinPreset } from '@/lib/theme/presets';
import type { ThemePreset } from '@/lib/theme/types';

export type LibraryFilter = 'all' | 'builtin' | 'custom';
const FILTERS: { value: LibraryFilter; label: string }[] = [
  { value: 'all', label: 'All themes' },
  { value: 'builtin', label: 'Built-in' },
  { value: 'custom', label: 'Custom' },
];

/** Built-in themes then saved ones, narrowed by kind and by a name search. */
export function libraryThemes(presets: ThemePreset[], filter: LibraryFilter, search: string): ThemePreset[] {
  const q = search.trim().toLowerCase();
  return [...BUILTIN_PRESETS, ...presets].filter((p) => {
    const builtin = isBuiltinPreset(p);
    if (filter === 'builtin' && !builtin) return false;
    if (filter === 'custom' && builtin) return false;
    return !q || (p.name ?? '').toLowerCase().includes(q);
  });
}

export interface LibraryPanelProps {
  presets: ThemePreset[];
  activeId: string | null;
  loadedId: string;
  currentDraft: ThemePreset;
  isDirty: boolean;
  onSelect: (preset: ThemePreset) => void;
  onNewFrom: (source: ThemePreset | null) => void;
  onImportFile: (file: File | null) => void;
  onExportAll: () => void;
  onDuplicate: (preset: ThemePreset) => void;
  onExportOne: (preset: ThemePreset) => void;
  onDelete: (id: string) => void;
  collapsed?: boolean;
  onToggleCollapsed?: () => void;
  className?: string;
}

export function LibraryPanel(props: LibraryPanelProps) {
  const { presets, collapsed, onToggleCollapsed, className } = props;
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<LibraryFilter>('all');
  const fileInput = useRef<HTMLInputElement>(null);
  const shown = libraryThemes(presets, filter, search);
  const filterLabel = FILTERS.find((f) => f.value === filter)!.label;

  return (
    <section className={cn('flex min-h-0 flex-col', className)} aria-label="Themes">
      <div className="flex items-center justify-between px-3 py-2">
        <CollapsibleHeader open={!collapsed} onToggle={onToggleCollapsed}>
          Themes
        </CollapsibleHeader>
        <NewThemeMenu draft={props.currentDraft} onNewFrom={props.onNewFrom} />
      </div>
      {!collapsed && (
        <>
          <div className="flex items-center gap-1 px-2 pb-2">
            <Input
              size="sm"
              type="search"
              placeholder="Search themes…"
              aria-label="Search themes"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              className="flex-1"
            />
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button
                  size="icon"
                  variant="ghost"
                  className={cn('size-8', filter !== 'all' && 'bg-primary/15 text-primary-fg')}
                  aria-label={`Filter: ${filterLabel}`}
                  title={`Filter: ${filterLabel}`}
                >
                  <FilterIcon />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                <DropdownMenuLabel>Show</DropdownMenuLabel>
                <DropdownMenuRadioGroup value={filter} onValueChange={(v) => setFilter(v as LibraryFilter)}>
                  {FILTERS.map((f) => (
                    <DropdownMenuRadioItem key={f.value} value={f.value}>
                      {f.label}
                    </DropdownMenuRadioItem>
                  ))}
                </DropdownMenuRadioGroup>
              </DropdownMenuContent>
            </DropdownMenu>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button size="icon" variant="ghost" className="size-8" aria-label="Library actions" title="Import / Export">
                  <MoreHorizontalIcon />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                <DropdownMenuItem onSelect={() => fileInput.current?.click()}>
                  <UploadIcon /> Import…
                </DropdownMenuItem>
                <DropdownMenuSeparator />
                <DropdownMenuItem disabled={presets.length === 0} onSelect={props.onExportAll}>
                  <DownloadIcon /> Export all
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <input
              ref={fileInput}
              type="file"
              hidden
              accept="application/json,.json"
              data-library-import=""
              onChange={(e) => {
                const file = e.target.files?.[0] ?? null;
                e.target.value = '';
                props.onImportFile(file);
              }}
            />
          </div>
          <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
            {shown.length === 0 ? (
              <p className="px-1 py-4 text-center text-xs text-muted-foreground">No themes match.</p>
            ) : (
              <ul className="flex flex-col gap-2">
                {shown.map((p) => (
                  <ThemeCard key={p.id} preset={p} {...props} />
                ))}
              </ul>
            )}
          </div>
        </>
      )}
    </section>
  );
}

function ThemeCard({ preset, ...props }: { preset: ThemePreset } & LibraryPanelProps) {
  const builtin = isBuiltinPreset(preset);
  const loaded = props.loadedId === preset.id;
  const select = () => props.onSelect(preset);
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      select();
    }
  };
  const act = (fn: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    fn();
  };
  const name = preset.name;
  return (
    <li>
      <div
        role="button"
        tabIndex={0}
        aria-current={loaded || undefined}
        data-theme-card={preset.id}
        onClick={select}
        onKeyDown={onKey}
        className={cn(
          'group flex cursor-pointer flex-col gap-1.5 rounded-lg border p-2 outline-none transition-colors focus-visible:ring-2 focus-visible:ring-ring/50',
          loaded ? 'border-primary bg-primary/10' : 'border-border hover:bg-accent/50',
        )}
      >
        <div className="flex min-h-6 items-center gap-1.5">
          {builtin && <LockIcon aria-label="Built-in" className="size-3 shrink-0 text-muted-foreground" />}
          <span className="min-w-0 flex-1 truncate text-sm">{name}</span>
          {loaded && props.isDirty && <span title="Unsaved changes" className="size-1.5 shrink-0 rounded-full bg-amber-400" />}
          {props.activeId === preset.id && (
            <span className="rounded bg-live/20 px-1.5 text-[10px] font-semibold uppercase text-live">Active</span>
          )}
          <span className="hidden items-center gap-0.5 group-focus-within:flex group-hover:flex">
            <IconAction label={`Duplicate ${name}`} onClick={act(() => props.onDuplicate(preset))}>
              <CopyIcon />
            </IconAction>
            {!builtin && (
              <>
                <IconAction label={`Export ${name}`} onClick={act(() => props.onExportOne(preset))}>
                  <DownloadIcon />
                </IconAction>
                <IconAction label={`Delete ${name}`} onClick={act(() => props.onDelete(preset.id))} destructive>
                  <Trash2Icon />
                </IconAction>
              </>
            )}
          </span>
        </div>
        <ThemeThumbnail preset={preset} />
      </div>
    </li>
  );
}

function IconAction({ label, onClick, children, destructive }: { label: string; onClick: (e: React.MouseEvent) => void; children: React.ReactNode; destructive?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={cn('rounded p-0.5 text-muted-foreground hover:text-foreground [&_svg]:size-3.5', destructive && 'hover:text-destructive')}
    >
      {children}
    </button>
  );
}

function NewThemeMenu({ draft, onNewFrom }: { draft: ThemePreset; onNewFrom: (source: ThemePreset | null) => void }) {
  const [open, setOpen] = useState(false);
  const choose = (source: ThemePreset | null) => {
    setOpen(false);
    onNewFrom(source);
  };
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button size="sm" variant="ghost" className="h-7 gap-1 px-2">
          <PlusIcon /> New
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-72 p-2">
        <h4 className="px-1 pb-2 text-xs font-semibold uppercase tracking-wider text-muted-foreground">Start from</h4>
        <div className="grid grid-cols-2 gap-2">
          <button type="button" onClick={() => choose(draft)} className="col-span-2 flex items-center gap-2 rounded-md border border-border p-1.5 text-left hover:bg-accent">
            <ThemeThumbnail preset={draft} className="w-24 shrink-0" />
            <span className="flex min-w-0 flex-col">
              <span className="text-sm">Current theme</span>
              <span className="truncate text-xs text-muted-foreground">Copy of “{draft.name}”</span>
            </span>
          </button>
          {BUILTIN_PRESETS.map((p) => (
            <button key={p.id} type="button" onClick={() => choose(p)} className="flex flex-col gap-1 rounded-md border border-border p-1.5 text-left hover:bg-accent">
              <ThemeThumbnail preset={p} />
              <span className="truncate text-xs">{p.name}</span>
            </button>
          ))}
          <button type="button" onClick={() => choose(null)} className="col-span-2 rounded-md border border-dashed border-border p-2 text-sm hover:bg-accent">
            Blank
          </button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
