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

type Msg = Record<string, any>;

/**
 * Parses one text frame and calls the matching handler. Never throws: bad JSON, unknown
 * types and failing handlers are logged and the socket carries on.
 */
export function dispatchMessage(data: string, h: SocketHandlers): DispatchEffect {
  let effect: DispatchEffect = { kind: 'none' };
  try {
    const m = JSON.parse(data) as Msg;
    if (!m || typeof m !== 'object') throw new Error('message is not an object');
    switch (m.type) {
      case 'scripture':
        h.onScripture?.(m.verses ?? [], m.transcript, m.timestamp, m.detection_latency_ms);
        if (m.diag) h.onDiag?.(m.diag);
        break;
      case 'suggestions':
        h.onSuggestions?.(m.candidates ?? [], m.trigger, m.transcript);
        if (m.diag) h.onDiag?.(m.diag);
        break;
      case 'transcript':
        h.onTranscript?.(m.text, m.timestamp);
        break;
      case 'transcript_partial':
        h.onTranscriptPartial?.(m.text);
        break;
      case 'status':
        h.onStatus?.(m.status, m.message);
        break;
      case 'error':
        effect = { kind: 'error', message: String(m.message ?? '') };
        h.onError?.(m.message, m.code);
        break;
      case 'tts_audio':
        h.onTTSAudio?.(m.audio_b64, m.sample_rate);
        break;
      case 'display_clear':
        h.onDisplayClear?.();
        break;
      case 'verse_highlight':
        h.onVerseHighlight?.(Array.isArray(m.highlight) ? m.highlight : []);
        break;
      case 'display_verse_advance':
        h.onDisplayVerseAdvance?.(m.verse_index, m.verse_reference);
        break;
      case 'display_banner':
        h.onDisplayBanner?.(m as AlertBanner);
        break;
      case 'display_banner_clear':
        h.onDisplayBannerClear?.();
        break;
      case 'translation_change':
        h.onTranslationChange?.(m as TranslationChangeMessage);
        break;
      case 'voice_command':
        h.onVoiceCommand?.(m as VoiceCommandMessage);
        break;
      case 'theme':
        h.onTheme?.(m.theme ?? null);
        break;
      case 'channel_theme':
        if (m.channel_id) h.onChannelTheme?.(m.channel_id, m.theme ?? null, m.send_background);
        break;
      case 'channel_verse_part':
        if (m.channel_id) h.onChannelVersePart?.(m.channel_id, m.part_index, m.part_count, m.text ?? '');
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
    console.error('Failed to parse WebSocket message:', err);
  }
  return effect;
}
