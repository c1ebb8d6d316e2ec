// The console's Bible: a scrolling window of whole chapters from which verses are presented,
// staged or queued, with the search and the translation picker in its header.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { BookOpenIcon, ChevronLeftIcon, ChevronRightIcon, EyeIcon, ListPlusIcon, Loader2Icon, SendIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import type { ScriptureVerse } from '@/lib/scripture';
import { loadBibleMetadata } from '../bibleMetadata';
import { chapterKey, chapterVerseCount, findBook, neighbourChapter, parseReference, verseKey, type BibleMetadata, type ChapterRef } from '../rules/bible';
import { fetchChapter, type ScriptureSearchResult } from './bibleApi';
import { ScriptureSearch } from './ScriptureSearch';
import { TranslationPicker } from './TranslationPicker';
import { EMPTY_READER_WINDOW, edgeFailed, edgeLoaded, startEdge, startTarget, targetFailed, targetLoaded, type LoadedChapter, type ReaderWindow } from '../rules/readerWindow';

export const EDGE_LOAD_PX = 900;
export const FLASH_MS = 1500;
const HEADING_SLACK_PX = 8;

export interface BibleReaderProps {
  sessionId: string;
  translation: string;
  setTranslation: (code: string) => void;
  programVerse: ScriptureVerse | null;
  presentVerse: (v: ScriptureVerse) => unknown;
  queueVerse: (v: ScriptureVerse) => void;
  stageVerse: (v: ScriptureVerse) => void;
  metadataReady: boolean;
  disabled?: boolean;
}

interface Target {
  code: string;
  chapter: number;
  verse?: number;
}

/** A selector for an element whose data attribute holds the value, whatever characters the value has. */
export const byData = (name: string, value: string) => `[data-${name}="${value.replace(/["\\]/g, '\\$&').replace(/\n/g, '\\a ')}"]`;

const errorText = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);
const isAbort = (err: unknown) => err instanceof DOMException && err.name === 'AbortError';

/** Book code and chapter of a verse, from its canonical ("JHN:3:16") or its book name. */
function verseChapter(meta: BibleMetadata | null, v: ScriptureVerse): { code: string; chapter: number } | null {
  const code = v.canonical.includes(':') ? v.canonical.split(':')[0] : null;
  const book = findBook(meta, code) ?? findBook(meta, v.book);
  return book ? { code: book.book.code, chapter: v.chapter } : null;
}

const ROW_LOOK = {
  flashed: 'ring-2 ring-primary',
  program: 'ring-1 ring-live/70',
  selected: 'bg-raised',
  plain: 'hover:bg-accent/60',
} as const;

/** One verse of the reader: drawn again only when its own marks change (not for every Program verse). */
const VerseRow = memo(function VerseRow({
  vk,
  verse: v,
  look,
  onAir,
  selected,
  presentDisabled,
  disabled,
  select,
  presentVerse,
  stageVerse,
  queueVerse,
}: {
  vk: string;
  verse: ScriptureVerse;
  look: keyof typeof ROW_LOOK;
  onAir: boolean;
  selected: boolean;
  presentDisabled: boolean;
  disabled: boolean;
  select: (key: string) => void;
  presentVerse: (v: ScriptureVerse) => unknown;
  stageVerse: (v: ScriptureVerse) => void;
  queueVerse: (v: ScriptureVerse) => void;
}) {
  return (
    <li
      data-verse-key={vk}
      tabIndex={0}
      aria-current={onAir ? 'true' : undefined}
      aria-selected={selected}
      onClick={() => select(vk)}
      onKeyDown={(e) => {
        if ((e.key === 'Enter' && !selected) || e.key === ' ') {
          if (e.target !== e.currentTarget) return;
          e.preventDefault();
          e.stopPropagation();
          select(vk);
        }
      }}
      className={cn(
        'group relative flex cursor-pointer gap-2 rounded-md px-2 py-1 text-sm leading-relaxed outline-none focus-visible:ring-2 focus-visible:ring-ring/50',
        ROW_LOOK[look],
      )}
    >
      <span className="w-7 shrink-0 text-right font-mono text-xs leading-6 text-muted-foreground tabular-nums">{v.verse}</span>
      <span className="min-w-0 flex-1">{v.text}</span>
      <span className="absolute right-1 top-1 hidden items-center gap-1 rounded-md bg-popover/95 p-0.5 shadow-sm group-focus-within:flex group-hover:flex">
        <Button variant="outline" size="sm" className="h-6 gap-1 px-2 text-xs" disabled={presentDisabled} aria-label={`Present ${v.reference} to the audience`} onClick={(e) => { e.stopPropagation(); void presentVerse(v); }}>
          <SendIcon className="size-3.5" />
          Present
        </Button>
        <Button variant="outline" size="icon-sm" className="size-6" disabled={disabled} aria-label={`Preview ${v.reference}`} title="Stage to Preview — Space to take" onClick={(e) => { e.stopPropagation(); stageVerse(v); }}>
          <EyeIcon className="size-3.5" />
        </Button>
        <Button variant="outline" size="icon-sm" className="size-6" disabled={disabled} aria-label={`Add ${v.reference} to Deck`} title="Queue — add to On Deck" onClick={(e) => { e.stopPropagation(); queueVerse(v); }}>
          <ListPlusIcon className="size-3.5" />
        </Button>
      </span>
    </li>
  );
});

