import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChannelResult, CreateChannelBody, OutputChannel } from '../api';
import { convertLegacyNetworkOutput, migrateLegacyChannels } from './migrations';

const ch = (id: string, type: OutputChannel['type'], name: string): OutputChannel => ({
  id,
  type,
  name,
  theme_id: null,
  theme: null,
  source_name: null,
  enabled: true,
});

function context(channels: OutputChannel[], fail: (body: CreateChannelBody) => boolean = () => false) {
  const created: CreateChannelBody[] = [];
  const create = vi.fn(async (_s: string, _k: string, body: CreateChannelBody): Promise<ChannelResult> => {
    created.push(body);
    return fail(body) ? { error: 'Create failed (500)' } : { channel: ch('new', body.type, body.name) };
  });
  const refresh = vi.fn(async () => {});
  return { ctx: { sessionId: 'S', apiKey: 'k', channels: () => channels, refresh, create }, created, refresh };
}

const stored = () => Object.fromEntries(Object.entries(localStorage));
afterEach(() => localStorage.clear());

describe('moving locally kept output channels to the service', () => {
  it.each([
    ['already migrated', { 'veltrane-output-channels-migrated': '1', 'veltrane-output-channels': '[{"name":"A","type":"external"}]' }],
    ['nothing stored', {}],
    ['unreadable', { 'veltrane-output-channels': '[{' }],
    ['not a list', { 'veltrane-output-channels': '{"name":"A","type":"external"}' }],
    ['no usable entries', { 'veltrane-output-channels': '[null, 3, {"name":7,"type":"external"}, {"name":"V","type":"virtualcam"}]' }],
  ])('%s: creates nothing and is marked done', async (_name, storage) => {
    Object.entries(storage).forEach(([k, v]) => localStorage.setItem(k, v));
    const { ctx, created, refresh } = context([]);
    await migrateLegacyChannels(ctx);
    expect(created).toEqual([]);
    expect(refresh).not.toHaveBeenCalled();
    expect(localStorage.getItem('veltrane-output-channels-migrated')).toBe('1');
  });

  it('skips entries the roster has (letter case and spaces ignored, "default" left out), creates the rest in order', async () => {
    localStorage.setItem(
      'veltrane-output-channels',
      JSON.stringify([
        { name: '  lobby ', type: 'external', theme_id: 't1' },
        { name: 'Stream', type: 'ndi', source_name: 'OBS' },
        { name: 'Default', type: 'ndi' },
        { name: 'Stage Left', type: 'external', theme_id: 't2' },
        { name: 'Broken', type: 'external' },
      ]),
    );
    const { ctx, created, refresh } = context(
      [ch('default', 'ndi', 'Default'), ch('c1', 'external', 'LOBBY'), ch('c2', 'ndi', 'Lobby Feed')],
      (body) => body.name === 'Stream',
    );
    await migrateLegacyChannels(ctx);
    expect(created).toEqual([
      { name: 'Stream', type: 'ndi', theme_id: null, source_name: 'OBS', enabled: true },
      { name: 'Default', type: 'ndi', theme_id: null, source_name: null, enabled: true },
      { name: 'Stage Left', type: 'external', theme_id: 't2', source_name: null, enabled: false },
      { name: 'Broken', type: 'external', theme_id: null, source_name: null, enabled: false },
    ]);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('veltrane-output-channels-migrated')).toBe('1');
  });

  it('an entry whose only difference is letter case and spaces creates nothing, and the move is done', async () => {
    localStorage.setItem('veltrane-output-channels', '[{"name":" Side Screen ","type":"external"}]');
    const { ctx, created, refresh } = context([ch('c1', 'external', 'side screen')]);
    await migrateLegacyChannels(ctx);
    expect(created).toEqual([]);
    expect(refresh).not.toHaveBeenCalled();
    expect(localStorage.getItem('veltrane-output-channels-migrated')).toBe('1');
  });
});

describe('turning the old network output into a channel', () => {
  it.each([
    ['already converted', { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '1' }, [], null, { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '1' }],
    ['never enabled', { 'veltrane-ndi-enabled': '0' }, [], null, { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '0' }],
    [
      'the roster already has it',
      { 'veltrane-ndi-enabled': '1', 'veltrane-ndi-last-failed': 'x' },
      [ch('c9', 'ndi', '  NDI feed ')],
      null,
      { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '0' },
    ],
    [
      'enabled and running',
      { 'veltrane-ndi-enabled': '1' },
      [ch('default', 'ndi', 'NDI Feed')],
      { name: 'NDI Feed', type: 'ndi', theme_id: null, source_name: null, enabled: true },
      { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '0' },
    ],
    [
      'last start failed: created disabled',
      { 'veltrane-ndi-enabled': '1', 'veltrane-ndi-last-failed': 'port busy' },
      [],
      { name: 'NDI Feed', type: 'ndi', theme_id: null, source_name: null, enabled: false },
      { 'veltrane-ndi-feed-converted': '1', 'veltrane-ndi-enabled': '0' },
    ],
  ])('%s', async (_name, storage, channels, expectedCreate, after) => {
    Object.entries(storage).forEach(([k, v]) => localStorage.setItem(k, v));
    const { ctx, created, refresh } = context(channels as OutputChannel[]);
    await convertLegacyNetworkOutput(ctx);
    expect(created).toEqual(expectedCreate ? [expectedCreate] : []);
    expect(refresh).toHaveBeenCalledTimes(expectedCreate ? 1 : 0);
    expect(stored()).toEqual(after);
  });

  it('a failed creation stores nothing, so the next load tries again', async () => {
    localStorage.setItem('veltrane-ndi-enabled', '1');
    localStorage.setItem('veltrane-ndi-last-failed', 'yes');
    const { ctx, refresh } = context([], () => true);
    await convertLegacyNetworkOutput(ctx);
    expect(stored()).toEqual({ 'veltrane-ndi-enabled': '1', 'veltrane-ndi-last-failed': 'yes' });
    expect(refresh).not.toHaveBeenCalled();
  });
});
