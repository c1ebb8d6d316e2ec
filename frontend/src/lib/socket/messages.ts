import type { ServiceMessage, TranslationChangeMessage, VoiceCommandMessage } from '../service/messages';
import { parseMessage } from '../service/messages';
import type { AlertBanner, RoutingDiagnostics, ScriptureVerse } from '../scripture';
import type { HighlightRange, ThemePreset } from '../theme/types';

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
  /** `partIndex` is null when the message gives none. */
  onChannelVersePart?: (channelId: string, partIndex: number | null, partCount: number, text: string) => void;
  onNDIStatus?: (msg: Record<string, unknown>) => void;
  onOSCEvent?: (msg: Record<string, unknown>) => void;
  /**
   * Every checked message whole, after its named handler: for a page whose state takes the
   * messages themselves as its actions. Frames dropped at the door never reach it.
   */
  onMessage?: (msg: ServiceMessage) => void;
}

type MessageOf<T extends ServiceMessage['type']> = Extract<ServiceMessage, { type: T }>;

/**
 * The named handler each message type calls, with its arguments in the order the handler takes
 * them: one row per type of the union, which the compiler asks for.
 */
const HANDLER_CALLS: { [T in ServiceMessage['type']]: (msg: MessageOf<T>, h: SocketHandlers) => void } = {
  scripture: (m, h) => {
    h.onScripture?.(m.verses, m.transcript, m.timestamp, m.detectionLatencyMs);
    if (m.diag) h.onDiag?.(m.diag);
  },
  suggestions: (m, h) => {
    h.onSuggestions?.(m.candidates, m.trigger, m.transcript);
    if (m.diag) h.onDiag?.(m.diag);
  },
  transcript: (m, h) => h.onTranscript?.(m.text, m.timestamp),
  transcript_partial: (m, h) => h.onTranscriptPartial?.(m.text),
  status: (m, h) => h.onStatus?.(m.status, m.message),
  error: (m, h) => h.onError?.(m.message, m.code),
  tts_audio: (m, h) => h.onTTSAudio?.(m.audioB64, m.sampleRate),
  display_clear: (_m, h) => h.onDisplayClear?.(),
  verse_highlight: (m, h) => h.onVerseHighlight?.(m.highlight),
  display_verse_advance: (m, h) => h.onDisplayVerseAdvance?.(m.verseIndex, m.verseReference),
  display_banner: (m, h) => h.onDisplayBanner?.(m.banner),
  display_banner_clear: (_m, h) => h.onDisplayBannerClear?.(),
  translation_change: (m, h) => h.onTranslationChange?.(m.message),
  voice_command: (m, h) => h.onVoiceCommand?.(m.message),
  theme: (m, h) => h.onTheme?.(m.theme),
  channel_theme: (m, h) => h.onChannelTheme?.(m.channelId, m.theme, m.sendBackground),
  channel_verse_part: (m, h) => h.onChannelVersePart?.(m.channelId, m.partIndex, m.partCount, m.text),
  ndi_status: (m, h) => h.onNDIStatus?.(m.message),
  osc_event: (m, h) => h.onOSCEvent?.(m.message),
  // The link's own: the client reads its time.
  pong: () => undefined,
};

/** Calls the named handler of a checked message, then `onMessage` with the whole message. */
export function deliverMessage(msg: ServiceMessage, h: SocketHandlers): void {
  // The row is the one for this message's type; the compiler cannot pair the two by itself.
  (HANDLER_CALLS[msg.type] as (m: ServiceMessage, h: SocketHandlers) => void)(msg, h);
  h.onMessage?.(msg);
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