/**
 * The loaded chapters and their verses. Apart from the reader around it, so a new Program verse
 * draws the list again only when it moves the mark of a verse that is here (and then only the rows
 * whose marks change), not for every verse.
 */
const ChapterList = memo(function ChapterList({
  chapters,
  programKey,
  selected,
  flashed,
  sessionId,
  disabled,
  select,
  presentVerse,
  stageVerse,
  queueVerse,
}: {
  chapters: readonly LoadedChapter[];
  programKey: string | null;
  selected: string | null;
  flashed: string | null;
  sessionId: string;
  disabled: boolean;
  select: (key: string) => void;
  presentVerse: (v: ScriptureVerse) => unknown;
  stageVerse: (v: ScriptureVerse) => void;
  queueVerse: (v: ScriptureVerse) => void;
}) {
  return (
    <>
      {chapters.map((ch) => {
        const key = chapterKey(ch.code, ch.chapter);
        return (
          <section key={key} data-chapter-key={key} aria-label={`${ch.name} ${ch.chapter}`}>
            {ch.code === 'GEN' && ch.chapter === 1 ? (
              <span aria-hidden className="block h-0" />
            ) : (
              <h3 className={cn('mb-1 mt-4 border-b pb-1 text-sm font-semibold', ch.chapter === 1 ? 'border-b-2 border-foreground/40' : 'border-border')}>
                {ch.name} {ch.chapter}
              </h3>
            )}
            <ol className="flex flex-col">
              {ch.verses.map((v) => {
                const vk = verseKey(ch.code, ch.chapter, v.verse);
                return (
                  <VerseRow
                    key={vk}
                    vk={vk}
                    verse={v}
                    look={vk === flashed ? 'flashed' : vk === programKey ? 'program' : vk === selected ? 'selected' : 'plain'}
                    onAir={vk === programKey}
                    selected={vk === selected}
                    presentDisabled={disabled || !sessionId}
                    disabled={disabled}
                    select={select}
                    presentVerse={presentVerse}
                    stageVerse={stageVerse}
                    queueVerse={queueVerse}
                  />
                );
              })}
            </ol>
          </section>
        );
      })}
    </>
  );
});

/** The search and the translation picker, apart from the reader's Program mark. */
const ReaderTools = memo(function ReaderTools({
  sessionId,
  translation,
  setTranslation,
  metadata,
  jumpTo,
  presentVerse,
  stageVerse,
  queueVerse,
}: {
  sessionId: string;
  translation: string;
  setTranslation: (code: string) => void;
  metadata: BibleMetadata | null;
  jumpTo: (r: ScriptureSearchResult) => void;
  presentVerse: (v: ScriptureVerse) => unknown;
  stageVerse: (v: ScriptureVerse) => void;
  queueVerse: (v: ScriptureVerse) => void;
}) {
  return (
    <>
      <ScriptureSearch
        sessionId={sessionId}
        translation={translation}
        metadata={metadata}
        onSelect={jumpTo}
        onFire={(r) => {
          jumpTo(r);
          void presentVerse({ reference: r.reference } as ScriptureVerse);
        }}
        onPresent={(v) => void presentVerse(v)}
        onPreview={stageVerse}
        onQueue={queueVerse}
      />
      <TranslationPicker sessionId={sessionId} translation={translation} setTranslation={setTranslation} />
    </>
  );
});

