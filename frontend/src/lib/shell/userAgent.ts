import { hasShellGlobals } from './bridge';

function userAgent(): string | null {
  return typeof navigator === 'undefined' ? null : navigator.userAgent ?? '';
}

/** Inside the shell on a Mac. */
export function isMacDesktopShell(): boolean {
  return hasShellGlobals() && (userAgent() ?? '').includes('Mac');
}

/** Inside the shell on Windows or Linux (the custom window controls are shown there). */
export function isWinLinuxDesktopShell(): boolean {
  return hasShellGlobals() && !/Mac OS X|Macintosh/i.test(userAgent() ?? '');
}

/** "os-windows" or "os-linux" for the root element's class, from the user agent alone; null elsewhere. */
export function getDesktopOsClass(ua: string | null = userAgent()): 'os-windows' | 'os-linux' | null {
  if (ua === null) return null;
  if (/Mac OS X|Macintosh|iPhone|iPad/i.test(ua)) return null;
  if (/Windows|Win64|Win32/i.test(ua)) return 'os-windows';
  if (/Linux|X11|CrOS/i.test(ua)) return 'os-linux';
  return null;
}
