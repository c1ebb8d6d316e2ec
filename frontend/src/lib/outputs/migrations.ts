// One-time moves of settings that older versions kept in browser storage: locally kept output
// channels go to the service, and the old single network output becomes an "NDI Feed" channel.
import { createChannel, NDI_DEFAULT_CHANNEL_ID, type ChannelResult, type CreateChannelBody, type OutputChannel } from '../api';
import { SETTINGS_KEYS, getRawSetting, removeSetting, setRawSetting } from '../config';

export interface MigrationContext {
  sessionId: string;
  apiKey: string;
  /** The roster as it is now (read again after each step that changed it). */
  channels: () => readonly OutputChannel[];
  refresh: () => Promise<void>;
  create?: (sessionId: string, apiKey: string, body: CreateChannelBody) => Promise<ChannelResult>;
}

interface LegacyChannel {
  name: string;
  type: 'external' | 'ndi';
  theme_id?: string | null;
  source_name?: string | null;
}

const rosterKey = (type: string, name: string) => `${type}:${name.trim().toLowerCase()}`;

function readLegacyChannels(): LegacyChannel[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(getRawSetting(SETTINGS_KEYS.outputChannels) ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(
    (e): e is LegacyChannel =>
      !!e && typeof e === 'object' && typeof e.name === 'string' && (e.type === 'external' || e.type === 'ndi'),
  );
}

/** Creates the locally kept output channels in the service, once; entries the roster already has are skipped. */
export async function migrateLegacyChannels(ctx: MigrationContext): Promise<void> {
  if (getRawSetting(SETTINGS_KEYS.outputChannelsMigrated) === '1') return;
  const entries = readLegacyChannels();
  if (entries.length === 0) {
    setRawSetting(SETTINGS_KEYS.outputChannelsMigrated, '1');
    return;
  }
  const existing = new Set(
    ctx
      .channels()
      .filter((c) => c.id !== NDI_DEFAULT_CHANNEL_ID)
      .map((c) => rosterKey(c.type, c.name)),
  );
  const toCreate = entries.filter((e) => !existing.has(rosterKey(e.type, e.name)));
  const create = ctx.create ?? createChannel;
  for (const entry of toCreate) {
    // A failed creation is skipped; the rest still move.
    await create(ctx.sessionId, ctx.apiKey, {
      name: entry.name,
      type: entry.type,
      theme_id: entry.theme_id ?? null,
      source_name: entry.source_name ?? null,
      enabled: entry.type === 'ndi',
    });
  }
  setRawSetting(SETTINGS_KEYS.outputChannelsMigrated, '1');
  if (toCreate.length > 0) await ctx.refresh();
}

function finishNetworkOutputConversion(): void {
  setRawSetting(SETTINGS_KEYS.ndiFeedConverted, '1');
  setRawSetting(SETTINGS_KEYS.ndiEnabled, '0');
  removeSetting(SETTINGS_KEYS.ndiLastFailed);
}

/** Turns the old single network output into an "NDI Feed" channel, once; a failed creation is retried next load. */
export async function convertLegacyNetworkOutput(ctx: MigrationContext): Promise<void> {
  if (getRawSetting(SETTINGS_KEYS.ndiFeedConverted) === '1') return;
  if (getRawSetting(SETTINGS_KEYS.ndiEnabled) !== '1') {
    setRawSetting(SETTINGS_KEYS.ndiFeedConverted, '1');
    return;
  }
  const hasFeed = ctx
    .channels()
    .some((c) => c.id !== NDI_DEFAULT_CHANNEL_ID && c.type === 'ndi' && c.name.trim().toLowerCase() === 'ndi feed');
  if (hasFeed) {
    finishNetworkOutputConversion();
    return;
  }
  const lastFailed = getRawSetting(SETTINGS_KEYS.ndiLastFailed) ?? '';
  const result = await (ctx.create ?? createChannel)(ctx.sessionId, ctx.apiKey, {
    name: 'NDI Feed',
    type: 'ndi',
    theme_id: null,
    source_name: null,
    enabled: lastFailed === '',
  });
  if (result.error) return;
  finishNetworkOutputConversion();
  await ctx.refresh();
}
