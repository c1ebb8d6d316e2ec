// The toast of a detection. A run of detections leaves one toast, not a stack: each new detection
// takes the toast's place. Its title and icon are elements that read the newest detection, so a
// new one changes only its words (and its icon when its kind changes): the toaster keeps the
// toast as it is and is told again at most once a second, to keep it up until 4 s after the newest.
import { useSyncExternalStore } from 'react';
import { TOAST_ICONS } from '@/components/chrome/toastIcons';
import { toast } from '@/lib/toast';

const DETECTION_TOAST = 'detection';
/** How long the toast stays after the newest detection (the toaster's usual time). */
export const DETECTION_TOAST_MS = 4000;
/** During a run of detections the toaster is told at most this often. */
const RETELL_MS = 1000;

type Kind = 'success' | 'info';

let words = '';
let kind: Kind = 'success';
const listeners = new Set<() => void>();
const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
};

function DetectionWords() {
  return <>{useSyncExternalStore(subscribe, () => words)}</>;
}

function DetectionIcon() {
  return TOAST_ICONS[useSyncExternalStore(subscribe, () => kind)];
}

const TITLE = <DetectionWords />;
const ICON = <DetectionIcon />;

/** Whether the toaster shows the toast; when it was last told; when the newest detection came. */
let up = false;
let toldAt = 0;
let newestAt = 0;
let retell: ReturnType<typeof setTimeout> | null = null;

const gone = () => {
  up = false;
  if (retell !== null) clearTimeout(retell);
  retell = null;
};

function tell(now: number) {
  up = true;
  toldAt = now;
  // The toaster counts from now: what is left of the newest detection's time.
  toast(TITLE, { id: DETECTION_TOAST, icon: ICON, duration: Math.max(1, DETECTION_TOAST_MS - (now - newestAt)), onDismiss: gone, onAutoClose: gone });
}

/** Shows a detection's toast ("Live: …" with the success icon, the others with the information icon). */
export function showDetectionToast(next: Kind, text: string): void {
  words = text;
  kind = next;
  for (const listener of listeners) listener();
  const now = Date.now();
  newestAt = now;
  if (!up) tell(now);
  else if (retell === null) {
    retell = setTimeout(() => {
      retell = null;
      if (up) tell(Date.now());
    }, Math.max(0, toldAt + RETELL_MS - now));
  }
}
