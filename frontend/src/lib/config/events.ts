// The in-page event bus: custom events on the window, the payload as the event's detail.

export const APP_EVENTS = {
  audioDeviceChanged: 'veltrane-audio-device-changed',
  audioRawChanged: 'veltrane-audio-raw-changed',
  asrBackendChanged: 'veltrane-asr-backend-changed',
  sessionReset: 'veltrane-session-reset',
  diagnosticsChanged: 'veltrane-diagnostics-changed',
  ttsEnabledChanged: 'veltrane-tts-enabled-changed',
  silenceAutoStopChanged: 'veltrane-silence-autostop-changed',
  openShortcuts: 'veltrane:open-shortcuts',
  sessionEnded: 'veltrane:session-ended',
} as const;

export type AppEventName = (typeof APP_EVENTS)[keyof typeof APP_EVENTS];

export interface AppEventDetails {
  'veltrane-audio-device-changed': { deviceId: string | null };
  'veltrane-audio-raw-changed': { raw: boolean };
  'veltrane-asr-backend-changed': { backendId: string };
  'veltrane-session-reset': undefined;
  'veltrane-diagnostics-changed': { visible: boolean };
  'veltrane-tts-enabled-changed': { enabled: boolean };
  'veltrane-silence-autostop-changed': { enabled: boolean; minutes: number };
  'veltrane:open-shortcuts': undefined;
  'veltrane:session-ended': { detections: number };
}

/** Dispatches the event on the window; without a detail argument the event carries none. */
export function dispatchAppEvent<N extends AppEventName>(name: N, ...detail: AppEventDetails[N] extends undefined ? [] : [AppEventDetails[N]]): void;
export function dispatchAppEvent(name: string, detail?: unknown): void;
export function dispatchAppEvent(name: string, ...rest: unknown[]): void {
  if (typeof window === 'undefined') return;
  const event = rest.length > 0 ? new CustomEvent(name, { detail: rest[0] }) : new CustomEvent(name);
  window.dispatchEvent(event);
}

/**
 * Calls the handler with each event's detail (null when the event carries none) and gives the
 * function that stops listening. A throwing handler is reported on the console and stops neither
 * the other handlers nor the dispatcher.
 */
export function onAppEvent<N extends AppEventName>(name: N, handler: (detail: AppEventDetails[N] | null) => void): () => void;
export function onAppEvent(name: string, handler: (detail: unknown) => void): () => void;
export function onAppEvent(name: string, handler: (detail: unknown) => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const listener = (event: Event) => {
    try {
      handler((event as CustomEvent).detail ?? null);
    } catch (err) {
      console.error(`Handler for "${name}" failed:`, err);
    }
  };
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}
