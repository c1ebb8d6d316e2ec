import { beforeEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_KEYS } from '../../lib/config';

const service = vi.hoisted(() => ({
  state: null as null | (() => Promise<{ osc_running: boolean } | null>),
  enable: vi.fn(async () => true as boolean | null),
}));

vi.mock('../../lib/api', async (original) => ({
  ...(await original<typeof import('../../lib/api')>()),
  controlKey: async () => 'key',
}));
vi.mock('./api', async (original) => ({
  ...(await original<typeof import('./api')>()),
  fetchControlState: () => service.state!(),
  setOscListening: service.enable,
}));

const { restoreOscListening } = await import('./oscRestore');
const noWait = async () => {};

describe('OSC restored at console start', () => {
  beforeEach(() => {
    localStorage.setItem(SETTINGS_KEYS.oscEnabled, '1');
    service.enable.mockClear();
  });

  it.each([
    ['left on and not running: switched on', false, true],
    ['already running: left alone', true, false],
  ])('%s', async (_label, running, enabled) => {
    service.state = async () => ({ osc_running: running });
    expect(await restoreOscListening(`S-${running}`, noWait)).toBe(enabled);
    expect(service.enable).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it('an operator who switches OSC off while the service is asked is not overruled', async () => {
    service.state = async () => {
      localStorage.setItem(SETTINGS_KEYS.oscEnabled, '0');
      return { osc_running: false };
    };
    expect(await restoreOscListening('S-off', noWait)).toBe(false);
    expect(service.enable).not.toHaveBeenCalled();
  });
});
