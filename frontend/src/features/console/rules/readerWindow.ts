// The Bible Reader's window of loaded chapters: at most 12, trimmed at the far end as it slides.
import type { ScriptureVerse } from '@/lib/scripture';
import type { ChapterRef } from './bible';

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
