import { useEffect, useState } from 'react';
import { isMacDesktopShell, WINDOW_RESIZED_EVENT } from '../../lib/shell';
import { listenShell } from '../../lib/shell/bridge';

/** Full screen hides the system's window buttons along with the title bar. */
const inWindow = () => !(window.innerWidth >= window.screen.width && window.innerHeight >= window.screen.height);

/** True in the desktop shell on a Mac while the window is not full screen, so headers leave room
 *  for the system's window buttons; false everywhere else, and once the shell's window functions
 *  turn out unreachable (with a warning). The first render already has the answer, so headers do
 *  not move once the shell has answered. */
export function useTrafficLightInset(): boolean {
  const [inset, setInset] = useState(() => isMacDesktopShell() && inWindow());

  useEffect(() => {
    if (!isMacDesktopShell()) return;
    let alive = true;
    let unlisten: (() => void) | null = null;
    const refresh = () => {
      if (alive) setInset(inWindow());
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
