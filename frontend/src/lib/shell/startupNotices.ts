// What the previous run of the program left to tell the operator, asked of the shell once (the shell
// answers each notice once). "settings-not-cleared": a reset restarted the program without clearing
// the settings, which stayed as they were.
import { callShell, isInsideShell } from './bridge';

export const STARTUP_NOTICES_COMMAND = 'app|startup_notices';
export const SETTINGS_NOT_CLEARED = 'settings-not-cleared';

/** The notices the shell holds for this start; none outside the shell or when the shell cannot say. */
export async function takeStartupNotices(): Promise<string[]> {
  if (!isInsideShell()) return [];
  try {
    const notices = await callShell<unknown>(STARTUP_NOTICES_COMMAND);
    return Array.isArray(notices) ? notices.filter((n): n is string => typeof n === 'string') : [];
  } catch (err) {
    console.warn('takeStartupNotices failed:', err);
    return [];
  }
}
