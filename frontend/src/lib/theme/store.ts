import { getRawSetting, getSetting, setRawSetting, setSetting, SETTINGS_KEYS } from '../config';
import { newId } from './ids';
import { parseTheme } from '../service/theme';
import { BUILTIN_PRESETS, DEFAULT_PRESET } from './presets';
import type { ThemePreset } from './types';

/** Name of the cross-window channel that carries Program theme changes. */
export const THEME_CHANNEL_NAME = 'veltrane-theme';

export interface ActivePresetMessage {
  type: 'active_preset';
  preset: ThemePreset | null;
}

/** Raw text: the id the edited default moved to (see `adoptDefaultReferences`). */
export const DEFAULT_THEME_MOVED_KEY = 'veltrane-default-theme-moved-to';

type ActivePresetListener = (preset: ThemePreset | null) => void;

/** The stored list whose items that are not themes were last reported, so each list is reported once. */
let reportedList: string | null = null;

/** The saved list as stored; items that are not theme records (not objects) are skipped. */
function readList(): ThemePreset[] {
  const raw = getSetting(SETTINGS_KEYS.themePresets);
  if (!Array.isArray(raw)) return [];
  const themes = raw.filter((p): p is ThemePreset => typeof p === 'object' && p !== null && !Array.isArray(p));
  if (themes.length < raw.length) {
    const text = getRawSetting(SETTINGS_KEYS.themePresets);
    if (text !== reportedList) {
      reportedList = text;
      console.warn(`Saved themes: skipped ${raw.length - themes.length} item(s) that are not themes`);
    }
  }
  return themes;
}

/** The Web Lock under which pages of this origin move a stored edit of the default, one at a time. */
export const DEFAULT_MOVE_LOCK = 'veltrane-default-theme-move';

/**
 * Older versions saved the edited default under the plain default's own id, where every lookup
 * finds the unedited default instead. Such a record moves to an id of its own, and the references
 * to "default" follow the (latest saved) one. The console runs this once as it starts; other pages
 * only read. Under the lock the list is read afresh, so of two consoles starting together the
 * second finds nothing left to move. Gives whether it moved anything.
 */
export async function moveStoredDefault(): Promise<boolean> {
  const storedUnderDefault = (list: ThemePreset[]) => list.some((p) => p.id === DEFAULT_PRESET.id);
  const move = (): boolean => {
    const list = readList();
    if (!storedUnderDefault(list)) return false;
    let movedTo = '';
    const next = list.map((p) => {
      if (p.id !== DEFAULT_PRESET.id) return p;
      movedTo = newId('preset');
      return { ...p, id: movedTo };
    });
    setSetting(SETTINGS_KEYS.themePresets, next);
    adoptDefaultReferences(movedTo);
    return true;
  };
  // Almost always there is nothing to move; asking for the lock is then left out, since the engine
  // answers a page's first lock request only after a round trip to the program, which a console
  // starting beside busy windows waits for before it can paint.
  if (!storedUnderDefault(readList())) return false;
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  const run: Promise<boolean> = locks?.request ? locks.request(DEFAULT_MOVE_LOCK, move) : Promise.resolve(move());
  moveUnderWay = run;
  try {
    return await run;
  } finally {
    if (moveUnderWay === run) moveUnderWay = null;
  }
}

/** The move of the stored default this page has started and not yet finished. */
let moveUnderWay: Promise<boolean> | null = null;

/**
 * Settles once the move of the stored default this page has under way is done, at once when there
 * is none: what follows the move (the channels that name "default") reads where it went only then.
 */
export async function defaultMoveSettled(): Promise<void> {
  await moveUnderWay?.catch(() => false);
}

/**
 * Points every reference to "default" at the theme that now stands for the edited default: the
 * Program theme id and record here, and (through the stored move, `DEFAULT_THEME_MOVED_KEY`)
 * the service's channels, which the outputs state moves once it knows the session's roster.
 */
export function adoptDefaultReferences(id: string): void {
  if (getSetting(SETTINGS_KEYS.activeThemeId) === DEFAULT_PRESET.id) setSetting(SETTINGS_KEYS.activeThemeId, id);
  const active = getSetting<ThemePreset>(SETTINGS_KEYS.activePreset);
  if (active && typeof active === 'object' && active.id === DEFAULT_PRESET.id) {
    setSetting(SETTINGS_KEYS.activePreset, { ...active, id });
  }
  setRawSetting(DEFAULT_THEME_MOVED_KEY, id);
}

/** The id the edited default moved to, when it ever did. */
export function defaultThemeMovedTo(): string | null {
  return getRawSetting(DEFAULT_THEME_MOVED_KEY) || null;
}

