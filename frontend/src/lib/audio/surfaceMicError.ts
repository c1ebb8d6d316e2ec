import { toast } from '@/lib/toast';
import { isInsideShell, isMacDesktopShell, openMicrophoneSettings, relaunchApp } from '../shell';
import { micErrorMessage, type MicErrorKind } from './micErrors';

const TOAST_ID = 'mic-error';

/** Shows the microphone error toast; a new one replaces the previous. */
export function surfaceMicError(kind: MicErrorKind, options: { onRetry?: () => void } = {}): void {
  if (kind === 'denied' && isInsideShell() && isMacDesktopShell()) {
    toast.error('Microphone access is blocked.', {
      id: TOAST_ID,
      duration: Infinity,
      closeButton: true,
      description:
        'Enable Veltrane under System Settings → Privacy & Security → Microphone, then relaunch Veltrane for the change to take effect.',
      action: { label: 'Open Settings', onClick: () => void openMicrophoneSettings() },
      cancel: { label: 'Relaunch', onClick: () => void relaunchApp() },
    });
    return;
  }
  const retryable = kind === 'denied' || kind === 'notfound' || kind === 'inuse';
  toast.error(micErrorMessage(kind), {
    id: TOAST_ID,
    duration: 10000,
    action: options.onRetry && retryable ? { label: 'Try again', onClick: () => options.onRetry!() } : undefined,
  });
}

/** Tells the operator that the chosen input is not connected and which input listens instead. */
export function surfaceMicFallback(label: string): void {
  toast.warning(`The chosen microphone is not connected. Listening on ${label || 'the system default input'}.`, {
    id: 'mic-fallback',
    duration: 10000,
  });
}
