// The maker's announcements feed: which entry, if any, the console shows.
export interface Announcement {
  id: string;
  title: string;
  body: string;
  level?: string;
  url?: string;
  ctaLabel?: string;
  startsAt?: string;
  endsAt?: string;
  minVersion?: string;
  maxVersion?: string;
}

/**
 * The feed's address on the maker's content host, a deployment value (build setting
 * VITE_ANNOUNCEMENTS_HOST); a deployment without one shows no announcements.
 */
export function announcementsUrl(): string | null {
  const host: unknown = import.meta.env.VITE_ANNOUNCEMENTS_HOST;
  return typeof host === 'string' && host.trim() ? `${host.trim().replace(/\/$/, '')}/clients/brennix/artifacts/announcements.json` : null;
}

/** -1, 0 or 1; "v2.3" equals "2.3.0", a part without leading digits counts 0. */
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) => v.replace(/^[vV]/, '').split('.').map((p) => Number(/^\d+/.exec(p)?.[0] ?? 0));
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

/** The entries of a feed answer that carry string id, title and body. */
export function parseFeed(data: unknown): Announcement[] {
  if (!Array.isArray(data)) return [];
  return data.filter((e): e is Announcement => !!e && typeof e === 'object' && ['id', 'title', 'body'].every((k) => typeof (e as Record<string, unknown>)[k] === 'string'));
}

const time = (s: string | undefined): number | null => {
  if (!s) return null;
  const t = Date.parse(s);
  return Number.isNaN(t) ? null : t;
};

/** The entry to show now: not dismissed, inside its dates and versions, latest start wins (later in feed on ties). */
export function selectAnnouncement(entries: readonly Announcement[], dismissed: readonly string[], now: number, version: string): Announcement | null {
  let best: Announcement | null = null;
  let bestStart = -Infinity;
  for (const e of entries) {
    if (dismissed.includes(e.id)) continue;
    const start = time(e.startsAt);
    const end = time(e.endsAt);
    if (start !== null && now < start) continue;
    if (end !== null && now > end) continue;
    if (e.minVersion && compareVersions(version, e.minVersion) < 0) continue;
    if (e.maxVersion && compareVersions(version, e.maxVersion) > 0) continue;
    const s = start ?? -Infinity;
    if (best === null || s >= bestStart) {
      best = e;
      bestStart = s;
    }
  }
  return best;
}

/** Only web links leave the app from a feed entry. */
export const safeLink = (url: string | undefined): string | null => {
  if (!url) return null;
  try {
    const u = new URL(url);
    return u.protocol === 'https:' || u.protocol === 'http:' ? u.href : null;
  } catch {
    return null;
  }
};
