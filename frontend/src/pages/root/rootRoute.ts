/** The console's address; the root page and /home send the browser there. */
export const CONSOLE_PATH = '/control';

const REDIRECTING_PATHS = new Set(['/', '/index.html', '/home', '/home/', '/home/index.html']);

/**
 * The shell answers every unknown path with the root page, so the root page decides by its own path:
 * the entry addresses go on to the console, anything else is a missing page.
 */
export function rootPageAction(pathname: string): 'redirect' | 'not-found' {
  return REDIRECTING_PATHS.has(pathname) ? 'redirect' : 'not-found';
}

/** Replaces the address with the console's (no history entry) when the path asks for it; true when it did. */
export function redirectToConsoleIfEntry(location: Pick<Location, 'pathname' | 'replace'> = window.location): boolean {
  if (rootPageAction(location.pathname) !== 'redirect') return false;
  location.replace(CONSOLE_PATH);
  return true;
}
