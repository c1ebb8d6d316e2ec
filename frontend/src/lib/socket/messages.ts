import type { AlertBanner, RoutingDiagnostics, ScriptureVerse } from '../scripture';
import type { HighlightRange, ThemePreset } from '../theme/types';

export interface TranslationChangeMessage {
  type: 'translation_change';
  code: string;
  name?: string;
  updated_verses?: ScriptureVerse[];
}

export interface VoiceCommandMessage {
  type: 'voice_command';
  command: string;
  phrase?: string;
}

/** Handlers for the service's messages; all optional, the latest passed are always used. */
export interface SocketHandlers {
  onScripture?: (verses: ScriptureVerse[], transcript: string, timestamp: number, detectionLatencyMs: number) => void;
  onSuggestions?: (candidates: ScriptureVerse[], trigger: string, transcript: string) => void;
  onDiag?: (diag: RoutingDiagnostics) => void;
  onTranscript?: (text: string, timestamp: number) => void;
  onTranscriptPartial?: (text: string) => void;
  onStatus?: (status: string, message: string) => void;
  onError?: (message: string, code?: string) => void;
  onTTSAudio?: (audioB64: string, sampleRate: number) => void;
  onDisplayClear?: () => void;
  onVerseHighlight?: (highlight: HighlightRange[]) => void;
  onDisplayVerseAdvance?: (verseIndex: number, verseReference: string) => void;
  onDisplayBanner?: (banner: AlertBanner) => void;
  onDisplayBannerClear?: () => void;
  onTranslationChange?: (msg: TranslationChangeMessage) => void;
  onVoiceCommand?: (msg: VoiceCommandMessage) => void;
  onTheme?: (theme: ThemePreset | null) => void;
  onChannelTheme?: (channelId: string, theme: ThemePreset | null, sendBackground: boolean | undefined) => void;
  onChannelVersePart?: (channelId: string, partIndex: number, partCount: number, text: string) => void;
  onNDIStatus?: (msg: Record<string, unknown>) => void;
  onOSCEvent?: (msg: Record<string, unknown>) => void;
}

// ---- field checks: everything the service sends is checked here, where it enters ------------

type Msg = Record<string, unknown>;

const isObject = (v: unknown): v is Msg => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isIndex = (v: unknown): v is number => isNumber(v) && Number.isInteger(v) && v >= 0;
/** An optional field: its value when of the right type, else absent. */
const optional = <T>(v: unknown, ok: (v: unknown) => v is T): T | undefined => (ok(v) ? v : undefined);
const optionalOrNull = <T>(v: unknown, ok: (v: unknown) => v is T): T | null | undefined => (v === null ? null : optional(v, ok));

/** A message that cannot be handled as its type says; dropped with a log line. */
class Malformed extends Error {}

function required<T>(m: Msg, field: string, ok: (v: unknown) => v is T): T {
  const v = m[field];
  if (!ok(v)) throw new Malformed(`"${String(m.type)}" without a valid "${field}"`);
  return v;
}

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

/**
 * A verse the service puts live: every record is kept, since the screens must follow it even
 * when the translation lacks its text. A text that is missing or not text reads as empty (shown as
 * unavailable), a reference or canonical that is not text as empty, and chapter and verse numbers
 * that neither the record nor its canonical give as 0.
 */
