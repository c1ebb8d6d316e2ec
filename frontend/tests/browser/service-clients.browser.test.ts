// The service clients against the stand-in service: request shapes, key header, status codes and
// error details as the service really answers them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startService, type StandInService } from './harness/service';

const PORT = 8371;
let service: StandInService;
let api: typeof import('../../src/lib/api');

beforeAll(async () => {
  service = await startService(PORT, { VELTRANE_TEST_HOOKS: '1' });
  // The clients take their base address from the shell's injected global when their module loads.
  (globalThis as { window?: unknown }).window = {
    __VELTRANE_BACKEND_URL__: service.url,
    location: { protocol: 'file:', origin: 'null' },
  };
  api = await import('../../src/lib/api');
});
afterAll(async () => {
  delete (globalThis as { window?: unknown }).window;
  await service?.stop();
});

describe('channel client against the service', () => {
  it('manages channels, portions and share with the session key', async () => {
    const session = 'CLI234';
    const key = await api.fetchControlKey(session);
    expect(key).toEqual(expect.any(String));

    const created = await api.createChannel(session, key!, { name: 'Foyer', type: 'external', theme_id: null, source_name: null, enabled: true });
    expect(created.error).toBeUndefined();
    const id = created.channel!.id;

    const updated = await api.updateChannel(session, key!, id, { send_background: false, pagination: { mode: 'manual', words_per_portion: 3 } });
    expect(updated.channel).toMatchObject({ id, send_background: false });

    const list = await api.listChannels(session, key!);
    expect(list!.channels.map((c) => c.id)).toContain(id);
    expect(list!.max_channels).toBeGreaterThan(0);

    expect(await api.setShare(session, key!, true)).toMatchObject({ enabled: true });
    expect(await api.getShareInfo(session, key!)).toMatchObject({ enabled: true, url_base: expect.any(String) });

    expect(await api.deleteChannel(session, key!, id)).toBe(true);
    expect(await api.deleteChannel(session, key!, id)).toBe(false);
  });

  it('heals a wrong key, and gives the error shapes for a refused key and an unknown channel', async () => {
    const session = 'CLI345';
    const key = await api.fetchControlKey(session);
    const body = { name: 'X', type: 'external', theme_id: null, source_name: null, enabled: true } as const;
    // Refused for its key, a call fetches the key again and is sent once more.
    expect((await api.createChannel(session, 'wrong', body)).channel).toMatchObject({ name: 'X' });
    // With no key to be had the refusal comes back in the client's error shapes.
    await fetch(`${service.url}/__test__/fail`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: `/api/control/${session}/key`, method: 'GET', status: 503, times: 2 }),
    });
    const badKey = await api.createChannel(session, 'wrong', { ...body, name: 'Y' });
    expect(badKey.error).toEqual(expect.any(String));
    expect(await api.listChannels(session, 'wrong')).toBeNull();
    const unknown = await api.updateChannel(session, key!, 'no-such-channel', { enabled: false });
    expect(unknown.error).toEqual(expect.any(String));
    expect(unknown.error).not.toBe('Network error');
  });

  it('propagates a theme to the channels that use it, reverts them, and reads the camera status', async () => {
    const session = 'CLI456';
    const key = await api.fetchControlKey(session);
    const theme = { id: 'preset-1-1', name: 'Warm' } as import('../../src/lib/theme/types').ThemePreset;
    const a = await api.createChannel(session, key!, { name: 'A', type: 'external', theme_id: 'preset-1-1', source_name: null, enabled: true });
    await api.createChannel(session, key!, { name: 'B', type: 'external', theme_id: null, source_name: null, enabled: true });
    const answer = await api.propagateThemePreset(session, theme, false);
    expect(answer!.updated).toContain(a.channel!.id);
    expect(await api.fetchChannelTheme(session, a.channel!.id)).toMatchObject({ id: 'preset-1-1' });
    expect(await api.revertChannelsFromTheme(session, 'preset-1-1')).toBe(1);
    expect(await api.fetchVirtualCamStatus(session)).toMatchObject({ available: expect.any(Boolean), registered: expect.any(Boolean) });
  });

  it('posts cues, voice commands and the broadcast mode without failing', async () => {
    await expect(api.postCustomCues('CLI567', { synonyms: [{ phrase: 'onward', action: 'next_verse' }], passages: [] })).resolves.toBeUndefined();
    await expect(api.postVoiceCommands('CLI567', [{ phrase: 'go back' }])).resolves.toBeUndefined();
    await expect(api.postBroadcastMode('CLI567', 'manual')).resolves.toBeUndefined();
  });
});
