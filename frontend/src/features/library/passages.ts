import type { SavedScripture } from './types';

export type ScriptureSort = 'realtime' | 'alphabetical' | 'canonical';

export const SCRIPTURE_SORTS: ReadonlyArray<{ value: ScriptureSort; label: string }> = [
  { value: 'realtime', label: 'Order preached' },
  { value: 'alphabetical', label: 'Alphabetical' },
  { value: 'canonical', label: 'Bible order' },
];

export function isScriptureSort(value: unknown): value is ScriptureSort {
  return SCRIPTURE_SORTS.some((s) => s.value === value);
}

export interface PassageSegment {
  verseStart: number;
  verseEnd: number;
  text: string;
}

export interface ScripturePassage {
  book: string;
  chapter: number;
  verseStart: number;
  verseEnd: number;
  reference: string;
  segments: PassageSegment[];
  text: string;
}

export interface BookPassages {
  book: string;
  passages: ScripturePassage[];
}

export interface GroupedScriptures {
  books: BookPassages[];
  passages: ScripturePassage[];
  /** Every passage reference, joined by ", ". */
  compactReference: string;
  passageCount: number;
  /** Saved entries that could be read as a reference. */
  parsedCount: number;
}

const BIBLE_BOOKS = [
  'Genesis', 'Exodus', 'Leviticus', 'Numbers', 'Deuteronomy', 'Joshua', 'Judges', 'Ruth',
  '1 Samuel', '2 Samuel', '1 Kings', '2 Kings', '1 Chronicles', '2 Chronicles', 'Ezra', 'Nehemiah',
  'Esther', 'Job', 'Psalms', 'Proverbs', 'Ecclesiastes', 'Song of Solomon', 'Isaiah', 'Jeremiah',
  'Lamentations', 'Ezekiel', 'Daniel', 'Hosea', 'Joel', 'Amos', 'Obadiah', 'Jonah', 'Micah', 'Nahum',
  'Habakkuk', 'Zephaniah', 'Haggai', 'Zechariah', 'Malachi', 'Matthew', 'Mark', 'Luke', 'John', 'Acts',
  'Romans', '1 Corinthians', '2 Corinthians', 'Galatians', 'Ephesians', 'Philippians', 'Colossians',
  '1 Thessalonians', '2 Thessalonians', '1 Timothy', '2 Timothy', 'Titus', 'Philemon', 'Hebrews',
  'James', '1 Peter', '2 Peter', '1 John', '2 John', '3 John', 'Jude', 'Revelation',
];

const normalizeBook = (name: string) => name.trim().toLowerCase().replace(/\s+/g, ' ');

const BOOK_ALIASES: Record<string, string> = {
  psalm: 'psalms',
  'song of songs': 'song of solomon',
  canticles: 'song of solomon',
  revelations: 'revelation',
};

const BOOK_POSITION = new Map(BIBLE_BOOKS.map((name, i) => [normalizeBook(name), i]));

/** The book's place in the Bible, or undefined for a name it does not know. */
export function canonicalBookIndex(book: string): number | undefined {
  const name = normalizeBook(book);
  return BOOK_POSITION.get(BOOK_ALIASES[name] ?? name);
}

interface ParsedEntry {
  book: string;
  chapter: number;
  start: number;
  end: number;
  text: string;
}

const REFERENCE = /^\s*(.+?)\s+(\d+):(\d+)(?:\s*[-–]\s*(\d+))?\s*$/;
const CANONICAL = /^([^:]+):(\d+):(\d+)(?:-(\d+))?$/;

