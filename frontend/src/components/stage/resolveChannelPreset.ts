import { getPresetById } from '@/lib/theme/store';
import type { ThemePreset } from '@/lib/theme/types';

/** The parts of an output channel that decide its theme. */
export interface ChannelThemeSource {
  theme_id?: string | null;
  theme?: ThemePreset | null;
}

/** The theme an output shows: its own theme (library first, then its record), else the Program theme. */
export function resolveChannelPreset(
  channel: ChannelThemeSource | null | undefined,
  programTheme: ThemePreset | null | undefined,
): ThemePreset | null {
  if (channel?.theme_id) {
    return getPresetById(channel.theme_id) ?? channel.theme ?? null;
  }
  return programTheme ?? null;
}
