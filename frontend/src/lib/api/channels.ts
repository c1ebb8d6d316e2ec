// Client of the service's output channels, network share, theme propagation and virtual camera status.
// Every function catches its own failures: reads give null, writes give { error }.
import { parseTheme } from '../service/theme';
import type { ThemePreset } from '../theme/types';
import { keyedFetch, refetchControlKey } from './controlKey';
import { errorDetail, readJson, serviceFetch, serviceUrl, type ServiceRequest } from './http';

/** The service's hidden channel; the pages leave it out of every list. */
export const NDI_DEFAULT_CHANNEL_ID = 'default';

export type OutputChannelType = 'external' | 'ndi' | 'virtualcam';

export interface ChannelPagination {
  mode: 'off' | 'auto' | 'manual';
  words_per_portion?: number | null;
}

export interface OutputChannel {
  id: string;
  name: string;
  type: OutputChannelType;
  theme_id: string | null;
  theme: ThemePreset | null;
  source_name: string | null;
  enabled: boolean;
  target?: string | null;
  send_background?: boolean;
  pagination?: ChannelPagination;
}

export interface ChannelList {
  channels: OutputChannel[];
  max_channels: number;
}

export interface ShareInfo {
  enabled: boolean;
  url_base: string;
}

export interface VirtualCamStatus {
  available: boolean;
  registered: boolean;
  device_name: string;
}

export interface CreateChannelBody {
  name: string;
  type: OutputChannelType;
  theme_id: string | null;
  theme?: ThemePreset | null;
  source_name: string | null;
  enabled: boolean;
}

export type ChannelChanges = Partial<Pick<OutputChannel, 'name' | 'theme_id' | 'theme' | 'enabled' | 'target' | 'send_background' | 'pagination'>>;

export type ChannelResult = { channel: OutputChannel; error?: undefined } | { error: string; channel?: undefined };

export interface ChannelPartAnswer {
  part_index: number;
  part_count: number;
}

export interface PropagateAnswer {
  updated: string[];
  followed: string[];
}

const control = (session: string, ...rest: Array<string | number>) => serviceUrl('/api/control', session, ...rest);

/** A control request with the key; refused for its key, it is sent once more with the key fetched again. */
function keyed(session: string, key: string, url: string, request: Omit<ServiceRequest, 'apiKey'> = {}): Promise<Response> {
  return keyedFetch(session, key, (apiKey) => serviceFetch(url, { ...request, apiKey }));
}

/** A channel's theme record is read as every theme that enters is (`parseTheme`). */
function withParsedTheme(channel: OutputChannel): OutputChannel {
  return channel && typeof channel === 'object' ? { ...channel, theme: parseTheme(channel.theme) } : channel;
}

export async function listChannels(session: string, key: string): Promise<ChannelList | null> {
  const list = await readJson<ChannelList>(keyed(session, key, control(session, 'channels')));
  if (!list || !Array.isArray(list.channels)) return list;
  return { ...list, channels: list.channels.map(withParsedTheme) };
}

async function channelWrite(request: () => Promise<Response>, failure: string): Promise<ChannelResult> {
  let res: Response;
  try {
    res = await request();
  } catch {
    return { error: 'Network error' };
  }
  if (!res.ok) return { error: (await errorDetail(res)) ?? `${failure} (${res.status})` };
  try {
    const body = (await res.json()) as { channel?: OutputChannel };
    if (body?.channel) return { channel: withParsedTheme(body.channel) };
  } catch {
    // fall through: an OK answer without a channel
  }
  return { error: `${failure} (${res.status})` };
}

export function createChannel(session: string, key: string, body: CreateChannelBody): Promise<ChannelResult> {
  const payload = {
    name: body.name,
    type: body.type,
    theme_id: body.theme_id,
    theme: body.theme ?? null,
    source_name: body.source_name,
    enabled: body.enabled,
  };
  return channelWrite(() => keyed(session, key, control(session, 'channels'), { method: 'POST', body: payload }), 'Create failed');
}

export function updateChannel(session: string, key: string, channelId: string, changes: ChannelChanges): Promise<ChannelResult> {
  return channelWrite(
    () => keyed(session, key, control(session, 'channels', channelId), { method: 'PATCH', body: changes }),
    'Update failed',
  );
}

export async function deleteChannel(session: string, key: string, channelId: string): Promise<boolean> {
  try {
    return (await keyed(session, key, control(session, 'channels', channelId), { method: 'DELETE' })).ok;
  } catch {
    return false;
  }
}

export function setChannelPart(session: string, key: string, channelId: string, body: { delta: number }): Promise<ChannelPartAnswer | null> {
  return readJson<ChannelPartAnswer>(
    keyed(session, key, control(session, 'channels', channelId, 'part'), { method: 'POST', body: { delta: body.delta } }),
  );
}

export function getShareInfo(session: string, key: string): Promise<ShareInfo | null> {
  return readJson<ShareInfo>(keyed(session, key, control(session, 'share')));
}

export function setShare(session: string, key: string, enabled: boolean): Promise<ShareInfo | null> {
  return readJson<ShareInfo>(keyed(session, key, control(session, 'share', enabled ? 'enable' : 'disable'), { method: 'POST' }));
}

/** Hands a theme to the session's channels that use it (and, for the Program theme, those that follow it). */
export async function propagateThemePreset(session: string, preset: ThemePreset, isProgram: boolean): Promise<PropagateAnswer | null> {
  if (!session || !preset?.id) return null;
  const key = await refetchControlKey(session);
  if (!key) return null;
  return readJson<PropagateAnswer>(keyed(session, key, control(session, 'themes', 'propagate'), { method: 'POST', body: { preset, is_program: isProgram } }));
}

/** Points every channel that uses the theme back at the Program theme; gives how many were changed. */
export async function revertChannelsFromTheme(session: string, themeId: string): Promise<number> {
  if (!session || !themeId) return 0;
  const key = await refetchControlKey(session);
  if (!key) return 0;
  const list = await listChannels(session, key);
  if (!list) return 0;
  const users = (list.channels ?? []).filter((c) => c.theme_id === themeId);
  const results = await Promise.all(users.map((c) => updateChannel(session, key, c.id, { theme_id: null, theme: null })));
  return results.filter((r) => !r.error).length;
}

export async function fetchChannelTheme(session: string, channelId: string): Promise<ThemePreset | null> {
  if (!session || !channelId) return null;
  const answer = await readJson<{ theme?: unknown }>(serviceFetch(serviceUrl('/api/scripture/channel-theme', session, channelId)));
  return parseTheme(answer?.theme);
}

export async function fetchVirtualCamStatus(session: string): Promise<VirtualCamStatus | null> {
  const key = await refetchControlKey(session);
  if (!key) return null;
  return readJson<VirtualCamStatus>(keyed(session, key, control(session, 'virtualcam', 'status')));
}

/** The relative display link of an external channel. */
export function externalChannelUrl(session: string, channel: Pick<OutputChannel, 'id' | 'theme_id' | 'send_background'>): string {
  const params = new URLSearchParams({ session, channel: channel.id });
  if (channel.theme_id) params.set('theme', channel.theme_id);
  if (channel.send_background === false) params.set('bg', '0');
  return `/display?${params.toString()}`;
}