/** The saved themes, each as the pages read a theme (`parseTheme`). */
export function loadPresets(): ThemePreset[] {
  return readList().flatMap((p) => parseTheme(p) ?? []);
}

export function savePreset(theme: ThemePreset): void {
  const list = readList().filter((p) => p.id !== theme.id);
  list.push(theme);
  setSetting(SETTINGS_KEYS.themePresets, list);
}

export function deletePreset(id: string): void {
  setSetting(
    SETTINGS_KEYS.themePresets,
    readList().filter((p) => p.id !== id),
  );
}

export function replacePresets(themes: ThemePreset[]): void {
  setSetting(SETTINGS_KEYS.themePresets, themes);
}

export function allPresets(): ThemePreset[] {
  return [...BUILTIN_PRESETS, ...loadPresets()];
}

// Lookups give the same object while the stored library text is unchanged, so memoised views
// (the output tiles) can compare themes by identity; any change to the library gives new ones.
let lookups: { libraryText: string | null; byId: Map<string, ThemePreset | null> } = { libraryText: null, byId: new Map() };

export function getPresetById(id: string | null | undefined): ThemePreset | null {
  if (!id) return null;
  if (id === DEFAULT_PRESET.id) return DEFAULT_PRESET;
  const libraryText = getRawSetting(SETTINGS_KEYS.themePresets);
  if (libraryText !== lookups.libraryText) lookups = { libraryText, byId: new Map() };
  const known = lookups.byId.get(id);
  if (known !== undefined) return known;
  const found = allPresets().find((p) => p.id === id);
  const theme = found ?? null;
  lookups.byId.set(id, theme);
  return theme;
}

// The Program theme record may outlive its library entry (deleted, or saved by an older
// version). Once per page load, put such a theme back into the library so it stays pickable.
let recoveryDone = false;

function recoverActivePreset(): void {
  if (recoveryDone) return;
  recoveryDone = true;
  const activeId = getSetting(SETTINGS_KEYS.activeThemeId);
  if (typeof activeId === 'string' && activeId) return;
  const active = getSetting(SETTINGS_KEYS.activePreset) as ThemePreset | null;
  if (!active || typeof active !== 'object' || typeof active.id !== 'string' || !active.id) return;
  if (getPresetById(active.id)) {
    setSetting(SETTINGS_KEYS.activeThemeId, active.id);
    return;
  }
  const name = !active.name || active.name === 'Untitled theme' ? 'Recovered theme' : active.name;
  savePreset({ ...active, builtin: false, name });
  setSetting(SETTINGS_KEYS.activeThemeId, active.id);
}

export function getActivePreset(): ThemePreset | null {
  recoverActivePreset();
  return parseTheme(getSetting(SETTINGS_KEYS.activePreset));
}

export function getActiveThemeId(): string | null {
  recoverActivePreset();
  const id = getSetting(SETTINGS_KEYS.activeThemeId);
  return typeof id === 'string' ? id : null;
}

const listeners = new Set<ActivePresetListener>();
let channel: BroadcastChannel | null | undefined;

/** The page's one channel object, shared by every subscriber so each change is heard once. */
function themeChannel(): BroadcastChannel | null {
  if (channel === undefined) {
    channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(THEME_CHANNEL_NAME) : null;
  }
  return channel;
}

export function setActivePreset(theme: ThemePreset | null): void {
  recoverActivePreset();
  const record = theme ?? null;
  setSetting(SETTINGS_KEYS.activeThemeId, record ? record.id : null);
  setSetting(SETTINGS_KEYS.activePreset, record);
  for (const listener of [...listeners]) {
    try {
      listener(record);
    } catch (err) {
      console.error('Theme listener failed:', err);
    }
  }
  try {
    themeChannel()?.postMessage({ type: 'active_preset', preset: record } satisfies ActivePresetMessage);
  } catch (err) {
    console.warn('Theme broadcast failed:', err);
  }
}

export function subscribeToActivePreset(listener: ActivePresetListener): () => void {
  // Wrap so the same function may subscribe twice and unsubscribe each independently.
  const local: ActivePresetListener = (p) => listener(p);
  listeners.add(local);
  const ch = themeChannel();
  const onMessage = (ev: MessageEvent) => {
    const data = ev.data as Partial<ActivePresetMessage> | null;
    if (!data || data.type !== 'active_preset') return;
    try {
      listener(parseTheme(data.preset));
    } catch (err) {
      console.error('Theme listener failed:', err);
    }
  };
  ch?.addEventListener('message', onMessage);
  return () => {
    listeners.delete(local);
    ch?.removeEventListener('message', onMessage);
  };
}