export const BibleReader = memo(function BibleReader({ sessionId, translation, setTranslation, programVerse, presentVerse, queueVerse, stageVerse, metadataReady, disabled = false }: BibleReaderProps) {
  const [meta, setMeta] = useState<BibleMetadata | null>(null);
  const [chapters, setChapters] = useState<readonly LoadedChapter[]>([]);
  const [header, setHeader] = useState<ChapterRef | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [flashed, setFlashed] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loadingTarget, setLoadingTarget] = useState(false);

  const listRef = useRef<HTMLDivElement>(null);
  // The window as the loads left it; `chapters` draws it.
  const win = useRef<ReaderWindow>(EMPTY_READER_WINDOW);
  const targetAbort = useRef<AbortController | null>(null);
  const anchor = useRef<{ key: string; inView: number } | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const translationRef = useRef(translation);
  translationRef.current = translation;
  const headerRef = useRef(header);
  headerRef.current = header;

  useEffect(() => {
    if (!metadataReady) return;
    let alive = true;
    void loadBibleMetadata()
      .then((m) => alive && setMeta(m))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [metadataReady]);

  const rowOf = (key: string) => listRef.current?.querySelector<HTMLElement>(byData('verse-key', key)) ?? null;
  const chapterEl = (key: string) => listRef.current?.querySelector<HTMLElement>(byData('chapter-key', key)) ?? null;

  const flash = useCallback((key: string) => {
    setFlashed(key);
    if (flashTimer.current) clearTimeout(flashTimer.current);
    flashTimer.current = setTimeout(() => setFlashed(null), FLASH_MS);
  }, []);

  const scrollToVerse = useCallback(
    (key: string, smooth: boolean) => {
      const list = listRef.current;
      const row = rowOf(key);
      if (list && row) list.scrollTo({ top: row.offsetTop, behavior: smooth ? 'smooth' : 'auto' });
      flash(key);
    },
    [flash],
  );

  const loadChapter = useCallback(
    async (ref: ChapterRef, signal?: AbortSignal): Promise<LoadedChapter> => {
      const count = chapterVerseCount(meta, ref.code, ref.chapter);
      const verses = count > 0 ? await fetchChapter(ref.code, ref.chapter, count, translationRef.current, signal) : [];
      return { ...ref, verses };
    },
    [meta],
  );

  // A target to scroll to once its chapter is rendered.
  const pendingTarget = useRef<Target | null>(null);

  const goTo = useCallback(
    (target: Target) => {
      const book = findBook(meta, target.code);
      if (!meta || !book) return;
      targetAbort.current?.abort();
      const mine = new AbortController();
      targetAbort.current = mine;
      const ref: ChapterRef = { code: book.book.code, name: book.book.name, chapter: target.chapter };
      win.current = startTarget(win.current, ref);
      const generation = win.current.generation;
      setLoadingTarget(true);
      setError(null);
      loadChapter(ref, mine.signal)
        .then((loaded) => {
          const next = targetLoaded(win.current, generation, loaded);
          if (!next) return;
          win.current = next;
          pendingTarget.current = { ...target, code: ref.code };
          setChapters(next.chapters);
          setHeader(ref);
          if (target.verse !== undefined) setSelected(verseKey(ref.code, ref.chapter, target.verse));
        })
        .catch((err: unknown) => {
          if (isAbort(err)) return;
          const next = targetFailed(win.current, generation);
          if (!next) return;
          win.current = next;
          setChapters(next.chapters);
          setError(errorText(err, 'Failed to load chapter'));
        })
        .finally(() => {
          if (win.current.generation === generation) setLoadingTarget(false);
        });
    },
    [meta, loadChapter],
  );

  // After the window changes: keep the text under the eyes in place, or scroll to a fresh target.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const t = pendingTarget.current;
    if (t) {
      pendingTarget.current = null;
      anchor.current = null;
      if (t.verse !== undefined) scrollToVerse(verseKey(t.code, t.chapter, t.verse), false);
      else list.scrollTop = 0;
      return;
    }
    const a = anchor.current;
    if (a) {
      anchor.current = null;
      const el = chapterEl(a.key);
      // Set from where the chapter sat in the view: the browser may already have clamped the
      // scroll position when the content above it shrank.
      if (el) list.scrollTop = el.offsetTop - a.inView;
    }
  }, [chapters, scrollToVerse]);

  // First target once the metadata is there: the Program verse's chapter, else Genesis 1.
  const started = useRef(false);
  useEffect(() => {
    if (!meta || started.current) return;
    started.current = true;
    const at = programVerse ? verseChapter(meta, programVerse) : null;
    if (at && programVerse) goTo({ ...at, verse: programVerse.verse });
    else goTo({ code: meta.books[0]?.code ?? 'GEN', chapter: 1 });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [meta]);

  // The Program verse moves: scroll to it when its chapter is here, else go to it.
  const programCanonical = programVerse?.canonical ?? null;
  const lastCanonical = useRef(programCanonical);
  useEffect(() => {
    if (programCanonical === lastCanonical.current) return;
    lastCanonical.current = programCanonical;
    if (!meta || !programVerse || !started.current) return;
    const at = verseChapter(meta, programVerse);
    if (!at) return;
    const key = verseKey(at.code, at.chapter, programVerse.verse);
    if (win.current.keys.has(chapterKey(at.code, at.chapter))) {
      if (win.current.chapters.some((c) => c.code === at.code && c.chapter === at.chapter)) scrollToVerse(key, true);
      else pendingTarget.current = { ...at, verse: programVerse.verse };
    } else goTo({ ...at, verse: programVerse.verse });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [programCanonical, meta]);

  // A new translation reloads the chapter at the header position.
  const lastTranslation = useRef(translation);
  useEffect(() => {
    if (translation === lastTranslation.current) return;
    lastTranslation.current = translation;
    const h = headerRef.current;
    if (h) goTo({ code: h.code, chapter: h.chapter });
  }, [translation, goTo]);

  const loadEdge = useCallback(
    (dir: 1 | -1) => {
      const list = listRef.current;
      const w = win.current;
      if (!list || !meta || w.chapters.length === 0) return;
      const edge = dir > 0 ? w.chapters[w.chapters.length - 1] : w.chapters[0];
      const started = startEdge(w, dir, neighbourChapter(meta, edge.code, edge.chapter, dir));
      if (!started) return;
      win.current = started.window;
      loadChapter(started.load.ref)
        .then((loaded) => {
          const before = win.current.chapters;
          const done = edgeLoaded(win.current, started.load, loaded);
          if (!done) return;
          // The first chapter that stays above the change keeps its place on screen.
          const stay = dir > 0 ? done.window.chapters[0] : before[0];
          const key = chapterKey(stay.code, stay.chapter);
          const el = chapterEl(key);
          if (el) anchor.current = { key, inView: el.offsetTop - list.scrollTop };
          win.current = done.window;
          // Drawn at once: a scroll between the measure above and a later render would be taken back.
          flushSync(() => setChapters(done.window.chapters));
        })
        .catch(() => {
          win.current = edgeFailed(win.current, started.load);
        });
    },
    [meta, loadChapter],
  );

  const onScroll = () => {
    const list = listRef.current;
    if (!list) return;
    const current = win.current.chapters;
    // Header position: the last chapter whose heading has reached the top of the view.
    let pos = current[0];
    for (const ch of current) {
      const el = chapterEl(chapterKey(ch.code, ch.chapter));
      if (el && el.offsetTop <= list.scrollTop + HEADING_SLACK_PX) pos = ch;
    }
    if (pos && (headerRef.current?.code !== pos.code || headerRef.current?.chapter !== pos.chapter)) setHeader({ code: pos.code, name: pos.name, chapter: pos.chapter });
    if (list.scrollHeight - list.scrollTop - list.clientHeight < EDGE_LOAD_PX) loadEdge(1);
    else if (list.scrollTop < EDGE_LOAD_PX) loadEdge(-1);
  };

  // Keep filling while the window is shorter than the view.
  useEffect(() => {
    const list = listRef.current;
    if (list && chapters.length > 0 && list.scrollHeight - list.scrollTop - list.clientHeight < EDGE_LOAD_PX) loadEdge(1);
  }, [chapters, loadEdge]);

  useEffect(
    () => () => {
      targetAbort.current?.abort();
      if (flashTimer.current) clearTimeout(flashTimer.current);
    },
    [],
  );

  const onListKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const t = e.target as HTMLElement;
    if (t.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(t.tagName) || document.querySelector('[role="dialog"][data-state="open"]')) return;
    const allVerses = chapters.flatMap((ch) => ch.verses.map((v) => ({ key: verseKey(ch.code, ch.chapter, v.verse), verse: v })));
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      if (allVerses.length === 0) return;
      e.preventDefault();
      const i = allVerses.findIndex((x) => x.key === selected);
      const next = i < 0 ? 0 : Math.max(0, Math.min(allVerses.length - 1, i + (e.key === 'ArrowDown' ? 1 : -1)));
      const key = allVerses[next].key;
      setSelected(key);
      // Focus follows the selection, so Enter and Space act on the verse that is marked.
      rowOf(key)?.focus({ preventScroll: true });
      scrollToVerse(key, true);
    } else if (e.key === 'Enter') {
      // Enter on one of a row's buttons does what that button says.
      if (t !== e.currentTarget && t.closest('button, a[href], [role="button"]')) return;
      const sel = allVerses.find((x) => x.key === selected);
      if (!sel) return;
      e.preventDefault();
      void presentVerse(sel.verse);
    }
  };

  const jumpTo = useCallback(
    (r: ScriptureSearchResult) => {
      const ref = parseReference(r.reference);
      const book = ref ? findBook(meta, ref.book) : null;
      if (ref && book) goTo({ code: book.book.code, chapter: ref.chapter, verse: ref.verse });
    },
    [meta, goTo],
  );

  const programKey = programVerse && meta ? (() => {
    const at = verseChapter(meta, programVerse);
    return at ? verseKey(at.code, at.chapter, programVerse.verse) : null;
  })() : null;

  // Pill: the header chapter, with the Program verse (else the selected verse) when it lies there.
  const pillVerse = (() => {
    if (!header) return null;
    const prefix = `${header.code}:${header.chapter}:`;
    if (programKey?.startsWith(prefix)) return programKey.slice(prefix.length);
    if (selected?.startsWith(prefix)) return selected.slice(prefix.length);
    return null;
  })();
  const pillText = header ? `${header.name} ${header.chapter}${pillVerse ? `:${pillVerse}` : ''}` : '—';

  const prev = header && meta ? neighbourChapter(meta, header.code, header.chapter, -1) : null;
  const next = header && meta ? neighbourChapter(meta, header.code, header.chapter, 1) : null;
  const label = (c: ChapterRef | null) => (c ? `${c.name} ${c.chapter}` : null);

  return (
    <div className="flex h-full min-h-0 flex-col" data-panel="bible-reader">
      <div className="flex items-center gap-2 border-b border-border px-3 py-2">
        <h2 className="flex shrink-0 items-center gap-1.5 text-sm font-semibold">
          <BookOpenIcon className="size-4 text-muted-foreground" />
          Bible Reader
        </h2>
        <span className="h-4 w-px shrink-0 bg-border" />
        <span aria-label={`Reader position: ${pillText}`} className="shrink-0 rounded-full bg-raised px-2 py-0.5 font-mono text-xs tabular-nums">
          {pillText}
        </span>
        <ReaderTools
          sessionId={sessionId}
          translation={translation}
          setTranslation={setTranslation}
          metadata={meta}
          jumpTo={jumpTo}
          presentVerse={presentVerse}
          stageVerse={stageVerse}
          queueVerse={queueVerse}
        />
      </div>

      {/* The browser's own scroll anchoring is off: the window keeps the text in place itself. */}
      <div ref={listRef} onScroll={onScroll} onKeyDown={onListKeyDown} className="relative min-h-0 flex-1 overflow-y-auto px-3 [overflow-anchor:none]" data-reader-list="">
        {loadingTarget && chapters.length === 0 && (
          <div className="flex h-full items-center justify-center text-muted-foreground">
            <Loader2Icon className="size-5 animate-spin" aria-hidden />
            <span className="sr-only">Loading chapter…</span>
          </div>
        )}
        {error && (
          <p role="alert" className="py-6 text-center text-sm text-destructive">
            {error}
          </p>
        )}
        {!loadingTarget && !error && chapters.length === 0 && metadataReady && (
          <p className="py-6 text-center text-sm text-muted-foreground">No verses to show. Search for a reference above to jump.</p>
        )}
        <ChapterList
          chapters={chapters}
          programKey={programKey !== null && chapters.some((ch) => programKey.startsWith(`${chapterKey(ch.code, ch.chapter)}:`)) ? programKey : null}
          selected={selected}
          flashed={flashed}
          sessionId={sessionId}
          disabled={disabled}
          select={setSelected}
          presentVerse={presentVerse}
          stageVerse={stageVerse}
          queueVerse={queueVerse}
        />
      </div>

      {metadataReady && chapters.length > 0 && (
        <div className="flex items-center justify-between gap-2 border-t border-border px-3 py-1.5 text-xs">
          <Button variant="ghost" size="sm" className="h-7 text-xs" disabled={!prev || disabled} aria-label={`Previous chapter — ${label(prev) ?? ''}`.replace(/ — $/, '')} onClick={() => prev && goTo({ code: prev.code, chapter: prev.chapter })}>
            <ChevronLeftIcon />
            {label(prev) ?? '—'}
          </Button>
          <span className="font-medium text-muted-foreground">{header ? `${header.name} ${header.chapter}` : ''}</span>
          <Button variant="ghost" size="sm" className="h-7 text-xs" disabled={!next || disabled} aria-label={`Next chapter — ${label(next) ?? ''}`.replace(/ — $/, '')} onClick={() => next && goTo({ code: next.code, chapter: next.chapter })}>
            {label(next) ?? '—'}
            <ChevronRightIcon />
          </Button>
        </div>
      )}
    </div>
  );
});
