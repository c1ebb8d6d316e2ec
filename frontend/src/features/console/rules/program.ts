// Program / Preview rules that need no request: preview following, operator diagnostics,
// verse and chapter steps over the Bible's metadata, the passage indicator's range.
import type { RoutingDiagnostics, ScriptureVerse } from '@/lib/scripture';
import type { Passage } from '../types';
import { findBook, neighbourChapter, type BibleMetadata } from './bible';

/** The metadata the steps read: books in the service's order with their chapters' verse counts. */
export type BibleBooks = BibleMetadata;

/** The Preview shows the staged verse, else follows the Program verse. */
export function resolvePreviewFollow(program: ScriptureVerse | null, staged: boolean, preview: ScriptureVerse | null): ScriptureVerse | null {
  return staged ? preview : program;
}

/** The routing record of an operator action. */
export function buildCursorDiagnostics(verse: ScriptureVerse, reason: string): RoutingDiagnostics {
  const canonical = verse.canonical;
  const colon = canonical.indexOf(':');
  return {
    decision: 'broadcast',
    reason,
    current_context: {
      book_code: colon >= 0 ? canonical.slice(0, colon) : '',
      book_name: verse.book,
      chapter: verse.chapter,
      verse: verse.verse,
    },
    last_match: {
      reference: verse.reference,
      match_kind: verse.match_kind ?? 'direct',
      confidence: verse.confidence ?? 1,
    },
  };
}

export function findBookIndex(meta: BibleBooks | null, nameOrCode: string | null | undefined): number {
  return findBook(meta, nameOrCode)?.index ?? -1;
}

const verseCount = (meta: BibleBooks, book: number, chapter: number) =>
  meta.books[book]?.chapters.find((c) => c.number === chapter)?.verses || 1;
const chapterCount = (meta: BibleBooks, book: number) => meta.books[book]?.chapters.length ?? 0;

export interface VerseTarget {
  book: string;
  chapter: number;
  verse: number;
}

export const targetReference = (t: VerseTarget) => `${t.book} ${t.chapter}:${t.verse}`;

/**
 * The verse one step before or after; null at either end of the Bible, for an unknown book, and
 * across into a neighbouring book without chapters.
 */
export function stepVerse(meta: BibleBooks | null, v: ScriptureVerse, dir: 1 | -1): VerseTarget | null {
  const b = findBookIndex(meta, v.book);
  if (!meta || b < 0) return null;
  const name = meta.books[b].name;
  if (dir < 0) {
    if (v.verse > 1) return { book: name, chapter: v.chapter, verse: v.verse - 1 };
    if (v.chapter > 1) return { book: name, chapter: v.chapter - 1, verse: verseCount(meta, b, v.chapter - 1) };
    const prev = neighbourChapter(meta, name, v.chapter, -1);
    return prev && { book: prev.name, chapter: prev.chapter, verse: verseCount(meta, b - 1, prev.chapter) };
  }
  if (v.verse < verseCount(meta, b, v.chapter)) return { book: name, chapter: v.chapter, verse: v.verse + 1 };
  if (v.chapter < chapterCount(meta, b)) return { book: name, chapter: v.chapter + 1, verse: 1 };
  const next = neighbourChapter(meta, name, Math.max(v.chapter, chapterCount(meta, b)), 1);
  return next && { book: next.name, chapter: next.chapter, verse: 1 };
}

/** Verse 1 of the neighbouring chapter (`neighbourChapter`), crossing into the next or previous book. */
export function stepChapter(meta: BibleBooks | null, bookNameOrCode: string, chapter: number, dir: 1 | -1): VerseTarget | null {
  const next = neighbourChapter(meta, bookNameOrCode, chapter, dir);
  return next && { book: next.name, chapter: next.chapter, verse: 1 };
}

export interface NavigationAvailability {
  prevVerse: boolean;
  nextVerse: boolean;
  prevChapter: boolean;
  nextChapter: boolean;
}

const NONE: NavigationAvailability = { prevVerse: false, nextVerse: false, prevChapter: false, nextChapter: false };
const ALL: NavigationAvailability = { prevVerse: true, nextVerse: true, prevChapter: true, nextChapter: true };

export function navigationAvailability(meta: BibleBooks | null, program: ScriptureVerse | null, metadataReady: boolean): NavigationAvailability {
  if (!program || !metadataReady || !meta) return NONE;
  if (findBookIndex(meta, program.book) < 0) return ALL;
  return {
    prevVerse: stepVerse(meta, program, -1) !== null,
    nextVerse: stepVerse(meta, program, 1) !== null,
    prevChapter: stepChapter(meta, program.book, program.chapter, -1) !== null,
    nextChapter: stepChapter(meta, program.book, program.chapter, 1) !== null,
  };
}

/**
 * The passage after a Program change: a verse carrying a range sets it; otherwise it stays while the
 * verse lies inside it and is cleared when the verse leaves it (or there is none).
 */
export function nextPassage(current: Passage | null, program: ScriptureVerse | null, meta: BibleBooks | null): Passage | null {
  if (!program) return null;
  const { range_start: start, range_end: end } = program;
  if (typeof start === 'number' && typeof end === 'number' && end > start) {
    const b = findBookIndex(meta, program.book);
    const book = b >= 0 ? meta!.books[b] : null;
    return { bookName: book?.name ?? program.book, bookCode: book?.code ?? '', chapter: program.chapter, start, end };
  }
  if (!current) return null;
  const code = program.canonical.split(':')[0];
  const sameBook =
    (current.bookCode !== '' && current.bookCode === code) || current.bookName.toLowerCase() === program.book.toLowerCase();
  if (!sameBook || program.chapter !== current.chapter || program.verse < current.start || program.verse > current.end) return null;
  return current;
}
