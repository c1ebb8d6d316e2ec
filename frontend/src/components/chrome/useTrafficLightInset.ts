import { useEffect, useState } from 'react';
import { isMacDesktopShell, onWindowResized } from '../../lib/shell';

/** True in the desktop shell on a Mac while the window is not full screen, so headers leave room
 *  for the system's window buttons; false everywhere else. */
export function useTrafficLightInset(): boolean {
  const [inset, setInset] = useState(false);

  useEffect(() => {
    if (!isMacDesktopShell()) return;
    let alive = true;
    let unlisten: (() => void) | null = null;
    try {
      const refresh = () => {
        // Full screen hides the system's window buttons along with the title bar.
        const fullscreen =
          window.innerWidth >= window.screen.width && window.innerHeight >= window.screen.height;
        if (alive) setInset(!fullscreen);
      };
      refresh();
      void Promise.resolve(onWindowResized(refresh)).then((fn) => {
        if (alive) unlisten = fn;
        else fn();
      });
    } catch (err) {
      console.warn('useTrafficLightInset: window API unavailable:', err);
      setInset(false);
    }
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  return inset;
}
