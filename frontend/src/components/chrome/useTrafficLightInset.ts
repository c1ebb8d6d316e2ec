import { useEffect, useState } from 'react';
import { isMacDesktopShell, WINDOW_RESIZED_EVENT } from '../../lib/shell';
import { listenShell } from '../../lib/shell/bridge';

/** True in the desktop shell on a Mac while the window is not full screen, so headers leave room
 *  for the system's window buttons; false everywhere else, and while the shell's window functions
 *  cannot be reached (with a warning). */
export function useTrafficLightInset(): boolean {
  const [inset, setInset] = useState(false);

  useEffect(() => {
    if (!isMacDesktopShell()) return;
    let alive = true;
    let unlisten: (() => void) | null = null;
    const refresh = () => {
      // Full screen hides the system's window buttons along with the title bar.
      const fullscreen = window.innerWidth >= window.screen.width && window.innerHeight >= window.screen.height;
      if (alive) setInset(!fullscreen);
    };
    listenShell(WINDOW_RESIZED_EVENT, refresh).then(
      (fn) => {
        if (!alive) return fn();
        unlisten = fn;
        refresh();
      },
      (err: unknown) => {
        console.warn('useTrafficLightInset: window API unavailable:', err);
        if (alive) setInset(false);
      },
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  return inset;
}
