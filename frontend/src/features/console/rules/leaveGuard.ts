// The leave guard's rules: which link clicks it holds, and the address it then loads.

/** The click facts the leave guard looks at. */
export interface LinkClick {
  button: number;
  modified: boolean;
  defaultPrevented: boolean;
  href: string | null;
  download: boolean;
  target: string | null;
}

/** True for an address of the page's own app: the same scheme and host (port included). */
function sameApp(url: URL, here: URL): boolean {
  return here.host !== '' && url.protocol === here.protocol && url.host === here.host;
}

/**
 * The in-app destination (path + query + fragment) a link click should be held for, or null
 * when the browser should handle the click itself. The app's own addresses count whatever their
 * scheme: inside the shell the pages are served from the app's own scheme, not http.
 */
export function interceptedDestination(click: LinkClick, current: { href: string }): string | null {
  if (click.button !== 0 || click.modified || click.defaultPrevented) return null;
  const raw = click.href;
  if (!raw || raw.startsWith('#') || click.download) return null;
  if (click.target && click.target !== '_self') return null;
  let url: URL;
  let here: URL;
  try {
    here = new URL(current.href);
    url = new URL(raw, here);
  } catch {
    return null;
  }
  if (!sameApp(url, here)) return null;
  if (url.pathname === here.pathname && url.search === here.search) return null;
  return `${url.pathname}${url.search}${url.hash}`;
}

/**
 * The full address the leave guard loads for a destination: always inside the current page's
 * app, however the destination's path begins (a path "//host/x" is a path here, not another host).
 */
export function leaveAddress(destination: string, current: { href: string }): string {
  const here = new URL(current.href);
  const path = withTrailingSlash(destination.startsWith('/') ? destination : `/${destination}`);
  return `${here.protocol}//${here.host}${path}`;
}

/** Adds "/" to a path whose last segment has no "." (pages are folders): /library?id=4 → /library/?id=4. */
export function withTrailingSlash(destination: string): string {
  const match = /^([^?#]*)(.*)$/.exec(destination)!;
  const path = match[1];
  const rest = match[2];
  if (path === '' || path.endsWith('/')) return destination;
  const last = path.slice(path.lastIndexOf('/') + 1);
  if (last.includes('.')) return destination;
  return `${path}/${rest}`;
}
