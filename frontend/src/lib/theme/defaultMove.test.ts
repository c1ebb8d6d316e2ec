import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelChanges, OutputChannel } from '../api';

const updateChannel = vi.fn(async (_s: string, _k: string, id: string, _c: ChannelChanges) =>
  id === 'broken' ? { error: 'Update failed (500)' } : { channel: { id } as OutputChannel },
);
vi.mock('../api', async (orig) => ({ ...(await orig<typeof import('../api')>()), updateChannel }));

const { moveDefaultThemeChannels } = await import('./defaultMove');
const { moveStoredDefault, savePreset } = await import('./store');

const channel = (id: string, theme_id: string | null): OutputChannel =>
  ({ id, name: id, type: 'external', theme_id, theme: null, source_name: null, enabled: false }) as OutputChannel;
const roster = [channel('a', 'default'), channel('b', 'preset-other'), channel('c', null), channel('broken', 'default')];

function ctx() {
  const refresh = vi.fn(async () => {});
  return { sessionId: 'S', apiKey: 'K', channels: () => roster, refresh };
}

beforeEach(() => {
  localStorage.clear();
  updateChannel.mockClear();
});

describe('moving channels off the plain default id', () => {
  it('does nothing until the edited default has moved', async () => {
    const c = ctx();
    expect(await moveDefaultThemeChannels(c)).toBe(0);
    expect(updateChannel).not.toHaveBeenCalled();
    expect(c.refresh).not.toHaveBeenCalled();
  });

  it('waits for a move of the edited default that is still waiting for its lock', async () => {
    localStorage.setItem('veltrane-theme-presets', JSON.stringify([{ id: 'default', name: 'Sunday' }]));
    let grant: () => void = () => {};
    const request = vi.fn((_name: string, run: () => unknown) => new Promise((ok) => (grant = () => ok(run()))));
    vi.stubGlobal('navigator', { ...navigator, locks: { request } });
    try {
      const moving = moveStoredDefault();
      const channels = moveDefaultThemeChannels(ctx());
      grant();
      await moving;
      expect(await channels).toBe(1);
      const to = localStorage.getItem('veltrane-default-theme-moved-to');
      expect(updateChannel.mock.calls.map((call) => [call[2], call[3].theme_id])).toEqual([['a', to], ['broken', to]]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ['to the moved theme', true, (t: object) => ({ theme_id: 'preset-9-0', theme: t })],
    ['to the Program theme when the moved theme is gone', false, () => ({ theme_id: null, theme: null })],
  ])('moves only channels naming "default" %s', async (_n, stillSaved, changes) => {
    const moved = { id: 'preset-9-0', name: 'Sunday', background: '#123456' };
    if (stillSaved) savePreset(moved);
    localStorage.setItem('veltrane-default-theme-moved-to', moved.id);
    const c = ctx();
    expect(await moveDefaultThemeChannels(c)).toBe(1);
    expect(updateChannel.mock.calls.map((call) => [call[2], call[3]])).toEqual([
      ['a', changes(moved)],
      ['broken', changes(moved)],
    ]);
    expect(c.refresh).toHaveBeenCalledTimes(1);
  });
});
