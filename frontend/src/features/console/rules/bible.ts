// The Bible's books as the service orders them, and the rules every step through it uses:
// finding a book, the neighbouring chapter, correcting misspelt book names in a search query.
/** The Bible's books in the service's order, each with its chapters' verse counts. */
export interface BibleMetadata {
  books: ReadonlyArray<{ name: string; code: string; chapters: ReadonlyArray<{ number: number; verses: number }> }>;
}

export type BibleBook = BibleMetadata['books'][number];

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isCount = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;

/**
 * The metadata as the service sent it, checked where it enters. An answer without a list of books
 * is a failed load (it is not kept). A book without a name, or whose chapters are not a list, and a
 * chapter without a number from 1 up, are dropped with a log line; the rest works. A missing code
 * reads as empty; a missing verse count as 0 (steps then count the chapter as one verse long).
 */
export function parseBibleMetadata(body: unknown): BibleMetadata {
  const books = isObject(body) ? body.books : undefined;
  if (!Array.isArray(books)) throw new Error('Failed to fetch Bible metadata: the answer holds no list of books');
  const out: BibleBook[] = [];
  for (const book of books) {
    if (!isObject(book) || typeof book.name !== 'string' || book.name === '' || !Array.isArray(book.chapters)) {
      console.warn('Dropped a malformed book of the Bible metadata:', book);
      continue;
    }
    const chapters: Array<{ number: number; verses: number }> = [];
    for (const chapter of book.chapters) {
      if (!isObject(chapter) || !isCount(chapter.number) || chapter.number < 1) {
        console.warn(`Dropped a malformed chapter of ${book.name} from the Bible metadata:`, chapter);
        continue;
      }
      chapters.push({ number: chapter.number, verses: isCount(chapter.verses) ? chapter.verses : 0 });
    }
    out.push({ name: book.name, code: typeof book.code === 'string' ? book.code : '', chapters });
  }
  return { books: out };
}

/** A chapter's place: book code and number. */
export interface ChapterRef {
  code: string;
  name: string;
  chapter: number;
}

export const verseKey = (code: string, chapter: number, verse: number) => `${code}:${chapter}:${verse}`;
export const chapterKey = (code: string, chapter: number) => `${code}:${chapter}`;

/** The first book whose name or code equals the text (any case), with its index. */
export function findBook(meta: BibleMetadata | null, nameOrCode: string | null | undefined): { book: BibleBook; index: number } | null {
  if (!meta || !nameOrCode) return null;
  const key = nameOrCode.toLowerCase();
  const index = meta.books.findIndex((b) => b.name.toLowerCase() === key || b.code.toLowerCase() === key);
  return index < 0 ? null : { book: meta.books[index], index };
}

/** The chapter one step away, across book boundaries; null at either end or for an unknown book. */
export function neighbourChapter(meta: BibleMetadata | null, nameOrCode: string, chapter: number, delta: 1 | -1): ChapterRef | null {
  const found = findBook(meta, nameOrCode);
  if (!meta || !found) return null;
  const { book, index } = found;
  const next = chapter + delta;
  if (next >= 1 && next <= book.chapters.length) return { code: book.code, name: book.name, chapter: next };
  const other = meta.books[index + delta];
  if (!other || other.chapters.length === 0) return null;
  return { code: other.code, name: other.name, chapter: delta > 0 ? 1 : other.chapters.length };
}

/** Verse count of a chapter; 0 when the metadata lacks the book or chapter. */
export function chapterVerseCount(meta: BibleMetadata | null, code: string, chapter: number): number {
  const found = findBook(meta, code);
  return found?.book.chapters.find((c) => c.number === chapter)?.verses ?? 0;
}

/** Edit distance counting insertions, deletions, substitutions and swaps of neighbours (each 1). */
export function editDistance(a: string, b: string): number {
  const m = a.length;
  const n = b.length;
  const d: number[][] = Array.from({ length: m + 1 }, (_, i) => {
    const row = new Array<number>(n + 1).fill(0);
    row[0] = i;
    return row;
  });
  for (let j = 0; j <= n; j++) d[0][j] = j;
  for (let i = 1; i <= m; i++) {
    for (let j = 1; j <= n; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      let v = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost);
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) v = Math.min(v, d[i - 2][j - 2] + 1);
      d[i][j] = v;
    }
  }
  return d[m][n];
}

/** The book name a misspelt book part most likely means, or null when it is fine or unclear. */
export function correctBookPart(meta: BibleMetadata | null, part: string): string | null {
  const text = part.replace(/\s+/g, ' ').trim();
  if (text.length < 2 || !meta || meta.books.length === 0) return null;
  const lower = text.toLowerCase();
  if (meta.books.some((b) => b.name.toLowerCase() === lower)) return null;
  let best = Infinity;
  let second = Infinity;
  let bestName: string | null = null;
  for (const b of meta.books) {
    const dist = editDistance(lower, b.name.toLowerCase());
    if (dist < best) {
      second = best;
      best = dist;
      bestName = b.name;
    } else if (dist < second) {
      second = dist;
    }
  }
  const limit = text.length <= 4 ? 1 : 2;
  return bestName !== null && best <= limit && best < second ? bestName : null;
}

const BOOK_PART = '([1-3]?\\s*[A-Za-z][A-Za-z\\s]*?)';
const FORM_A = new RegExp(`^\\s*${BOOK_PART}\\s*(\\d.*)$`, 's');
const FORM_B = new RegExp(`^\\s*${BOOK_PART}\\s*:\\s*(\\S.*)$`, 's');

/** The search query with a misspelt book name corrected ("Rmoans 8:28" → "Romans 8:28"). */
export function correctSearchQuery(meta: BibleMetadata | null, query: string): string {
  const a = FORM_A.exec(query);
  if (a) {
    const fix = correctBookPart(meta, a[1]);
    return fix ? `${fix} ${a[2].trim()}` : query;
  }
  const b = FORM_B.exec(query);
  if (b) {
    const fix = correctBookPart(meta, b[1]);
    return fix ? `${fix}:${b[2].trim()}` : query;
  }
  return query;
}

/** "Book chapter:verse" read from a search result's reference; null for other texts. */
export function parseReference(reference: string): { book: string; chapter: number; verse: number } | null {
  const m = /^(.+?)\s(\d+):(\d+)/.exec(reference.trim());
  return m ? { book: m[1], chapter: Number(m[2]), verse: Number(m[3]) } : null;
}

/** The words of a query worth marking in a result: 2+ characters, lower-cased, unique, longest first. */
export function highlightTerms(query: string): string[] {
  const words = query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w.length >= 2);
  return [...new Set(words)].sort((x, y) => y.length - x.length);
}

/** The text split into plain and marked pieces; terms match without regard to case, as literal text. */
export function markTerms(text: string, terms: string[]): { text: string; marked: boolean }[] {
  if (terms.length === 0) return [{ text, marked: false }];
  const escaped = terms.map((t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  const re = new RegExp(`(${escaped.join('|')})`, 'gi');
  return text
    .split(re)
    .filter((p) => p !== '')
    .map((p) => ({ text: p, marked: terms.includes(p.toLowerCase()) }));
}