function parseEntry(entry: SavedScripture): ParsedEntry | null {
  const reference = typeof entry.reference === 'string' ? entry.reference : '';
  const text = typeof entry.text === 'string' ? entry.text.trim() : '';
  const build = (book: string, chapter: string, start: string, end: string | undefined): ParsedEntry => {
    const s = Number(start);
    const e = end === undefined ? s : Number(end);
    return { book, chapter: Number(chapter), start: s, end: Math.max(s, e), text };
  };
  const ref = REFERENCE.exec(reference);
  if (ref && ref[1].trim()) return build(ref[1].trim(), ref[2], ref[3], ref[4]);
  const canonical = typeof entry.canonical === 'string' ? CANONICAL.exec(entry.canonical) : null;
  if (canonical) {
    // A reference that is not "Book c:v" still names the passage; without one, the book code does.
    return build(reference.trim() || canonical[1], canonical[2], canonical[3], canonical[4]);
  }
  return null;
}

const compareLocale = (a: string, b: string) => a.localeCompare(b);

function compareCanonical(a: string, b: string): number {
  const ia = canonicalBookIndex(a) ?? Number.POSITIVE_INFINITY;
  const ib = canonicalBookIndex(b) ?? Number.POSITIVE_INFINITY;
  if (ia !== ib) return ia < ib ? -1 : 1;
  return compareLocale(a, b);
}

function mergeRanges(book: string, chapter: number, ranges: ParsedEntry[]): ScripturePassage[] {
  const sorted = [...ranges].sort((a, b) => a.start - b.start || a.end - b.end);
  const passages: ScripturePassage[] = [];
  for (const r of sorted) {
    const last = passages[passages.length - 1];
    const segment = { verseStart: r.start, verseEnd: r.end, text: r.text };
    if (last && r.start <= last.verseEnd + 1) {
      last.verseEnd = Math.max(last.verseEnd, r.end);
      last.segments.push(segment);
    } else {
      passages.push({ book, chapter, verseStart: r.start, verseEnd: r.end, reference: '', segments: [segment], text: '' });
    }
  }
  for (const p of passages) {
    p.reference = `${book} ${formatVerseRange(p.chapter, p.verseStart, p.verseEnd)}`;
    p.text = p.segments.map((s) => s.text).filter((t) => t !== '').join(' ');
  }
  return passages;
}

/** "8:28" or "8:28-30". */
export function formatVerseRange(chapter: number, start: number, end: number): string {
  return end > start ? `${chapter}:${start}-${end}` : `${chapter}:${start}`;
}

/** The saved scriptures as passages per book: repeats dropped, adjacent and overlapping verses merged. */
export function groupScripturePassages(
  scriptures: readonly SavedScripture[] | null | undefined,
  sort: ScriptureSort,
): GroupedScriptures {
  // book → chapter → "start-end" → first entry, each level in first-seen order.
  const books = new Map<string, Map<number, Map<string, ParsedEntry>>>();
  let parsedCount = 0;
  for (const entry of scriptures ?? []) {
    if (!entry || typeof entry !== 'object') continue;
    const parsed = parseEntry(entry);
    if (!parsed) continue;
    parsedCount += 1;
    let chapters = books.get(parsed.book);
    if (!chapters) books.set(parsed.book, (chapters = new Map()));
    let ranges = chapters.get(parsed.chapter);
    if (!ranges) chapters.set(parsed.chapter, (ranges = new Map()));
    const key = `${parsed.start}-${parsed.end}`;
    if (!ranges.has(key)) ranges.set(key, parsed);
  }

  let bookNames = [...books.keys()];
  if (sort === 'alphabetical') bookNames.sort(compareLocale);
  else if (sort === 'canonical') bookNames.sort(compareCanonical);

  const grouped: BookPassages[] = bookNames.map((book) => {
    const chapters = books.get(book)!;
    const numbers = [...chapters.keys()];
    if (sort !== 'realtime') numbers.sort((a, b) => a - b);
    return {
      book,
      passages: numbers.flatMap((chapter) => mergeRanges(book, chapter, [...chapters.get(chapter)!.values()])),
    };
  });
  const passages = grouped.flatMap((b) => b.passages);
  return {
    books: grouped,
    passages,
    compactReference: passages.map((p) => p.reference).join(', '),
    passageCount: passages.length,
    parsedCount,
  };
}
