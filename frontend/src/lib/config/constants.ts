// Fixed configuration of the web interface: service addresses, audio and voice-activity tuning,
// silence auto-stop limits, build flavour and the maker's site addresses. All of it is settled
// once when the page's scripts load.

const DEFAULT_SERVICE_URL = 'http://localhost:8000';
const DEFAULT_SITE_URL = 'https://veltrane.app';

type BuildEnv = Record<string, string | boolean | undefined>;
const buildEnv: BuildEnv = (import.meta as unknown as { env?: BuildEnv }).env ?? {};

function buildSetting(name: string): string | undefined {
  const value = buildEnv[name];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

export interface ServiceBaseSources {
  /** window.__VELTRANE_BACKEND_URL__, set by the shell in its main and display windows. */
  injected?: unknown;
  /** The build-time service address. */
  buildTime?: string;
  /** The page's own address; a page served over http(s) by the service reaches it at its own origin. */
  location?: { protocol: string; origin: string } | null;
  /** Development server or test run: the page's origin is not the service's. */
  devServer?: boolean;
}

/** The base of every service request, from the most specific source that is set. */
export function resolveApiBaseUrl({ injected, buildTime, location, devServer }: ServiceBaseSources): string {
  if (typeof injected === 'string' && injected !== '') return injected;
  if (buildTime) return buildTime;
  if (!devServer && location && (location.protocol === 'http:' || location.protocol === 'https:')) {
    return location.origin;
  }
  return DEFAULT_SERVICE_URL;
}

/** The WebSocket base for a service base: a leading "http" becomes "ws" (so "https" becomes "wss"). */
export function toWebSocketBase(apiBase: string): string {
  return apiBase.replace(/^http/, 'ws');
}

const pageWindow = typeof window === 'undefined' ? undefined : window;

export const API_BASE_URL: string = resolveApiBaseUrl({
  injected: (pageWindow as { __VELTRANE_BACKEND_URL__?: unknown } | undefined)?.__VELTRANE_BACKEND_URL__,
  buildTime: buildSetting('VITE_API_URL'),
  location: pageWindow?.location,
  devServer: buildEnv.DEV === true,
});
export const WS_BASE_URL: string = toWebSocketBase(API_BASE_URL);

/** The web interface's own version; inside the shell the shell's version is shown instead. */
export const APP_VERSION = '2.2.0';

export const AUDIO_SAMPLE_RATE = 16000;
export const AUDIO_CHUNK_INTERVAL_MS = 2000;
export const DEEPGRAM_CHUNK_INTERVAL_MS = 250;

export const VAD_RMS_THRESHOLD = 0.01;
export const VAD_VOICED_FRAMES_TRIGGER = 3;
export const VAD_SILENT_FRAMES_RELEASE = 10;
export const VAD_PREROLL_FRAMES = 4;

export const SILENCE_AUTOSTOP_DEFAULT_ENABLED = true;
export const SILENCE_AUTOSTOP_DEFAULT_MINUTES = 3;
export const SILENCE_AUTOSTOP_MIN_MINUTES = 1;
export const SILENCE_AUTOSTOP_MAX_MINUTES = 30;
export const SILENCE_AUTOSTOP_WARNING_MS = 20000;

export const VELTRANE_ENV: 'dev' | 'prod' = buildSetting('VITE_VELTRANE_ENV') === 'dev' ? 'dev' : 'prod';
export const IS_DEV_BUILD = VELTRANE_ENV === 'dev';

export const SITE_URL = buildSetting('VITE_SITE_URL') ?? DEFAULT_SITE_URL;
export const FEEDBACK_URL = `${buildSetting('VITE_FEEDBACK_URL') ?? buildSetting('VITE_SITE_URL') ?? DEFAULT_SITE_URL}/api/feedback`;
export const CHANGELOG_URL = `${SITE_URL}/changelog`;
export const DOCS_URL = `${SITE_URL}/docs`;

/** Time limits callers pass to fetchWithTimeout: status polls and actions (installs, consents, saves). */
export const FETCH_TIMEOUT_MS = { poll: 10000, action: 30000 } as const;

/** A value as one path segment: values from the page address or the service never change a path's shape. */
export function pathSegment(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** The console's session socket: "<ws base>/ws/stream/<session>", with the engine and translation as query. */
export function WS_STREAM_ENDPOINT(sessionId: string, asrBackend?: string | null, translation?: string | null): string {
  const base = `${WS_BASE_URL}/ws/stream/${pathSegment(sessionId)}`;
  const query = new URLSearchParams();
  if (asrBackend) query.set('asr_backend', asrBackend);
  if (translation) query.set('translation', translation);
  const text = query.toString();
  return text ? `${base}?${text}` : base;
}

/** A display page's socket: "<ws base>/ws/display/<session>", with the channel when one is given. */
export function WS_DISPLAY_ENDPOINT(sessionId: string, channel?: string | null): string {
  const base = `${WS_BASE_URL}/ws/display/${pathSegment(sessionId)}`;
  return channel ? `${base}?channel=${encodeURIComponent(channel)}` : base;
}
