export type MicErrorKind = 'denied' | 'notfound' | 'inuse' | 'unavailable' | 'other';

export const MIC_ERROR_MESSAGES: Record<MicErrorKind, string> = {
  denied: 'Microphone access is blocked. Enable Veltrane in your system Privacy settings, then try again.',
  notfound: 'No microphone found. Connect a microphone and try again.',
  inuse: 'The microphone is in use by another app. Close it and try again.',
  unavailable:
    "Microphone API unavailable in this environment. If you're running the desktop app, the WKWebView media APIs are not enabled.",
  other: 'Failed to access the microphone.',
};

export function micErrorMessage(kind: MicErrorKind): string {
  return MIC_ERROR_MESSAGES[kind] ?? MIC_ERROR_MESSAGES.other;
}

const errorName = (error: unknown) => (error && typeof error === 'object' && 'name' in error ? String((error as Error).name) : '');

/** The failure of asking for one exact input that is not there (the browser cannot meet the device id). */
export function isMissingDevice(error: unknown): boolean {
  const name = errorName(error);
  return name === 'OverconstrainedError' || name === 'NotFoundError' || name === 'DevicesNotFoundError';
}

export function classifyMicError(error: unknown): MicErrorKind {
  const name = errorName(error);
  if (name === 'NotAllowedError' || name === 'SecurityError') return 'denied';
  if (isMissingDevice(error)) return 'notfound';
  if (name === 'NotReadableError' || name === 'TrackStartError') return 'inuse';
  const message =
    error && typeof error === 'object' && 'message' in error
      ? String((error as Error).message)
      : String(error);
  const m = message.toLowerCase();
  if (m.includes('unavailable in this environment') || m.includes('wkwebview media apis')) return 'unavailable';
  if (/permission ?denied|denied|not ?allowed/.test(m)) return 'denied';
  if (/not ?found|no microphone/.test(m)) return 'notfound';
  return 'other';
}
