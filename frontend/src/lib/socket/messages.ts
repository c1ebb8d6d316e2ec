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

/** What the socket client itself does with a message beyond calling handlers. */
export type DispatchEffect =
  | { kind: 'none' }
  | { kind: 'error'; message: string }
  | { kind: 'pong'; t: unknown };

type Msg = Record<string, unknown>;

// ---- field checks: everything the service sends is checked here, where it enters ------------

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

/**
 * A verse as the service sends it, or null when it lacks a text "reference", "canonical" or
 * "text". Chapter and verse numbers missing from the record are read from "canonical"; optional
 * fields of the wrong type are left out.
 */
export function parseScriptureVerse(v: unknown): ScriptureVerse | null {
  if (!isObject(v) || !isText(v.reference) || !isText(v.canonical) || !isText(v.text)) return null;
  const [, chapterPart, versePart] = v.canonical.split(':');
  const chapter = isNumber(v.chapter) ? v.chapter : Number(chapterPart);
  const verse = isNumber(v.verse) ? v.verse : Number(versePart);
  if (!Number.isFinite(chapter) || !Number.isFinite(verse)) return null;
  const bookName = optional(v.book_name, isText);
  const out: ScriptureVerse = {
    reference: v.reference,
    canonical: v.canonical,
    book: isText(v.book) ? v.book : (bookName ?? v.reference.replace(/\s+\d+:\d+.*$/, '')),
    chapter,
    verse,
    text: v.text,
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

/** The well-formed verses of a list, each bad one logged; null when it is not a list. */
export function parseVerseList(v: unknown, what = 'verse'): ScriptureVerse[] | null {
  if (!Array.isArray(v)) return null;
  const out: ScriptureVerse[] = [];
  for (const item of v) {
    const verse = parseScriptureVerse(item);
    if (verse) out.push(verse);
    else console.warn(`Dropped a malformed ${what}:`, item);
  }
  return out;
}

const verses = (m: Msg, field: string): ScriptureVerse[] => {
  const list = parseVerseList(m[field]);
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

function parseHighlight(v: unknown): HighlightRange[] {
  if (!Array.isArray(v)) return [];
  return v.filter((r): r is HighlightRange => isObject(r) && isIndex(r.start) && isIndex(r.end) && r.end >= r.start);
}

const themeOrNull = (v: unknown): ThemePreset | null => (isObject(v) ? (v as unknown as ThemePreset) : null);

/**
 * Parses one text frame, checks it, and calls the matching handler. Never throws: bad JSON,
 * malformed messages (a required field missing or of the wrong type), unknown types and failing
 * handlers are logged and the socket carries on. Optional fields of the wrong type reach the
 * handlers as absent.
 */
export function dispatchMessage(data: string, h: SocketHandlers): DispatchEffect {
  let effect: DispatchEffect = { kind: 'none' };
  try {
    const m = JSON.parse(data) as unknown;
    if (!isObject(m)) throw new Malformed('message is not an object');
    const diag = () => {
      const d = parseDiagnostics(m.diag);
      if (d) h.onDiag?.(d);
    };
    switch (m.type) {
      case 'scripture':
        h.onScripture?.(verses(m, 'verses'), optional(m.transcript, isText) ?? '', optional(m.timestamp, isNumber) ?? 0, optional(m.detection_latency_ms, isNumber) ?? 0);
        diag();
        break;
      case 'suggestions':
        h.onSuggestions?.(verses(m, 'candidates'), optional(m.trigger, isText) ?? '', optional(m.transcript, isText) ?? '');
        diag();
        break;
      case 'transcript':
        h.onTranscript?.(required(m, 'text', isText), optional(m.timestamp, isNumber) ?? 0);
        break;
      case 'transcript_partial':
        h.onTranscriptPartial?.(required(m, 'text', isText));
        break;
      case 'status':
        h.onStatus?.(required(m, 'status', isText), optional(m.message, isText) ?? '');
        break;
      case 'error': {
        const message = optional(m.message, isText) ?? '';
        effect = { kind: 'error', message };
        h.onError?.(message, optional(m.code, isText));
        break;
      }
      case 'tts_audio':
        h.onTTSAudio?.(required(m, 'audio_b64', isText), optional(m.sample_rate, isNumber) ?? 0);
        break;
      case 'display_clear':
        h.onDisplayClear?.();
        break;
      case 'verse_highlight':
        h.onVerseHighlight?.(parseHighlight(m.highlight));
        break;
      case 'display_verse_advance':
        h.onDisplayVerseAdvance?.(required(m, 'verse_index', isIndex), optional(m.verse_reference, isText) ?? '');
        break;
      case 'display_banner':
        h.onDisplayBanner?.({
          type: 'display_banner',
          text: required(m, 'text', isText),
          background: required(m, 'background', isText),
          scroll_speed: required(m, 'scroll_speed', isNumber),
          scroll_count: required(m, 'scroll_count', isNumber),
        } satisfies AlertBanner);
        break;
      case 'display_banner_clear':
        h.onDisplayBannerClear?.();
        break;
      case 'translation_change': {
        const msg: TranslationChangeMessage = { type: 'translation_change', code: required(m, 'code', isText) };
        const name = optional(m.name, isText);
        if (name !== undefined) msg.name = name;
        const updated = m.updated_verses === undefined ? null : parseVerseList(m.updated_verses);
        if (updated) msg.updated_verses = updated;
        h.onTranslationChange?.(msg);
        break;
      }
      case 'voice_command': {
        const msg: VoiceCommandMessage = { type: 'voice_command', command: required(m, 'command', isText) };
        const phrase = optional(m.phrase, isText);
        if (phrase !== undefined) msg.phrase = phrase;
        h.onVoiceCommand?.(msg);
        break;
      }
      case 'theme':
        h.onTheme?.(themeOrNull(m.theme));
        break;
      case 'channel_theme':
        if (isText(m.channel_id) && m.channel_id !== '') h.onChannelTheme?.(m.channel_id, themeOrNull(m.theme), optional(m.send_background, (v): v is boolean => typeof v === 'boolean'));
        break;
      case 'channel_verse_part':
        if (isText(m.channel_id) && m.channel_id !== '')
          h.onChannelVersePart?.(m.channel_id, required(m, 'part_index', isIndex), required(m, 'part_count', isIndex), optional(m.text, isText) ?? '');
        break;
      case 'ndi_status':
        h.onNDIStatus?.(m);
        break;
      case 'osc_event':
        h.onOSCEvent?.(m);
        break;
      case 'pong':
        effect = { kind: 'pong', t: m.t };
        break;
      default:
        console.warn('Unknown message type:', m);
    }
  } catch (err) {
    if (err instanceof Malformed) console.warn('Dropped a malformed WebSocket message:', err.message);
    else console.error('Failed to parse WebSocket message:', err);
  }
  return effect;
}
