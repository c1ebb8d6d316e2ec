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
