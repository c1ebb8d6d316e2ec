import { API_BASE_URL } from '../../lib/config';
import { useOutputs } from '../../lib/outputs';
import { isWebBase, mainDisplayLink } from './rules';

/** The share base and the main display's link, from the outputs state. */
export function useDisplayUrls(): { shareBase: string; canOpenInBrowser: boolean; mainDisplayUrl: string | null } {
  const { share, sessionId, mainDisplayBackground } = useOutputs();
  const shareBase = share?.url_base || API_BASE_URL;
  return {
    shareBase,
    canOpenInBrowser: !!sessionId && isWebBase(shareBase),
    mainDisplayUrl: mainDisplayLink(shareBase, sessionId, mainDisplayBackground),
  };
}

/** Browser windows opened for outputs when the shell could not open a display window, by channel id. */
const browserWindows = new Map<string, Window>();

export function openBrowserDisplay(channelId: string, url: string): void {
  // A named window: opening the same name again reuses it.
  const win = window.open(url, `veltrane-display-${channelId}`);
  if (win) browserWindows.set(channelId, win);
}

export function closeBrowserDisplay(channelId: string): void {
  const win = browserWindows.get(channelId);
  browserWindows.delete(channelId);
  try {
    if (win && !win.closed) win.close();
  } catch {
    // already gone
  }
}
