import type { TranslationChangeMessage } from '@/lib/socket/messages';
import type { AlertBanner, ScriptureVerse } from '@/lib/scripture';
import { migrateLowerThird } from '@/lib/theme/lowerThird';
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

export interface DisplayState {
  theme: ThemePreset | null;
  pinned: boolean;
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

export function initialDisplayState(theme: ThemePreset | null, pinned: boolean, backgroundSent: false | null): DisplayState {
  return {
    theme: migrateLowerThird(theme),
    pinned,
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

export type DisplayAction =
  | { type: 'scripture'; verses: unknown }
  | { type: 'clear' }
  | { type: 'advance'; index: unknown }
  | { type: 'highlight'; highlight: unknown }
  | { type: 'translation'; message: TranslationChangeMessage }
  | { type: 'banner'; banner: AlertBanner }
  | { type: 'bannerClear' }
  | { type: 'theme'; theme: ThemePreset | null }
  | { type: 'programTheme'; theme: ThemePreset | null }
  | { type: 'fetchedTheme'; theme: ThemePreset }
  | { type: 'channelTheme'; channelId: string; theme: ThemePreset | null; sendBackground: unknown; pageChannel: string | null; programTheme: ThemePreset | null }
  | { type: 'versePart'; channelId: string; partCount: unknown; text: unknown; pageChannel: string | null };

/** Service data arrives unchecked: keep only verse objects, with a reference that renders as text. */
function cleanVerses(list: unknown): ScriptureVerse[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((v): v is ScriptureVerse => !!v && typeof v === 'object' && !Array.isArray(v))
    .map((v) =>
      typeof v.reference === 'string' ? v : { ...v, reference: typeof v.reference === 'number' ? String(v.reference) : '' },
    );
}

function cleanTheme(theme: unknown): ThemePreset | null {
  return theme && typeof theme === 'object' && !Array.isArray(theme) ? migrateLowerThird(theme as ThemePreset) : null;
}

export function displayReducer(s: DisplayState, a: DisplayAction): DisplayState {
  switch (a.type) {
    case 'scripture': {
      const verses = cleanVerses(a.verses);
      if (verses.length === 0) return s;
      return {
        ...s,
        cleared: false,
        verses,
        current: verses[0],
        highlight: null,
        portionText: s.portionMode ? '' : s.portionText,
        counter: s.counter + 1,
        entrance: true,
      };
    }
    case 'clear':
      return {
        ...s,
        cleared: true,
        current: null,
        highlight: null,
        verses: [],
        counter: 0,
        portionText: s.portionMode ? '' : s.portionText,
      };
    case 'advance': {
      const i = a.index;
      if (typeof i !== 'number' || !Number.isInteger(i) || i < 0 || i >= s.verses.length) return s;
      return { ...s, current: s.verses[i], counter: s.counter + 1, entrance: true };
    }
    case 'highlight':
      return { ...s, highlight: Array.isArray(a.highlight) ? (a.highlight as HighlightRange[]) : null };
    case 'translation': {
      const code = typeof a.message.code === 'string' ? a.message.code.toUpperCase() : s.translationLabel;
      const updated = cleanVerses(a.message.updated_verses);
      if (updated.length === 0) return { ...s, translationLabel: code };
      // The live verses in the new translation: the next advance must not fall back to the old one.
      return { ...s, translationLabel: code, verses: updated, current: updated[0], cleared: false, entrance: false };
    }
    case 'banner':
      return { ...s, banner: a.banner };
    case 'bannerClear':
      return { ...s, banner: null };
    case 'theme':
    case 'programTheme':
      return s.pinned ? s : { ...s, theme: cleanTheme(a.theme) };
    case 'fetchedTheme':
      return { ...s, theme: cleanTheme(a.theme) };
    case 'channelTheme': {
      if (!a.pageChannel || a.channelId !== a.pageChannel) return s;
      const theme = cleanTheme(a.theme);
      const backgroundSent = a.sendBackground === false ? false : null;
      return theme
        ? { ...s, pinned: true, theme, backgroundSent }
        : { ...s, pinned: false, theme: cleanTheme(a.programTheme), backgroundSent };
    }
    case 'versePart': {
      if (!a.pageChannel || a.channelId !== a.pageChannel) return s;
      const count = typeof a.partCount === 'number' ? a.partCount : 0;
      if (!(count > 0)) return { ...s, portionMode: false, portionText: '' };
      return { ...s, portionMode: true, portionText: typeof a.text === 'string' ? a.text : '' };
    }
  }
}
