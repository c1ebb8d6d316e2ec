// The toast of a detection. A run of detections leaves one toast, not a stack: each new detection
// takes the toast's place. Its title is one element that reads the newest words, so the toaster
// keeps the toast as it is (it measures a toast again only when its title changes) and only the
// words are drawn again.
import { useSyncExternalStore } from 'react';
import { toast } from '@/lib/toast';

const DETECTION_TOAST = 'detection';

let words = '';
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

const TITLE = <DetectionWords />;

/** Shows a detection's toast ("Live: …" as a success, the others as information). */
export function showDetectionToast(kind: 'success' | 'info', text: string): void {
  words = text;
  for (const listener of listeners) listener();
  (kind === 'success' ? toast.success : toast.info)(TITLE, { id: DETECTION_TOAST });
}
