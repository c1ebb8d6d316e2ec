// Putting an output on screen: a shell display window where possible, else a browser window.
import { toast } from '@/lib/toast';
import { isInsideShell, openDisplayWindow, type OpenDisplayOptions } from '../../lib/shell';
import { WINDOW_TARGET } from './rules';
import { openBrowserDisplay } from './useDisplayUrls';

export const NOT_READY = 'Display link not ready yet — try again in a moment.';

/** The monitor to ask the shell for: none for a window of its own or no choice. */
export const monitorArgument = (target: string | null) => (target && target !== WINDOW_TARGET ? target : null);

/**
 * Opens the output's display window through the shell and reports where it landed; outside the shell
 * or when the shell fails, opens the link in a named browser window instead.
 */
export async function presentDisplay(
  session: string,
  options: OpenDisplayOptions,
  fallback: { channelId: string; url: string | null },
): Promise<void> {
  if (isInsideShell()) {
    const outcome = await openDisplayWindow(session, options);
    if (outcome.ok) {
      if (outcome.fellBackToWindow) toast.warning('Screen no longer connected — opened in a window');
      else if (outcome.coversControlWindow) toast.warning('Projecting over this screen — press Esc to get back', { duration: 8000 });
      return;
    }
  }
  if (fallback.url) openBrowserDisplay(fallback.channelId, fallback.url);
  else toast.warning(NOT_READY);
}

export async function copyText(text: string, message: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    toast.success(message);
    return true;
  } catch {
    toast.warning('Couldn’t copy to the clipboard');
    return false;
  }
}
