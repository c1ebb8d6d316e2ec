// One item of the maker's announcements, chosen once when the console opens.
import { useEffect, useState } from 'react';
import { ArrowUpRightIcon, MegaphoneIcon, TriangleAlertIcon, XIcon } from 'lucide-react';
import { ExternalLink } from '@/components/chrome/ExternalLink';
import { cn } from '@/components/ui/cn';
import { SETTINGS_KEYS, getSetting, setSetting } from '@/lib/config';
import { getRuntimeVersion } from '@/lib/shell';
import { announcementsUrl, parseFeed, safeLink, selectAnnouncement, type Announcement } from './announcements';

const dismissedIds = (): string[] => {
  const v = getSetting<unknown>(SETTINGS_KEYS.announcementsSeen);
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
};

async function fetchFeed(url: string): Promise<Announcement[]> {
  try {
    const res = await fetch(url, { cache: 'no-store' });
    return res.ok ? parseFeed(await res.json()) : [];
  } catch {
    return [];
  }
}

export function AnnouncementCard() {
  const [item, setItem] = useState<Announcement | null>(null);

  useEffect(() => {
    const url = announcementsUrl();
    if (!url) return;
    let alive = true;
    void Promise.all([fetchFeed(url), getRuntimeVersion().catch(() => '0')]).then(([entries, version]) => {
      if (alive) setItem(selectAnnouncement(entries, dismissedIds(), Date.now(), version));
    });
    return () => {
      alive = false;
    };
  }, []);

  if (!item) return null;
  const warning = item.level === 'warning';
  const Icon = warning ? TriangleAlertIcon : MegaphoneIcon;
  const link = safeLink(item.url);
  const dismiss = () => {
    const seen = dismissedIds();
    if (!seen.includes(item.id)) setSetting(SETTINGS_KEYS.announcementsSeen, [...seen, item.id]);
    setItem(null);
  };

  return (
    <section aria-label="Announcement" className={cn('flex gap-3 rounded-lg border px-4 py-3 text-sm', warning ? 'border-amber-500/40 bg-amber-500/10' : 'border-primary/30 bg-primary/10')}>
      <Icon className={cn('mt-0.5 size-4 shrink-0', warning ? 'text-amber-600 dark:text-amber-400' : 'text-primary-fg')} />
      <div className="min-w-0 flex-1">
        <div className="flex items-start gap-2">
          <p className="flex-1 font-semibold">{item.title}</p>
          <button type="button" aria-label="Dismiss announcement" onClick={dismiss} className="rounded p-0.5 text-muted-foreground hover:bg-accent hover:text-foreground">
            <XIcon className="size-3.5" />
          </button>
        </div>
        <p className="whitespace-pre-line text-muted-foreground">{item.body}</p>
        {link && (
          <ExternalLink href={link} className="mt-1 inline-flex items-center gap-1 font-medium text-primary-fg hover:underline">
            {item.ctaLabel || 'Learn more'}
            <ArrowUpRightIcon className="size-3.5" />
          </ExternalLink>
        )}
      </div>
    </section>
  );
}
