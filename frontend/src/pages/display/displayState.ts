import type { AlertBanner, ScriptureVerse } from '@/lib/scripture';
import type { ServiceMessage } from '@/lib/service';
import { DEFAULT_PRESET } from '@/lib/theme/presets';
import type { HighlightRange, ThemePreset } from '@/lib/theme/types';

export interface DisplayParams {
  session: string;
  channel: string | null;
  themeId: string | null;
  /** false when the output does not send its background; null when the theme decides. */
  backgroundSent: false | null;
}

export function readDisplayParams(search: string): DisplayParams {
  const q = new URLSearchParams(search);
  return {
    session: q.get('session') ?? '',
    channel: q.get('channel'),
    themeId: q.get('theme') || null,
    backgroundSent: q.get('bg') === '0' ? false : null,
  };
}

/**
 * Whether the page asks the service for its channel's theme: it names a theme this browser does
 * not hold (a browser elsewhere), or "default", which may stand for an edited default that has
 * since moved to an id of its own. Only a channel has a theme of its own to ask for.
 */
export function asksForChannelTheme(params: DisplayParams, localTheme: ThemePreset | null): boolean {
  if (!params.themeId || !params.session || !params.channel) return false;
  return localTheme === null || params.themeId === DEFAULT_PRESET.id;
}

export interface DisplayState {
  /** The output channel the page draws (its parameter); null for the main display. */
  channel: string | null;
  theme: ThemePreset | null;
  /** The page draws its own theme and does not follow the Program theme. */
  pinned: boolean;
  /**
   * Pinned by a theme id this browser does not hold, without a channel to ask: the Program theme
   * of "theme" messages is the only theme that can reach it, so it follows them.
   */
  followsThemeMessages: boolean;
  /** A "channel_theme" has come: a slower answer of the channel-theme request must not override it. */
  channelThemeSeen: boolean;
  backgroundSent: false | null;
  verses: ScriptureVerse[];
  current: ScriptureVerse | null;
  cleared: boolean;
  /** Grows with each new verse; the stage is created anew when it changes. */
  counter: number;
  /** Whether the current verse plays the entrance animation: a new verse does, the same verse in another translation does not. */
  entrance: boolean;
  highlight: HighlightRange[] | null;
  portionMode: boolean;
  portionText: string;
  translationLabel: string;
  banner: AlertBanner | null;
}

export function initialDisplayState(
  theme: ThemePreset | null,
  pinned: boolean,
  backgroundSent: false | null,
  channel: string | null = null,
): DisplayState {
  return {
    channel,
    theme,
    pinned,
    followsThemeMessages: pinned && theme === null && !channel,
    channelThemeSeen: false,
    backgroundSent,
    verses: [],
    current: null,
    cleared: false,
    counter: 0,
    entrance: true,
    highlight: null,
    portionMode: false,
    portionText: '',
    translationLabel: 'KJV',
    banner: null,
  };
}

/**
 * What the page acts on: the service's messages as they were checked where they entered
 * (lib/service), taken as they are, and the page's own news of a theme (the Program theme of
 * this machine, and the service's answer about the channel's theme).
 */
export type DisplayAction =
  | ServiceMessage
  | { type: 'programTheme'; theme: ThemePreset | null }
  | { type: 'fetchedTheme'; theme: ThemePreset };

/**
 * The page's reducer. `storedProgramTheme` reads the Program theme this machine holds, which a
 * channel that lets go of its own theme falls back to.
 */
export function displayReducer(storedProgramTheme: () => ThemePreset | null) {
  return (s: DisplayState, a: DisplayAction): DisplayState => {
    switch (a.type) {
      case 'scripture': {
        if (a.verses.length === 0) return s;
        return {
          ...s,
          cleared: false,
          verses: a.verses,
          current: a.verses[0],
          highlight: null,
          portionText: s.portionMode ? '' : s.portionText,
          counter: s.counter + 1,
          entrance: true,
        };
      }
      case 'display_clear':
        return {
          ...s,
          cleared: true,
          current: null,
          highlight: null,
          verses: [],
          counter: 0,
          portionText: s.portionMode ? '' : s.portionText,
        };
      case 'display_verse_advance':
        if (a.verseIndex >= s.verses.length) return s;
        return { ...s, current: s.verses[a.verseIndex], counter: s.counter + 1, entrance: true };
      case 'verse_highlight':
        return { ...s, highlight: a.highlight };
      case 'translation_change': {
        // Without a code the label stays; the verses still follow.
        const translationLabel = a.message.code === undefined ? s.translationLabel : a.message.code.toUpperCase();
        const updated = a.message.updated_verses ?? [];
        if (updated.length === 0) return { ...s, translationLabel };
        // The live verses in the new translation: the next advance must not fall back to the old one.
        return { ...s, translationLabel, verses: updated, current: updated[0], cleared: false, entrance: false };
      }
      case 'display_banner':
        return { ...s, banner: a.banner };
      case 'display_banner_clear':
        return { ...s, banner: null };
      case 'theme':
      case 'programTheme':
        return s.pinned && !s.followsThemeMessages ? s : { ...s, theme: a.theme };
      case 'fetchedTheme':
        return s.channelThemeSeen ? s : { ...s, theme: a.theme, followsThemeMessages: false };
      case 'channel_theme': {
        if (!s.channel || a.channelId !== s.channel) return s;
        const backgroundSent: false | null = a.sendBackground === false ? false : null;
        const seen = { channelThemeSeen: true, followsThemeMessages: false, backgroundSent };
        return a.theme
          ? { ...s, ...seen, pinned: true, theme: a.theme }
          : { ...s, ...seen, pinned: false, theme: storedProgramTheme() };
      }
      case 'channel_verse_part': {
        if (!s.channel || a.channelId !== s.channel) return s;
        if (a.partCount <= 0) return { ...s, portionMode: false, portionText: '' };
        return { ...s, portionMode: true, portionText: a.text };
      }
      default:
        // Messages for the console, and the link's own: nothing on the page.
        return s;
    }
  };
}
