import type { AlertBanner, ScriptureVerse } from '../scripture';
import type { HighlightRange } from '../theme/types';

/** The portion of the live verse a channel shows. */
export interface ChannelPart {
  index: number;
  count: number;
  text?: string;
}

export type ChannelParts = Readonly<Record<string, ChannelPart>>;

/** What the console publishes for the window's previews. */
export interface BroadcastState {
  programVerse: ScriptureVerse | null;
  displayLive: boolean;
  banner: AlertBanner | null;
  /** Upper-case translation code. */
  translationCode: string;
  highlight: HighlightRange[] | null;
  onToggleDisplayLive?: (() => void) | null;
}

export const IDLE_BROADCAST_STATE: BroadcastState = Object.freeze({
  programVerse: null,
  displayLive: false,
  banner: null,
  translationCode: 'KJV',
  highlight: null,
  onToggleDisplayLive: null,
});
