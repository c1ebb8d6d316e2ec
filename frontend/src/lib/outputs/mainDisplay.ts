// The console's main display preferences, kept raw in browser storage and independent of the session.
import { SETTINGS_KEYS, getRawSetting, removeSetting, setRawSetting } from '../config';

export const DEFAULT_MAIN_DISPLAY_NAME = 'Main Display';

export function readMainDisplayName(): string {
  return getRawSetting(SETTINGS_KEYS.mainDisplayName)?.trim() || DEFAULT_MAIN_DISPLAY_NAME;
}

/** Stores the trimmed name (an empty one becomes the default) and gives what was stored. */
export function storeMainDisplayName(name: string): string {
  const value = name.trim() || DEFAULT_MAIN_DISPLAY_NAME;
  setRawSetting(SETTINGS_KEYS.mainDisplayName, value);
  return value;
}

export function readMainDisplayMonitor(): string | null {
  return getRawSetting(SETTINGS_KEYS.mainDisplayMonitor) || null;
}

export function storeMainDisplayMonitor(key: string | null): void {
  if (key === null) removeSetting(SETTINGS_KEYS.mainDisplayMonitor);
  else setRawSetting(SETTINGS_KEYS.mainDisplayMonitor, key);
}

/** On unless "0" was stored. */
export function readMainDisplayBackground(): boolean {
  return getRawSetting(SETTINGS_KEYS.mainDisplayBackground) !== '0';
}

export function storeMainDisplayBackground(on: boolean): void {
  setRawSetting(SETTINGS_KEYS.mainDisplayBackground, on ? '1' : '0');
}
