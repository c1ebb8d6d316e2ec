import { useEffect, useState } from 'react';
import { LayoutGridIcon, ListIcon, MicIcon } from 'lucide-react';
import { getRawSetting, setRawSetting } from '../../lib/config';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { listSermons, sermonPageHref } from './api';
import { AutoSavedBadge } from './AutoSavedBadge';
import { formatDuration, formatSermonDate } from './format';
import { SermonCard } from './SermonCard';
import { LoadingLine } from './Spinner';
import type { SermonSummary } from './types';

export const LIBRARY_VIEW_KEY = 'veltrane-library-view';

type LibraryView = 'grid' | 'list';

const readView = (): LibraryView => (getRawSetting(LIBRARY_VIEW_KEY) === 'list' ? 'list' : 'grid');

type ListState = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; sermons: SermonSummary[] };

function EmptyLibrary() {
  return (
    <div className="mx-auto flex max-w-lg flex-col items-center gap-4 py-20 text-center">
      <div className="flex size-14 items-center justify-center rounded-2xl bg-primary/15 text-primary-fg">
        <MicIcon className="size-7" aria-hidden="true" />
      </div>
      <h2 className="font-display text-2xl font-semibold">Your Sermons Will Live Here</h2>
      <p className="text-sm leading-relaxed text-muted-foreground">
        Transcripts, detected scriptures, and AI-generated quotes from your services will appear here. Press{' '}
        <strong className="text-foreground">Start Listening</strong> to start your first one.
      </p>
      <Button asChild size="lg" className="mt-2">
        <a href="/control">
          <MicIcon aria-hidden="true" /> Start Listening Now
        </a>
      </Button>
    </div>
  );
}

function ViewSwitch({ view, onChange }: { view: LibraryView; onChange: (v: LibraryView) => void }) {
  const option = (value: LibraryView, label: string, Icon: typeof ListIcon) => (
    <Button
      variant="ghost"
      size="icon-sm"
      aria-label={label}
      title={label}
      aria-pressed={view === value}
      onClick={() => onChange(value)}
      className={cn(view === value && 'bg-accent text-accent-foreground')}
    >
      <Icon />
    </Button>
  );
  return (
    <div className="flex items-center gap-0.5 rounded-lg border border-border p-0.5">
      {option('grid', 'Grid view', LayoutGridIcon)}
      {option('list', 'List view', ListIcon)}
    </div>
  );
}

function SermonTable({ sermons }: { sermons: SermonSummary[] }) {
  return (
    <div className="overflow-hidden rounded-xl border border-border bg-card">
      <table className="w-full text-left text-sm">
        <thead className="border-b border-border text-xs uppercase tracking-wider text-muted-foreground">
          <tr>
            <th className="px-4 py-2.5 font-medium">Title</th>
            <th className="px-4 py-2.5 font-medium">Preacher</th>
            <th className="px-4 py-2.5 font-medium">Date</th>
            <th className="px-4 py-2.5 text-right font-medium">Verses</th>
            <th className="px-4 py-2.5 text-right font-medium">Length</th>
          </tr>
        </thead>
        <tbody>
          {sermons.map((s) => (
            <tr
              key={s.id}
              data-sermon-row={s.id}
              tabIndex={0}
              onClick={() => window.location.assign(sermonPageHref(s.id))}
              onKeyDown={(e) => {
                if (e.key === 'Enter') window.location.assign(sermonPageHref(s.id));
              }}
              className="cursor-pointer border-b border-border outline-none last:border-0 hover:bg-raised focus-visible:bg-raised"
            >
              <td className="px-4 py-3">
                <span className="flex items-center gap-2 font-medium">
                  {s.title}
                  {s.auto_saved && <AutoSavedBadge />}
                </span>
              </td>
              <td className="px-4 py-3 text-muted-foreground">{s.preacher || '—'}</td>
              <td className="whitespace-nowrap px-4 py-3 text-muted-foreground">{formatSermonDate(s)}</td>
              <td className="px-4 py-3 text-right tabular-nums">{s.scripture_count || 0}</td>
              <td className="px-4 py-3 text-right tabular-nums">{formatDuration(s.duration_s) || '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** Every stored sermon, as cards or as a table, in the order the service lists them. */
export function SermonList() {
  const [state, setState] = useState<ListState>({ status: 'loading' });
  const [view, setView] = useState<LibraryView>(readView);

  useEffect(() => {
    let alive = true;
    listSermons().then(
      (sermons) => alive && setState({ status: 'ready', sermons }),
      () => alive && setState({ status: 'failed' }),
    );
    return () => {
      alive = false;
    };
  }, []);

  const changeView = (next: LibraryView) => {
    setView(next);
    setRawSetting(LIBRARY_VIEW_KEY, next);
  };

  if (state.status === 'loading') return <LoadingLine />;
  if (state.status === 'failed') {
    return <p className="py-16 text-center text-sm text-destructive">Could not load sermons — is the backend running?</p>;
  }
  const { sermons } = state;
  if (sermons.length === 0) return <EmptyLibrary />;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between">
        <span className="text-sm text-muted-foreground" data-sermon-count="">
          {sermons.length} {sermons.length === 1 ? 'sermon' : 'sermons'}
        </span>
        <ViewSwitch view={view} onChange={changeView} />
      </div>
      {view === 'grid' ? (
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3 2xl:grid-cols-4">
          {sermons.map((s) => (
            <SermonCard key={s.id} sermon={s} />
          ))}
        </div>
      ) : (
        <SermonTable sermons={sermons} />
      )}
    </div>
  );
}
