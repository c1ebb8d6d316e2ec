import { useLayoutEffect } from 'react';
import { getDesktopOsClass } from '../../lib/shell';

/** Marks the root element with the desktop OS class ("os-windows", "os-linux") before first paint. */
export function PlatformClassInitializer() {
  useLayoutEffect(() => {
    const cls = getDesktopOsClass();
    if (!cls) return;
    const root = document.documentElement;
    root.classList.add(cls);
    return () => root.classList.remove(cls);
  }, []);
  return null;
}
