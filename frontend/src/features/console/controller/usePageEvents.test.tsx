import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_EVENTS, dispatchAppEvent } from '@/lib/config';
import { JOHN, mounted, useFakeService } from './fakeService.testkit';

useFakeService();

describe('raw capture and the chosen input', () => {
  const RAW = 'veltrane-audio-raw-mode';
  const DEVICE = 'veltrane-audio-device-id';
  beforeEach(() => {
    vi.stubGlobal('navigator', {
      ...navigator,
      mediaDevices: {
        enumerateDevices: async () => [
          { kind: 'audioinput', deviceId: 'mic', label: 'USB Microphone' },
          { kind: 'audioinput', deviceId: 'cable', label: 'CABLE Output (VB-Audio Virtual Cable)' },
        ],
        addEventListener: () => undefined,
        removeEventListener: () => undefined,
      },
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a microphone with noise reduction switched off', 'mic', '1'],
    ['a virtual cable with noise reduction switched on', 'cable', '0'],
  ])('a reload keeps the stored choice for %s', async (_, device, raw) => {
    localStorage.setItem(DEVICE, device);
    localStorage.setItem(RAW, raw);
    const { result } = await mounted();
    await waitFor(() => expect(result.current.capture.devices).toHaveLength(2));
    expect(result.current.capture.rawAudio).toBe(raw === '1');
    expect(localStorage.getItem(RAW)).toBe(raw);
  });

  it('picking another input sets raw mode to suit it; a later settings change stands and is announced', async () => {
    localStorage.setItem(DEVICE, 'mic');
    const { result } = await mounted();
    await waitFor(() => expect(result.current.capture.devices).toHaveLength(2));
    const announced: boolean[] = [];
    const onRaw = (e: Event) => announced.push((e as CustomEvent).detail.raw);
    window.addEventListener('veltrane-audio-raw-changed', onRaw);

    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: 'cable' }));
    await waitFor(() => expect(result.current.capture.rawAudio).toBe(true));
    expect(localStorage.getItem(RAW)).toBe('1');

    act(() => dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: false }));
    expect(result.current.capture.rawAudio).toBe(false);
    expect(localStorage.getItem(RAW)).toBe('0');

    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: 'mic' }));
    act(() => dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: true }));
    act(() => dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: null }));
    expect(result.current.capture.rawAudio).toBe(false);
    window.removeEventListener('veltrane-audio-raw-changed', onRaw);
    expect(announced).toEqual([true, false, true, false]);
  });
});


describe('page events', () => {
  it('are listened to once, not again on every render', async () => {
    const added = vi.spyOn(window, 'addEventListener');
    const { result } = await mounted();
    const appEvents = () => added.mock.calls.filter(([name]) => String(name).startsWith('veltrane-')).length;
    const once = appEvents();
    expect(once).toBeGreaterThanOrEqual(6);
    for (let i = 0; i < 5; i++) act(() => result.current.queueVerse({ ...JOHN, canonical: `JHN:3:${i}` }));
    act(() => result.current.setBannerForm({ text: 'Parking lot' }));
    expect(appEvents()).toBe(once);
  });

  it('the session follows the page\'s "session" parameter when it changes without a reload', async () => {
    const { result } = await mounted();
    expect(result.current.state.sessionId).toBe('SESS01');
    act(() => {
      history.pushState(null, '', '/control/?session=OTHER2');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    expect(result.current.state.sessionId).toBe('OTHER2');
  });
});
