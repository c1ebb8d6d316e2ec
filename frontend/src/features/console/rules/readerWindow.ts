// The Bible Reader's window of loaded chapters: at most 12, trimmed at the far end as it slides;
// which chapters are loaded or loading; the load of a new target, which replaces the window; and
// the one load at an edge at a time, which only the window it started from may take.
import type { ScriptureVerse } from '@/lib/scripture';
import { chapterKey, type ChapterRef } from './bible';

export const READER_MAX_CHAPTERS = 12;

export interface LoadedChapter extends ChapterRef {
  verses: ScriptureVerse[];
}

export interface WindowChange {
  chapters: LoadedChapter[];
  dropped: LoadedChapter[];
}

/** Adds a chapter at the end; chapters beyond the limit go from the start. */
export function appendChapter(chapters: readonly LoadedChapter[], ch: LoadedChapter, max = READER_MAX_CHAPTERS): WindowChange {
  const all = [...chapters, ch];
  const cut = Math.max(0, all.length - max);
  return { chapters: all.slice(cut), dropped: all.slice(0, cut) };
}

/** Adds a chapter at the start; chapters beyond the limit go from the end. */
export function prependChapter(chapters: readonly LoadedChapter[], ch: LoadedChapter, max = READER_MAX_CHAPTERS): WindowChange {
  const all = [ch, ...chapters];
  return { chapters: all.slice(0, max), dropped: all.slice(max) };
}

/** A chapter loading at one edge of the window. */
export interface EdgeLoad {
  ref: ChapterRef;
  dir: 1 | -1;
}

export interface ReaderWindow {
  chapters: readonly LoadedChapter[];
  /** Chapter keys loaded or loading. */
  keys: ReadonlySet<string>;
  /** Counts the targets asked for; names the newest target's load. */
  generation: number;
  /** The generation of the target whose load runs, or null. */
  targetLoading: number | null;
  /** The edge load that runs, or null. */
  edge: EdgeLoad | null;
}

export const EMPTY_READER_WINDOW: ReaderWindow = { chapters: [], keys: new Set(), generation: 0, targetLoading: null, edge: null };

const keyOf = (ref: ChapterRef) => chapterKey(ref.code, ref.chapter);

/** A new target: its chapter becomes the only one loading; an edge load that runs is dropped. */
export function startTarget(w: ReaderWindow, ref: ChapterRef): ReaderWindow {
  const generation = w.generation + 1;
  return { ...w, keys: new Set([keyOf(ref)]), generation, targetLoading: generation, edge: null };
}

/** The target's chapter came: it is the window. Null when a newer target was asked for meanwhile. */
export function targetLoaded(w: ReaderWindow, generation: number, chapter: LoadedChapter): ReaderWindow | null {
  if (w.targetLoading !== generation) return null;
  return { ...w, chapters: [chapter], targetLoading: null };
}

/** The target's chapter failed: the window is empty. Null when a newer target was asked for meanwhile. */
export function targetFailed(w: ReaderWindow, generation: number): ReaderWindow | null {
  if (w.targetLoading !== generation) return null;
  return { ...w, chapters: [], keys: new Set(), targetLoading: null };
}

/**
 * Starts loading the neighbour chapter at an edge; null when that cannot start now: no neighbour,
 * an empty window, a target or another edge load running, or the chapter loaded or loading.
 */
export function startEdge(w: ReaderWindow, dir: 1 | -1, next: ChapterRef | null): { window: ReaderWindow; load: EdgeLoad } | null {
  if (!next || w.chapters.length === 0 || w.targetLoading !== null || w.edge !== null || w.keys.has(keyOf(next))) return null;
  const load: EdgeLoad = { ref: next, dir };
  return { window: { ...w, keys: new Set(w.keys).add(keyOf(next)), edge: load }, load };
}

/** The edge chapter came: added at its edge (the far end trimmed), or nothing when the window it was for is gone. */
export function edgeLoaded(w: ReaderWindow, load: EdgeLoad, chapter: LoadedChapter): { window: ReaderWindow; change: WindowChange } | null {
  if (w.edge !== load) return null;
  const change = load.dir > 0 ? appendChapter(w.chapters, chapter) : prependChapter(w.chapters, chapter);
  const keys = new Set(w.keys);
  change.dropped.forEach((gone) => keys.delete(keyOf(gone)));
  return { window: { ...w, chapters: change.chapters, keys, edge: null }, change };
}

/** The edge chapter failed: it can be asked for again. Nothing changes when the window it was for is gone. */
export function edgeFailed(w: ReaderWindow, load: EdgeLoad): ReaderWindow {
  if (w.edge !== load) return w;
  const keys = new Set(w.keys);
  keys.delete(keyOf(load.ref));
  return { ...w, keys, edge: null };
}