export function parseLiveVerse(v: unknown): ScriptureVerse | null {
  const out = verseRecord(v);
  if (!out) return null;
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

const liveVerses = (m: Msg, field: string): ScriptureVerse[] => {
  const list = parseVerseList(m[field], parseLiveVerse);
  if (list === null) throw new Malformed(`"${String(m.type)}" without a valid "${field}"`);
  return list;
};

function parseDiagnostics(v: unknown): RoutingDiagnostics | null {
  if (!isObject(v)) return null;
  const out: RoutingDiagnostics = {};
  if (isText(v.decision)) out.decision = v.decision;
  if (isText(v.reason)) out.reason = v.reason;
  if (isObject(v.current_context)) {
    const c = v.current_context;
    out.current_context = {
      book_code: optionalOrNull(c.book_code, isText) ?? null,
      book_name: optionalOrNull(c.book_name, isText) ?? null,
      chapter: optionalOrNull(c.chapter, isNumber) ?? null,
      verse: optionalOrNull(c.verse, isNumber) ?? null,
    };
  }
  if (isObject(v.last_match)) {
    const l = v.last_match;
    out.last_match = {
      reference: optionalOrNull(l.reference, isText) ?? null,
      match_kind: optionalOrNull(l.match_kind, isText) ?? null,
      confidence: optionalOrNull(l.confidence, isNumber) ?? null,
    };
  }
  return out;
}

/**
 * Emphasis ranges with whole-number bounds, in either order and below 0 included: they are put in
 * order and clamped to the shown text where it is drawn (`normalizeHighlight`). A field that is
 * no list is no emphasis.
 */
function parseHighlight(v: unknown): HighlightRange[] {
  if (!Array.isArray(v)) return [];
  return v.filter((r): r is HighlightRange => isObject(r) && Number.isInteger(r.start) && Number.isInteger(r.end)).map(({ start, end }) => ({ start, end }));
}

const themeOrNull = (v: unknown): ThemePreset | null => (isObject(v) ? (v as unknown as ThemePreset) : null);
const isChannelId = (v: unknown): v is string => isText(v) && v !== '';

/**
 * An alert banner. Its text is what it is for; a speed or count that is not a number reads as 0
 * (so it stands still, or scrolls at the slowest speed), a background that is not text as none.
 */
function parseBanner(m: Msg): AlertBanner {
  return {
    type: 'display_banner',
    text: required(m, 'text', isText),
    background: optional(m.background, isText) ?? '',
    scroll_speed: optional(m.scroll_speed, isNumber) ?? 0,
    scroll_count: optional(m.scroll_count, isNumber) ?? 0,
  };
}

/**
 * A channel's portion. A count of 0 or less ends the portions, whatever the index; a positive count
 * needs a whole count and a portion index.
 */
function parseVersePart(m: Msg, channelId: string): ServiceMessage {
  const partCount = required(m, 'part_count', isNumber);
  const partIndex = partCount > 0 ? required(m, 'part_index', isIndex) : (optional(m.part_index, isIndex) ?? 0);
  if (partCount > 0 && !Number.isInteger(partCount)) throw new Malformed('"channel_verse_part" without a valid "part_count"');
  return { type: 'channel_verse_part', channelId, partIndex, partCount, text: optional(m.text, isText) ?? '' };
}

/** One service message as checked where it enters; the handlers receive exactly these values. */
export type ServiceMessage =
  | { type: 'scripture'; verses: ScriptureVerse[]; transcript: string; timestamp: number; detectionLatencyMs: number; diag: RoutingDiagnostics | null }
  | { type: 'suggestions'; candidates: ScriptureVerse[]; trigger: string; transcript: string; diag: RoutingDiagnostics | null }
  | { type: 'transcript'; text: string; timestamp: number }
  | { type: 'transcript_partial'; text: string }
  | { type: 'status'; status: string; message: string }
  | { type: 'error'; message: string; code: string | undefined }
  | { type: 'tts_audio'; audioB64: string; sampleRate: number }
  | { type: 'display_clear' }
  | { type: 'verse_highlight'; highlight: HighlightRange[] }
  | { type: 'display_verse_advance'; verseIndex: number; verseReference: string }
  | { type: 'display_banner'; banner: AlertBanner }
  | { type: 'display_banner_clear' }
  | { type: 'translation_change'; message: TranslationChangeMessage }
  | { type: 'voice_command'; message: VoiceCommandMessage }
  | { type: 'theme'; theme: ThemePreset | null }
  | { type: 'channel_theme'; channelId: string; theme: ThemePreset | null; sendBackground: boolean | undefined }
  | { type: 'channel_verse_part'; channelId: string; partIndex: number; partCount: number; text: string }
  | { type: 'ndi_status' | 'osc_event'; message: Record<string, unknown> }
  | { type: 'pong'; t: unknown };

function parseFields(m: Msg): ServiceMessage | null {
  switch (m.type) {
    case 'scripture':
      return {
        type: 'scripture',
        verses: liveVerses(m, 'verses'),
        transcript: optional(m.transcript, isText) ?? '',
        timestamp: optional(m.timestamp, isNumber) ?? 0,
        detectionLatencyMs: optional(m.detection_latency_ms, isNumber) ?? 0,
        diag: parseDiagnostics(m.diag),
      };
    case 'suggestions':
      return {
        type: 'suggestions',
        candidates: liveVerses(m, 'candidates'),
        trigger: optional(m.trigger, isText) ?? '',
        transcript: optional(m.transcript, isText) ?? '',
        diag: parseDiagnostics(m.diag),
      };
    case 'transcript':
      return { type: 'transcript', text: required(m, 'text', isText), timestamp: optional(m.timestamp, isNumber) ?? 0 };
    case 'transcript_partial':
      return { type: 'transcript_partial', text: required(m, 'text', isText) };
    case 'status':
      return { type: 'status', status: required(m, 'status', isText), message: optional(m.message, isText) ?? '' };
    case 'error':
      return { type: 'error', message: optional(m.message, isText) ?? '', code: optional(m.code, isText) };
    case 'tts_audio':
      return { type: 'tts_audio', audioB64: required(m, 'audio_b64', isText), sampleRate: optional(m.sample_rate, isNumber) ?? 0 };
    case 'display_clear':
    case 'display_banner_clear':
      return { type: m.type };
    case 'verse_highlight':
      return { type: 'verse_highlight', highlight: parseHighlight(m.highlight) };
    case 'display_verse_advance':
      return { type: 'display_verse_advance', verseIndex: required(m, 'verse_index', isIndex), verseReference: optional(m.verse_reference, isText) ?? '' };
    case 'display_banner':
      return { type: 'display_banner', banner: parseBanner(m) };
    case 'translation_change': {
      const message: TranslationChangeMessage = { type: 'translation_change', code: required(m, 'code', isText) };
      const name = optional(m.name, isText);
      if (name !== undefined) message.name = name;
      const updated = m.updated_verses === undefined ? null : parseVerseList(m.updated_verses, parseLiveVerse);
      if (updated) message.updated_verses = updated;
      return { type: 'translation_change', message };
    }
    case 'voice_command': {
      const message: VoiceCommandMessage = { type: 'voice_command', command: required(m, 'command', isText) };
      const phrase = optional(m.phrase, isText);
      if (phrase !== undefined) message.phrase = phrase;
      return { type: 'voice_command', message };
    }
    case 'theme':
      return { type: 'theme', theme: themeOrNull(m.theme) };
    case 'channel_theme':
      // Meant for one channel: without a channel id there is nobody to tell.
      if (!isChannelId(m.channel_id)) return null;
      return { type: 'channel_theme', channelId: m.channel_id, theme: themeOrNull(m.theme), sendBackground: optional(m.send_background, (v): v is boolean => typeof v === 'boolean') };
    case 'channel_verse_part':
      return isChannelId(m.channel_id) ? parseVersePart(m, m.channel_id) : null;
    case 'ndi_status':
    case 'osc_event':
      return { type: m.type, message: m };
    case 'pong':
      return { type: 'pong', t: m.t };
    default:
      console.warn('Unknown message type:', m);
      return null;
  }
}

/**
 * Parses and checks one text frame: the one place that decides what a message may hold. Gives null,
 * with a log line, for text that is not JSON, a message that lacks what its type needs (a
 * required field missing or of a type no rule reads), an unknown type, and a channel message
 * without a channel. Optional fields of the wrong type come back as absent.
 */
export function parseMessage(data: string): ServiceMessage | null {
  try {
    const m = JSON.parse(data) as unknown;
    if (!isObject(m)) throw new Malformed('message is not an object');
    return parseFields(m);
  } catch (err) {
    if (err instanceof Malformed) console.warn('Dropped a malformed WebSocket message:', err.message);
    else console.error('Failed to parse WebSocket message:', err);
    return null;
  }
}

/** Calls the handler of a checked message, with its arguments in the order the handler takes them. */
export function deliverMessage(msg: ServiceMessage, h: SocketHandlers): void {
  switch (msg.type) {
    case 'scripture':
      h.onScripture?.(msg.verses, msg.transcript, msg.timestamp, msg.detectionLatencyMs);
      if (msg.diag) h.onDiag?.(msg.diag);
      return;
    case 'suggestions':
      h.onSuggestions?.(msg.candidates, msg.trigger, msg.transcript);
      if (msg.diag) h.onDiag?.(msg.diag);
      return;
    case 'transcript':
      return h.onTranscript?.(msg.text, msg.timestamp);
    case 'transcript_partial':
      return h.onTranscriptPartial?.(msg.text);
    case 'status':
      return h.onStatus?.(msg.status, msg.message);
    case 'error':
      return h.onError?.(msg.message, msg.code);
    case 'tts_audio':
      return h.onTTSAudio?.(msg.audioB64, msg.sampleRate);
    case 'display_clear':
      return h.onDisplayClear?.();
    case 'verse_highlight':
      return h.onVerseHighlight?.(msg.highlight);
    case 'display_verse_advance':
      return h.onDisplayVerseAdvance?.(msg.verseIndex, msg.verseReference);
    case 'display_banner':
      return h.onDisplayBanner?.(msg.banner);
    case 'display_banner_clear':
      return h.onDisplayBannerClear?.();
    case 'translation_change':
      return h.onTranslationChange?.(msg.message);
    case 'voice_command':
      return h.onVoiceCommand?.(msg.message);
    case 'theme':
      return h.onTheme?.(msg.theme);
    case 'channel_theme':
      return h.onChannelTheme?.(msg.channelId, msg.theme, msg.sendBackground);
    case 'channel_verse_part':
      return h.onChannelVersePart?.(msg.channelId, msg.partIndex, msg.partCount, msg.text);
    case 'ndi_status':
      return h.onNDIStatus?.(msg.message);
    case 'osc_event':
      return h.onOSCEvent?.(msg.message);
    case 'pong':
      return;
  }
}

/**
 * Parses one text frame and calls its handler, after `before` (where the client keeps what a
 * message tells it, such as the last error). Never throws: bad frames are dropped by
 * `parseMessage`, and a failing handler is logged while the socket carries on. Gives the message,
 * or null when it was dropped.
 */
export function dispatchMessage(data: string, h: SocketHandlers, before?: (msg: ServiceMessage) => void): ServiceMessage | null {
  const msg = parseMessage(data);
  if (!msg) return null;
  try {
    before?.(msg);
    deliverMessage(msg, h);
  } catch (err) {
    console.error('Failed to parse WebSocket message:', err);
  }
  return msg;
}
