// The messages of the service's session socket, checked where they enter: one `ServiceMessage`
// case and one parse case per type. The socket client hands the parsed values to its handlers.
import type { AlertBanner, RoutingDiagnostics, ScriptureVerse } from '../scripture';
import type { HighlightRange, ThemePreset } from '../theme/types';
import { parseTheme } from './theme';
import { parseLiveVerse, parseVerseList } from './verses';

export interface TranslationChangeMessage {
  type: 'translation_change';
  /** Absent when the service named no translation: the verses change, the label stays. */
  code?: string;
  name?: string;
  updated_verses?: ScriptureVerse[];
}

export interface VoiceCommandMessage {
  type: 'voice_command';
  command: string;
  phrase?: string;
}

/**
 * One service message as checked where it enters; the socket's handlers receive exactly these
 * values, and a page may take them whole as the actions of its state.
 */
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
  /** `partIndex` is null when the message gives no whole index of 0 or more. */
  | { type: 'channel_verse_part'; channelId: string; partIndex: number | null; partCount: number; text: string }
  | { type: 'ndi_status'; message: Record<string, unknown> }
  | { type: 'osc_event'; message: Record<string, unknown> }
  | { type: 'pong'; t: unknown };

type Msg = Record<string, unknown>;

const isObject = (v: unknown): v is Msg => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isIndex = (v: unknown): v is number => isNumber(v) && Number.isInteger(v) && v >= 0;
const optional = <T>(v: unknown, ok: (v: unknown) => v is T): T | undefined => (ok(v) ? v : undefined);
const optionalOrNull = <T>(v: unknown, ok: (v: unknown) => v is T): T | null | undefined => (v === null ? null : optional(v, ok));

/** A message that cannot be handled as its type says; dropped with a log line. */
class Malformed extends Error {}

function required<T>(m: Msg, field: string, ok: (v: unknown) => v is T): T {
  const v = m[field];
  if (!ok(v)) throw new Malformed(`"${String(m.type)}" without a valid "${field}"`);
  return v;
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

function parseTranslationChange(m: Msg): TranslationChangeMessage {
  const message: TranslationChangeMessage = { type: 'translation_change' };
  const code = optional(m.code, isText);
  if (code !== undefined) message.code = code;
  const name = optional(m.name, isText);
  if (name !== undefined) message.name = name;
  const updated = m.updated_verses === undefined ? null : parseVerseList(m.updated_verses, parseLiveVerse);
  if (updated) message.updated_verses = updated;
  return message;
}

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
    case 'translation_change':
      return { type: 'translation_change', message: parseTranslationChange(m) };
    case 'voice_command': {
      const message: VoiceCommandMessage = { type: 'voice_command', command: required(m, 'command', isText) };
      const phrase = optional(m.phrase, isText);
      if (phrase !== undefined) message.phrase = phrase;
      return { type: 'voice_command', message };
    }
    case 'theme':
      return { type: 'theme', theme: parseTheme(m.theme) };
    case 'channel_theme':
      // Meant for one channel: without a channel id there is nobody to tell.
      if (!isChannelId(m.channel_id)) return null;
      return { type: 'channel_theme', channelId: m.channel_id, theme: parseTheme(m.theme), sendBackground: optional(m.send_background, (v): v is boolean => typeof v === 'boolean') };
    case 'channel_verse_part':
      if (!isChannelId(m.channel_id)) return null;
      return {
        type: 'channel_verse_part',
        channelId: m.channel_id,
        partIndex: optional(m.part_index, isIndex) ?? null,
        partCount: required(m, 'part_count', isNumber),
        text: optional(m.text, isText) ?? '',
      };
    case 'ndi_status':
      return { type: 'ndi_status', message: m };
    case 'osc_event':
      return { type: 'osc_event', message: m };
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
 * required field missing or of a type no rule reads) and an unknown type; a channel message
 * without a channel is meant for nobody and gives null quietly. Optional fields of the wrong type
 * come back as absent.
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
