// Verse records as the service sends them: in socket messages and in the answers of its search,
// chapter and override calls. Each record is checked here, once, into a `ScriptureVerse`.
import type { ScriptureVerse } from '../scripture';

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
/** An optional field: its value when of the right type, else absent. */
const optional = <T>(v: unknown, ok: (v: unknown) => v is T): T | undefined => (ok(v) ? v : undefined);
const optionalOrNull = <T>(v: unknown, ok: (v: unknown) => v is T): T | null | undefined => (v === null ? null : optional(v, ok));

/** A verse record's fields, each of its type or left out; null when it is not an object. */
function verseRecord(v: unknown): ScriptureVerse | null {
  if (!isObject(v)) return null;
  const reference = optional(v.reference, isText) ?? '';
  const canonical = optional(v.canonical, isText) ?? '';
  const [, chapterPart, versePart] = canonical.split(':');
  const bookName = optional(v.book_name, isText);
  const out: ScriptureVerse = {
    reference,
    canonical,
    book: isText(v.book) ? v.book : (bookName ?? reference.replace(/\s+\d+:\d+.*$/, '')),
    chapter: isNumber(v.chapter) ? v.chapter : Number(chapterPart),
    verse: isNumber(v.verse) ? v.verse : Number(versePart),
    text: optional(v.text, isText) ?? '',
  };
  const confidence = optionalOrNull(v.confidence, isNumber);
  if (confidence !== undefined) out.confidence = confidence;
  const matchKind = optionalOrNull(v.match_kind, isText);
  if (matchKind !== undefined) out.match_kind = matchKind;
  if (typeof v.featured === 'boolean') out.featured = v.featured;
  const rangeStart = optionalOrNull(v.range_start, isNumber);
  if (rangeStart !== undefined) out.range_start = rangeStart;
  const rangeEnd = optionalOrNull(v.range_end, isNumber);
  if (rangeEnd !== undefined) out.range_end = rangeEnd;
  if (bookName !== undefined) out.book_name = bookName;
  return out;
}

/**
 * A verse of a service answer (search results, chapters), or null when it lacks a text
 * "reference", "canonical" or "text". Chapter and verse numbers missing from the record are read
 * from "canonical"; optional fields of the wrong type are left out.
 */
export function parseScriptureVerse(v: unknown): ScriptureVerse | null {
  if (!isObject(v) || !isText(v.reference) || !isText(v.canonical) || !isText(v.text)) return null;
  const out = verseRecord(v)!;
  return Number.isFinite(out.chapter) && Number.isFinite(out.verse) ? out : null;
}

const isNamed = (v: unknown): v is string => isText(v) && v.trim() !== '';

/**
 * A verse the service puts live, or null without a reference to show or a canonical to know it
 * by (the verse's identity on every screen and in the deck). Any other record is kept, since the
 * screens must follow it even when the translation lacks its text: a text that is missing or not
 * text reads as empty (shown as unavailable), and chapter and verse numbers that neither the record
 * nor its canonical give as 0.
 */
export function parseLiveVerse(v: unknown): ScriptureVerse | null {
  if (!isObject(v) || !isNamed(v.reference) || !isNamed(v.canonical)) return null;
  const out = verseRecord(v)!;
  if (!Number.isFinite(out.chapter)) out.chapter = 0;
  if (!Number.isFinite(out.verse)) out.verse = 0;
  return out;
}

/** The verses of a list, each item that is no verse logged and left out; null when it is not a list. */
export function parseVerseList(v: unknown, parse: (item: unknown) => ScriptureVerse | null = parseScriptureVerse): ScriptureVerse[] | null {
  if (!Array.isArray(v)) return null;
  const out: ScriptureVerse[] = [];
  for (const item of v) {
    const verse = parse(item);
    if (verse) out.push(verse);
    else console.warn('Dropped a malformed verse:', item);
  }
  return out;
}
