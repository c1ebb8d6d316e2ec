import { sermonPageHref } from './api';
import { AutoSavedBadge } from './AutoSavedBadge';
import { formatDuration, formatSermonDate } from './format';
import { handleInPageLinkClick } from './navigation';
import type { SermonSummary } from './types';

/** One sermon in the grid: a link to its page. */
export function SermonCard({ sermon }: { sermon: SermonSummary }) {
  const date = formatSermonDate(sermon);
  const byline = [sermon.preacher, date].filter(Boolean).join(' · ');
  const duration = formatDuration(sermon.duration_s);
  return (
    <a
      href={sermonPageHref(sermon.id)}
      onClick={handleInPageLinkClick}
      data-sermon-card={sermon.id}
      className="group flex min-h-[132px] flex-col gap-2 rounded-xl border border-border bg-card p-4 text-card-foreground shadow-sm outline-none transition-colors hover:border-border-strong hover:bg-raised focus-visible:ring-[3px] focus-visible:ring-ring/50"
    >
      <div className="flex items-start justify-between gap-2">
        <span className="line-clamp-2 font-display text-lg font-semibold leading-snug">{sermon.title}</span>
        {sermon.auto_saved && <AutoSavedBadge className="mt-0.5" />}
      </div>
      {byline && <span className="text-sm text-muted-foreground">{byline}</span>}
      <span className="mt-auto flex gap-3 text-[11px] font-medium uppercase tracking-wider text-muted-foreground">
        {sermon.scripture_count > 0 && <span>{sermon.scripture_count} verses</span>}
        {duration && <span>{duration}</span>}
      </span>
    </a>
  );
}
