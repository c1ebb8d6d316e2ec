import { isInsideShell, listenShell } from './bridge';

/** The framework's notification of links the program was asked to open. */
export const DEEP_LINK_OPEN_URL_EVENT = 'deep-link://new-url';

export interface VeltraneDeepLink {
  kind: 'session' | 'display';
  sessionId: string;
}

/** "veltrane://session/<id>" or "veltrane://display/<id>"; null for anything else. */
export function parseVeltraneDeepLink(link: URL | string): VeltraneDeepLink | null {
  let url: URL;
  try {
    url = typeof link === 'string' ? new URL(link) : link;
  } catch {
    return null;
  }
  if (url.protocol !== 'veltrane:') return null;
  if (url.host !== 'session' && url.host !== 'display') return null;
  const sessionId = url.pathname.replace(/^\//, '').trim();
  return sessionId ? { kind: url.host, sessionId } : null;
}

/** Calls the handler with each link the shell is asked to open; gives the unsubscribe function. */
export async function onDeepLink(handler: (url: URL) => void): Promise<() => void> {
  const none = () => {};
  if (!isInsideShell()) return none;
  try {
    const unlisten = await listenShell<string | string[]>(DEEP_LINK_OPEN_URL_EVENT, ({ payload }) => {
      for (const text of Array.isArray(payload) ? payload : [payload]) {
        let url: URL;
        try {
          url = new URL(String(text));
        } catch (err) {
          console.warn('Ignoring malformed deep link:', text, err);
          continue;
        }
        handler(url);
      }
    });
    return typeof unlisten === 'function' ? unlisten : none;
  } catch (err) {
    console.warn('Deep link plugin unavailable:', err);
    return none;
  }
}
