// The Reader's search field: references and words, with misspelt book names corrected before sending.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { EyeIcon, ListPlusIcon, Loader2Icon, SearchIcon, SendIcon, XIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import type { ScriptureVerse } from '@/lib/scripture';
import { correctSearchQuery, highlightTerms, markTerms, type BibleMetadata } from '../rules/bible';
import { searchScripture, type ScriptureSearchResult } from './bibleApi';

export const SEARCH_DEBOUNCE_MS = 300;
export const SEARCH_MIN_CHARS = 3;

export interface ScriptureSearchProps {
  sessionId: string;
  translation: string;
  metadata: BibleMetadata | null;
  onSelect: (r: ScriptureSearchResult) => void;
  onFire: (r: ScriptureSearchResult) => void;
  onPresent: (v: ScriptureVerse) => void;
  onPreview: (v: ScriptureVerse) => void;
  onQueue: (v: ScriptureVerse) => void;
  inputRef?: React.Ref<HTMLInputElement>;
}

/** A search result as the verse the console's operations take. */
export const resultVerse = (r: ScriptureSearchResult): ScriptureVerse => ({
  reference: r.reference,
  canonical: r.canonical,
  book: r.book_name,
  chapter: r.chapter,
  verse: r.verse,
  text: r.text,
  confidence: 1,
});

const KIND_COLOURS: Record<string, string> = {
  reference: 'bg-sky-500/15 text-sky-600 dark:text-sky-300',
  keyword: 'bg-amber-500/15 text-amber-700 dark:text-amber-300',
  semantic: 'bg-violet-500/15 text-violet-700 dark:text-violet-300',
};

