import { propagateThemePreset } from '../api';
import { API_BASE_URL, fetchWithTimeout, pathSegment } from '../config';
import { getActiveThemeId, setActivePreset } from './store';
import type { ThemePreset } from './types';

/** Sends the Program theme to the service for the session's outputs. Failures, a time-out included, are ignored. */
export async function postSessionTheme(session: string, theme: ThemePreset): Promise<void> {
  try {
    await fetchWithTimeout(`${API_BASE_URL}/api/scripture/theme/${pathSegment(session)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(theme),
    });
  } catch {
    /* the service may be restarting; the next change sends again */
  }
}

async function propagate(session: string | null, theme: ThemePreset, isProgram: boolean) {
  if (!session) return null;
  try {
    return await propagateThemePreset(session, theme, isProgram);
  } catch {
    return null;
  }
}

/** Makes the theme the Program theme here, in every window, and on the service. */
export async function setMainTheme(session: string | null, theme: ThemePreset): Promise<void> {
  setActivePreset(theme);
  if (!session) return;
  await Promise.all([postSessionTheme(session, theme), propagate(session, theme, true)]);
}

/** After a saved theme changed: refresh it wherever it is shown. */
export async function publishTheme(
  session: string | null,
  theme: ThemePreset,
): Promise<{ isProgram: boolean; updatedOutputs: number }> {
  const isProgram = getActiveThemeId() === theme.id;
  if (isProgram) {
    setActivePreset(theme);
    if (session) void postSessionTheme(session, theme);
  }
  const answer = await propagate(session, theme, isProgram);
  const count = (v: unknown) => (Array.isArray(v) ? v.length : 0);
  const fromService = answer ? count(answer.updated) + count(answer.followed) : 0;
  return { isProgram, updatedOutputs: fromService + (isProgram ? 1 : 0) };
}

/** Output types the service draws itself (every other type is a display page). */
export function isServerRendered(type: string | null | undefined): boolean {
  return type === 'ndi' || type === 'virtualcam';
}
