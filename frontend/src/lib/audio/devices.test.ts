import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAudioInputDevices } from './devices';

let inputs: { kind: string; deviceId: string; label: string }[];

beforeEach(() => {
  localStorage.clear();
  inputs = [
    { kind: 'audioinput', deviceId: 'default', label: 'Headset Microphone' },
    { kind: 'audioinput', deviceId: 'cable', label: 'CABLE Output (VB-Audio Virtual Cable)' },
    { kind: 'audioinput', deviceId: '', label: '' },
  ];
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => inputs,
      getUserMedia: vi.fn(async () => ({ getTracks: () => [{ stop: vi.fn() }] })),
      addEventListener: () => {},
      removeEventListener: () => {},
    },
  });
});
afterEach(() => Reflect.deleteProperty(navigator, 'mediaDevices'));

describe('useAudioInputDevices', () => {
  it('splits inputs into microphones and line inputs, and notices hidden labels', async () => {
    const { result } = renderHook(() => useAudioInputDevices());
    await waitFor(() => expect(result.current.devices).toHaveLength(2));
    expect(result.current.mics.map((d) => d.deviceId)).toEqual(['default']);
    expect(result.current.lines.map((d) => d.deviceId)).toEqual(['cable']);
    expect(result.current.labelsHidden).toBe(true);
  });

  it('a choice is stored raw and followed by every other instance', async () => {
    const a = renderHook(() => useAudioInputDevices());
    const b = renderHook(() => useAudioInputDevices());
    act(() => a.result.current.setDeviceId('cable'));
    expect(localStorage.getItem('veltrane-audio-device-id')).toBe('cable');
    expect(b.result.current.selectedDeviceId).toBe('cable');
    act(() => b.result.current.setDeviceId(null));
    expect(localStorage.getItem('veltrane-audio-device-id')).toBeNull();
    expect(a.result.current.selectedDeviceId).toBeNull();
  });

  it('asks for access and reports the kind of a refusal', async () => {
    const { result } = renderHook(() => useAudioInputDevices());
    await expect(result.current.requestDeviceAccess()).resolves.toEqual({ ok: true });
    (navigator.mediaDevices.getUserMedia as ReturnType<typeof vi.fn>).mockRejectedValueOnce(
      Object.assign(new Error('no'), { name: 'NotAllowedError' }),
    );
    await expect(result.current.requestDeviceAccess()).resolves.toEqual({ ok: false, kind: 'denied' });
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
    await expect(result.current.requestDeviceAccess()).resolves.toEqual({ ok: false, kind: 'unavailable' });
  });
});
