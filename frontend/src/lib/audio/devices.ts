import { useCallback, useEffect, useState } from 'react';
import { APP_EVENTS, dispatchAppEvent, getRawSetting, onAppEvent, removeSetting, setRawSetting, SETTINGS_KEYS } from '../config';
import { classifyMicError, micErrorMessage, type MicErrorKind } from './micErrors';

export interface InputDevice {
  deviceId: string;
  label: string;
}

const VIRTUAL_RE = /cable|voicemeeter|vb-audio|virtual|line.?(?:in|out)|stereo mix|loopback|aggregate|blackhole/i;

/** True for inputs that are probably software routes rather than microphones. */
export function isLikelyVirtualDevice(label: string | null | undefined): boolean {
  return VIRTUAL_RE.test(label ?? '');
}

export const hasCaptureInterface = (): boolean =>
  typeof navigator !== 'undefined' && !!navigator.mediaDevices?.getUserMedia;

/** The audio inputs, unnamed ones called "Microphone <n>". Also reports whether labels are hidden. */
export async function listInputDevices(): Promise<{ devices: InputDevice[]; labelsHidden: boolean }> {
  if (typeof navigator === 'undefined' || !navigator.mediaDevices?.enumerateDevices) {
    return { devices: [], labelsHidden: false };
  }
  const all = await navigator.mediaDevices.enumerateDevices();
  const inputs = all.filter((d) => d.kind === 'audioinput');
  return {
    devices: inputs.map((d, i) => ({ deviceId: d.deviceId, label: d.label || `Microphone ${i + 1}` })),
    labelsHidden: inputs.some((d) => !d.label),
  };
}

export function readStoredDeviceId(): string | null {
  return getRawSetting(SETTINGS_KEYS.audioDeviceId) || null;
}

export function storeDeviceId(id: string | null): void {
  if (id) setRawSetting(SETTINGS_KEYS.audioDeviceId, id);
  else removeSetting(SETTINGS_KEYS.audioDeviceId);
}

/** Asks for microphone permission once (tracks stopped at once) so device labels show. */
export async function probeMicrophoneAccess(): Promise<{ ok: true } | { ok: false; kind: MicErrorKind; message: string }> {
  if (!hasCaptureInterface()) {
    return { ok: false, kind: 'unavailable', message: micErrorMessage('unavailable') };
  }
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stream.getTracks().forEach((t) => t.stop());
    return { ok: true };
  } catch (err) {
    const message = err instanceof Error && err.message ? err.message : 'Failed to access audio devices';
    return { ok: false, kind: classifyMicError(err), message };
  }
}

/** The input list for the settings, split into microphones and line or application inputs. */
export function useAudioInputDevices() {
  const [all, setAll] = useState<InputDevice[]>([]);
  const [labelsHidden, setLabelsHidden] = useState(false);
  const [selectedDeviceId, setSelected] = useState<string | null>(() => readStoredDeviceId());

  const refreshDevices = useCallback(async () => {
    try {
      const { devices, labelsHidden } = await listInputDevices();
      setAll(devices);
      setLabelsHidden(labelsHidden);
    } catch (err) {
      console.warn('Listing audio inputs failed:', err);
    }
  }, []);

  useEffect(() => {
    void refreshDevices();
    const md = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    const onChange = () => void refreshDevices();
    md?.addEventListener?.('devicechange', onChange);
    const off = onAppEvent(APP_EVENTS.audioDeviceChanged, (detail) => {
      if (detail) setSelected(detail.deviceId ?? null);
    });
    return () => {
      md?.removeEventListener?.('devicechange', onChange);
      off();
    };
  }, [refreshDevices]);

  const setDeviceId = useCallback((id: string | null) => {
    const next = id || null;
    storeDeviceId(next);
    setSelected(next);
    dispatchAppEvent(APP_EVENTS.audioDeviceChanged, { deviceId: next });
  }, []);

  const requestDeviceAccess = useCallback(async () => {
    const result = await probeMicrophoneAccess();
    await refreshDevices();
    return result.ok ? { ok: true as const } : { ok: false as const, kind: result.kind };
  }, [refreshDevices]);

  const devices = all.filter((d) => d.deviceId !== '');
  return {
    devices,
    mics: devices.filter((d) => !isLikelyVirtualDevice(d.label)),
    lines: devices.filter((d) => isLikelyVirtualDevice(d.label)),
    labelsHidden,
    selectedDeviceId,
    setDeviceId,
    refreshDevices,
    requestDeviceAccess,
  };
}