export function ScriptureSearch({ sessionId, translation, metadata, onSelect, onFire, onPresent, onPreview, onQueue, inputRef }: ScriptureSearchProps) {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<ScriptureSearchResult[]>([]);
  const [correction, setCorrection] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [active, setActive] = useState(0);
  const [focused, setFocused] = useState(false);
  const controller = useRef<AbortController | null>(null);
  const listId = useId();
  // The text the shown results answer, and a text Enter was pressed on before its results came.
  // Escape, any edit, emptying the field and leaving it cancel such an Enter.
  const [answered, setAnswered] = useState<string | null>(null);
  const enterFor = useRef<string | null>(null);
  const fireRef = useRef(onFire);
  fireRef.current = onFire;

  const trimmed = query.trim();
  useEffect(() => {
    if (trimmed.length < SEARCH_MIN_CHARS) {
      controller.current?.abort();
      controller.current = null;
      setResults([]);
      setAnswered(null);
      setError(null);
      setCorrection(null);
      setLoading(false);
      return;
    }
    const timer = setTimeout(() => {
      controller.current?.abort();
      const mine = new AbortController();
      controller.current = mine;
      setLoading(true);
      searchScripture(correctSearchQuery(metadata, trimmed), translation, mine.signal)
        .then((answer) => {
          if (controller.current !== mine) return;
          setResults(answer.results);
          setAnswered(trimmed);
          setCorrection(answer.corrected_query ?? null);
          setError(null);
          setActive(0);
          if (enterFor.current === trimmed) {
            enterFor.current = null;
            const first = answer.results[0];
            if (first) {
              fireRef.current(first);
              setQuery('');
            }
          }
        })
        .catch((err: unknown) => {
          if (controller.current !== mine || mine.signal.aborted) return;
          setResults([]);
          setAnswered(null);
          enterFor.current = null;
          setCorrection(null);
          setError(err instanceof Error && err.message ? err.message : 'Search failed');
        })
        .finally(() => {
          if (controller.current === mine) setLoading(false);
        });
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [trimmed, translation, metadata]);

  useEffect(() => () => controller.current?.abort(), []);

  const edit = (text: string) => {
    enterFor.current = null;
    setQuery(text);
  };
  const clear = () => edit('');
  const act = (fn: () => void) => {
    fn();
    clear();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      clear();
      return;
    }
    if (e.key === 'Enter') {
      if (trimmed.length < SEARCH_MIN_CHARS) return;
      e.preventDefault();
      // Only results of the text in the field count; until they come, Enter waits for them.
      const r = answered === trimmed ? results[active] : undefined;
      if (r) act(() => onFire(r));
      else if (answered !== trimmed) enterFor.current = trimmed;
      return;
    }
    if (results.length === 0) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setActive((i) => (i + step + results.length) % results.length);
    }
  };

  const terms = highlightTerms(trimmed);
  // The results show while the field has the focus; the error and "No verses match" (only once the
  // text in the field was answered) stay under it while it holds that text.
  const open = focused && results.length > 0;
  const showEmpty = answered === trimmed && trimmed.length >= SEARCH_MIN_CHARS && !loading && !error && results.length === 0;

  return (
    <div className="relative min-w-0 flex-1">
      <div className="relative flex items-center">
        <SearchIcon className="pointer-events-none absolute left-2 size-3.5 text-muted-foreground" />
        <input
          ref={inputRef}
          role="combobox"
          aria-expanded={open}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={open ? `${listId}-${active}` : undefined}
          aria-label="Search scripture"
          value={query}
          disabled={!sessionId}
          onChange={(e) => edit(e.target.value.replace(/^\s+/, ''))}
          onFocus={() => setFocused(true)}
          onBlur={() => {
            enterFor.current = null;
            setFocused(false);
          }}
          onKeyDown={onKeyDown}
          placeholder='Try Jn 3:17, "in the beginning", or psalms:lord shepherd'
          className="h-7 w-full rounded-md border border-input bg-transparent pl-7 pr-7 text-sm outline-none placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring/50 disabled:opacity-50"
        />
        {loading ? (
          <Loader2Icon className="absolute right-2 size-3.5 animate-spin text-muted-foreground" aria-hidden />
        ) : (
          query && (
            <button
              type="button"
              aria-label="Clear search"
              title="Clear (Esc)"
              onMouseDown={(e) => e.preventDefault()}
              onClick={clear}
              className="absolute right-1.5 rounded p-0.5 text-muted-foreground hover:text-foreground"
            >
              <XIcon className="size-3.5" />
            </button>
          )
        )}
      </div>
      {(error || showEmpty || open) && (
        <div className="absolute inset-x-0 top-full z-30 mt-1 rounded-md border border-border bg-popover text-popover-foreground shadow-lg">
          {error && (
            <p role="alert" className="px-3 py-2 text-xs text-destructive">
              {error}
            </p>
          )}
          {showEmpty && <p className="px-3 py-2 text-xs text-muted-foreground">No verses match this query.</p>}
          {open && correction && (
            <p className="border-b border-border px-3 py-1.5 text-xs text-muted-foreground">
              Showing results for <em className="font-semibold not-italic text-foreground">{correction}</em>
            </p>
          )}
          {open && (
            <ul id={listId} role="listbox" aria-label="Search results" className="max-h-[20rem] overflow-y-auto py-1">
              {results.map((r, i) => {
                const on = i === active;
                const verse = resultVerse(r);
                return (
                  <li
                    key={`${r.canonical}-${i}`}
                    id={`${listId}-${i}`}
                    role="option"
                    aria-selected={on}
                    onMouseEnter={() => setActive(i)}
                    onMouseDown={(e) => {
                      if ((e.target as HTMLElement).closest('button')) return;
                      e.preventDefault();
                      act(() => onSelect(r));
                    }}
                    className={cn('cursor-pointer px-3 py-1.5', on && 'bg-accent')}
                  >
                    <div className="flex items-center gap-2">
                      <span className="text-sm font-semibold">{r.reference}</span>
                      <span className="ml-auto flex items-center gap-1">
                        {on ? (
                          <>
                            <Button size="sm" className="h-6 gap-1 px-2 text-xs" aria-label={`Present ${r.reference} to audience`} title="Present — to audience" onMouseDown={(e) => e.preventDefault()} onClick={() => act(() => onPresent(verse))}>
                              <SendIcon className="size-3" />
                              Present
                            </Button>
                            <Button variant="outline" size="icon-sm" className="size-6" aria-label={`Preview ${r.reference}`} title="Preview — stage to monitor" onMouseDown={(e) => e.preventDefault()} onClick={() => act(() => onPreview(verse))}>
                              <EyeIcon className="size-3.5" />
                            </Button>
                            <Button variant="outline" size="icon-sm" className="size-6" aria-label={`Queue ${r.reference} to On Deck`} title="Queue — add to On Deck" onMouseDown={(e) => e.preventDefault()} onClick={() => act(() => onQueue(verse))}>
                              <ListPlusIcon className="size-3.5" />
                            </Button>
                          </>
                        ) : (
                          <span className={cn('rounded px-1.5 py-0.5 text-[10px] font-medium', KIND_COLOURS[r.match_kind] ?? 'bg-muted text-muted-foreground')}>{r.match_kind}</span>
                        )}
                      </span>
                    </div>
                    <p className="mt-0.5 line-clamp-2 text-xs text-muted-foreground">
                      {markTerms(r.text, terms).map((p, k) =>
                        p.marked ? (
                          <mark key={k} className="rounded-sm bg-amber-300/40 text-foreground">
                            {p.text}
                          </mark>
                        ) : (
                          <span key={k}>{p.text}</span>
                        ),
                      )}
                    </p>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
