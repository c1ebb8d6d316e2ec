// Browser-storage settings. A key holds either JSON text (getSetting / setSetting) or raw text
// (flags "1"/"0", ids, names); the two forms are never mixed for one key.

export const SETTINGS_KEYS = {
  themePresets: 'veltrane-theme-presets',
  activePreset: 'veltrane-active-preset',
  translation: 'veltrane-translation',
  ttsVoice: 'veltrane-tts-voice',
  ttsBrowserVoice: 'veltrane-tts-browser-voice',
  ttsSpeed: 'veltrane-tts-speed',
  ttsDefaultEnabled: 'veltrane-tts-default-enabled',
  asrBackend: 'veltrane-asr-backend',
  customCues: 'veltrane-custom-cues',
  voiceCommands: 'veltrane-voice-commands',
  broadcastMode: 'veltrane-broadcast-mode',
  announcementsSeen: 'veltrane-announcements-seen',
  uiZoom: 'veltrane-ui-zoom',
  transcriptCollapsed: 'veltrane-transcript-collapsed',
  asrInstallDismissed: 'veltrane-asr-install-dismissed',
  ttsInstallDismissed: 'veltrane-tts-install-dismissed',
  asrEngineMigrationDismissed: 'veltrane-asr-engine-migration-dismissed',
  sessionId: 'veltrane-session-id',
  ndiEnabled: 'veltrane-ndi-enabled',
  oscEnabled: 'veltrane-osc-enabled',
  outputsMultiviewCollapsed: 'veltrane-outputs-multiview-collapsed',
  ndiLastFailed: 'veltrane-ndi-last-failed',
  outputChannels: 'veltrane-output-channels',
  outputChannelsMigrated: 'veltrane-output-channels-migrated',
  mainDisplayName: 'veltrane-main-display-name',
  mainDisplayMonitor: 'veltrane-main-display-monitor',
  mainDisplayBackground: 'veltrane-main-display-bg',
  ndiFeedConverted: 'veltrane-ndi-feed-converted',
  audioDeviceId: 'veltrane-audio-device-id',
  audioRawMode: 'veltrane-audio-raw-mode',
  silenceAutoStopEnabled: 'veltrane-silence-autostop-enabled',
  silenceAutoStopMinutes: 'veltrane-silence-autostop-minutes',
  diagnosticsVisible: 'veltrane-diagnostics-visible',
  activeThemeId: 'veltrane-active-theme-id',
  libraryScriptureSort: 'veltrane-library-scripture-sort',
  sermonGen: 'veltrane-sermon-gen',
  reviewPromptState: 'veltrane-review-prompt-state',
} as const;

export type SettingsKey = (typeof SETTINGS_KEYS)[keyof typeof SETTINGS_KEYS];

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The JSON value stored under the key; null when absent, empty, not JSON, or storage is unreadable. */
export function getSetting<T = unknown>(key: string): T | null {
  try {
    const text = storage()?.getItem(key);
    if (text == null || text === '') return null;
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

/** Stores the value as JSON text; a full or unavailable storage is ignored. */
export function setSetting(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // Settings are best effort: readers fall back to their defaults.
  }
}

/** The raw text stored under a raw-form key, or null. */
export function getRawSetting(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores raw text under a raw-form key; failures are ignored. */
export function setRawSetting(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // ignored, as for setSetting
  }
}

/** Removes a key of either form; failures are ignored. */
export function removeSetting(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // ignored, as for setSetting
  }
}

const SESSION_ID_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const SESSION_ID_LENGTH = 6;

/** A new session id: six characters drawn uniformly from an alphabet without I, O, 0 and 1. */
export function generateSessionId(): string {
  const bytes = new Uint8Array(SESSION_ID_LENGTH);
  crypto.getRandomValues(bytes);
  // 256 is a multiple of 32, so taking the low five bits keeps every character equally likely.
  return Array.from(bytes, (b) => SESSION_ID_ALPHABET[b % SESSION_ID_ALPHABET.length]).join('');
}

/**
 * The id from the page address when non-empty, else the stored id when non-empty, else a new id
 * handed to the saver. An id from the page address is never saved.
 */
export function resolveSessionId(
  fromAddress: unknown,
  stored: unknown,
  generate: () => string = generateSessionId,
  save: (id: string) => void = (id) => setSetting(SETTINGS_KEYS.sessionId, id),
): string {
  if (typeof fromAddress === 'string' && fromAddress !== '') return fromAddress;
  if (typeof stored === 'string' && stored !== '') return stored;
  const id = generate();
  save(id);
  return id;
}

/** The session of this page: its "session" parameter, the stored id, or a new stored one. */
export function resolvePageSessionId(search: string = typeof window === 'undefined' ? '' : window.location.search): string {
  const fromAddress = new URLSearchParams(search).get('session');
  return resolveSessionId(fromAddress, getSetting(SETTINGS_KEYS.sessionId));
}
