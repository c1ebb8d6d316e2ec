// The translation picker of the Bible Reader: the service's list, retried until it arrives.
import { useCallback, useEffect, useRef, useState } from 'react';
import { RotateCwIcon } from 'lucide-react';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { Select, SelectContent, SelectItem, SelectTrigger } from '@/components/late/late-popups';
import { SETTINGS_KEYS, getSetting, setSetting } from '@/lib/config';
import { BUILT_IN_TRANSLATIONS, fetchTranslations, postSessionTranslation, type TranslationInfo } from './bibleApi';

/** Delay before fetch retry number `attempt` (from 0). */
export const translationRetryDelay = (attempt: number) => Math.min(1000 * 2 ** attempt, 10000);

/**
 * Switching the session's translation: a choice shows at once and is posted; a refused choice goes
 * back to the last translation the service took (or that came from elsewhere), and only while it
 * is still the one shown, so a later choice is never undone by an earlier refusal.
 */
export function translationSwitcher(deps: { active: () => string; apply: (code: string) => void; post: (code: string) => Promise<void>; refused: (code: string, err: unknown) => void }) {
  let lastGood = deps.active();
  const pending = new Set<string>();
  return {
    /** The shown translation changed; one not chosen here (the service's, a stored one) is in effect. */
    follow(code: string) {
      if (!pending.has(code)) lastGood = code;
    },
    async choose(code: string, post: boolean) {
      if (code === deps.active()) return;
      pending.add(code);
      deps.apply(code);
      try {
        if (post) await deps.post(code);
        lastGood = code;
      } catch (err) {
        if (deps.active() === code) deps.apply(lastGood);
        deps.refused(code, err);
      } finally {
        pending.delete(code);
      }
    },
  };
}

export interface TranslationPickerProps {
  sessionId: string;
  translation: string;
  setTranslation: (code: string) => void;
}

export function TranslationPicker({ sessionId, translation, setTranslation }: TranslationPickerProps) {
  const [list, setList] = useState<TranslationInfo[]>(BUILT_IN_TRANSLATIONS);
  const [failed, setFailed] = useState(false);
  const loaded = useRef(false);
  const inFlight = useRef(false);
  const attempt = useRef(0);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const load = useCallback(() => {
    if (loaded.current || inFlight.current) return;
    if (retryTimer.current) clearTimeout(retryTimer.current);
    retryTimer.current = null;
    inFlight.current = true;
    fetchTranslations()
      .then((entries) => {
        if (!alive.current) return;
        setFailed(false);
        if (entries.length > 0) {
          loaded.current = true;
          setList(entries);
        }
      })
      .catch((err: unknown) => {
        if (!alive.current) return;
        console.warn('[translations] fetch failed', err);
        setFailed(true);
        retryTimer.current = setTimeout(load, translationRetryDelay(attempt.current++));
      })
      .finally(() => {
        inFlight.current = false;
      });
  }, []);

  useEffect(() => {
    alive.current = true;
    load();
    const onVisible = () => document.visibilityState === 'visible' && load();
    window.addEventListener('focus', load);
    window.addEventListener('online', load);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      alive.current = false;
      if (retryTimer.current) clearTimeout(retryTimer.current);
      window.removeEventListener('focus', load);
      window.removeEventListener('online', load);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [load]);

  // A translation chosen in an earlier run wins over the page's default.
  useEffect(() => {
    const stored = getSetting<string>(SETTINGS_KEYS.translation);
    if (typeof stored === 'string' && stored && stored !== translation) setTranslation(stored);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const sessionIdRef = useRef(sessionId);
  sessionIdRef.current = sessionId;
  const latest = useRef({ translation, setTranslation, list });
  latest.current = { translation, setTranslation, list };
  const [switcher] = useState(() =>
    translationSwitcher({
      active: () => latest.current.translation,
      apply: (code) => {
        latest.current.translation = code;
        latest.current.setTranslation(code);
        setSetting(SETTINGS_KEYS.translation, code);
      },
      post: (code) => postSessionTranslation(sessionIdRef.current, code),
      refused: (code, err) => {
        const name = latest.current.list.find((t) => t.code === code)?.name ?? code.toUpperCase();
        const message = err instanceof Error && err.message ? err.message : 'unknown error';
        toast.error(`Could not switch to ${name}: ${message}`);
      },
    }),
  );
  useEffect(() => switcher.follow(translation), [switcher, translation]);
  const choose = (code: string) => switcher.choose(code, !!sessionIdRef.current);

  const active = translation.toUpperCase();
  return (
    <div className="flex shrink-0 items-center gap-1">
      <Select value={translation} onValueChange={(v) => void choose(v)}>
        <SelectTrigger id="translation-selector" size="sm" className="h-7 gap-1 px-2 font-mono text-xs" aria-label={`Active translation: ${active}`}>
          <span>{active}</span>
        </SelectTrigger>
        <SelectContent align="end">
          {list.map((t) => (
            <SelectItem key={t.code} value={t.code}>
              {t.code.toUpperCase()} — {t.name}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      {failed && (
        <Button variant="ghost" size="icon-sm" className="size-7" title="Couldn't load translations — retry" aria-label="Retry loading translations" onClick={load}>
          <RotateCwIcon />
        </Button>
      )}
    </div>
  );
}
