// The diagnostics overlay leaves the keyboard to the console, so it has no opening stand-in of a
// dialog: its code arrives right after the console has drawn, and the overlay shows from then on.
import { latePart, useLatePart } from '@/components/late/latePart';
import type { DiagnosticsOverlayProps } from './DiagnosticsOverlay';

const overlay = latePart(() => import('./DiagnosticsOverlay'), (m) => m.DiagnosticsOverlay);

export function DiagnosticsOverlay(props: DiagnosticsOverlayProps) {
  const Overlay = useLatePart(overlay);
  return Overlay ? <Overlay {...props} /> : null;
}
