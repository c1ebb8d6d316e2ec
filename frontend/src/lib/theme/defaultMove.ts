// The service's half of moving the edited default off the plain default's id: channels that still
// name "default" follow the theme it became (see `adoptDefaultReferences` in the store).
import { fetchControlKey, listChannels, updateChannel, type ChannelChanges, type OutputChannel } from '../api';
import { DEFAULT_PRESET } from './presets';
import { defaultMoveSettled, defaultThemeMovedTo, getPresetById } from './store';

export interface DefaultMoveContext {
  sessionId: string;
  apiKey: string;
  channels: () => readonly OutputChannel[];
  refresh: () => Promise<void>;
}

/**
 * Gives every channel of the roster whose theme_id is "default" the moved theme (or lets it follow
 * the Program theme when that theme is gone); returns how many the service accepted.
 */
export async function moveDefaultThemeChannels(ctx: DefaultMoveContext): Promise<number> {
  // The console moves the edited default as it starts, under a lock that may answer late.
  await defaultMoveSettled();
  const to = defaultThemeMovedTo();
  if (!to) return 0;
  const users = ctx.channels().filter((c) => c.theme_id === DEFAULT_PRESET.id);
  if (users.length === 0) return 0;
  const theme = getPresetById(to);
  const changes: ChannelChanges = theme ? { theme_id: to, theme } : { theme_id: null, theme: null };
  const results = await Promise.all(users.map((c) => updateChannel(ctx.sessionId, ctx.apiKey, c.id, changes)));
  const moved = results.filter((r) => !r.error).length;
  if (moved > 0) await ctx.refresh();
  return moved;
}

/** The same for a session known only by its id (fetches the key and the roster itself). */
export async function moveSessionDefaultChannels(session: string | null, refresh: () => Promise<void>): Promise<number> {
  if (!session || !defaultThemeMovedTo()) return 0;
  const apiKey = await fetchControlKey(session);
  if (!apiKey) return 0;
  const list = await listChannels(session, apiKey);
  if (!list) return 0;
  const channels = Array.isArray(list.channels) ? list.channels : [];
  return moveDefaultThemeChannels({ sessionId: session, apiKey, channels: () => channels, refresh });
}
