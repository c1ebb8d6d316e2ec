// What the console follows from the rest of the page and from the machine: the page's "session"
// parameter, the settings' events (input device, raw capture, engine, session reset, read-aloud,
// diagnostics), the input devices (asking once for access so their names show, raw capture to suit
// the chosen input).
import { useEffect, useRef } from 'react';
import { toast } from '@/lib/toast';
import { isLikelyVirtualDevice, type useAudioCapture } from '@/lib/audio';
import { APP_EVENTS, SETTINGS_KEYS, dispatchAppEvent, onAppEvent, resolvePageSessionId, setSetting } from '@/lib/config';
import type { ConsoleState } from '../types';
import type { ConsoleCore } from './useConsoleState';

export interface PageEventDeps {
  capture: ReturnType<typeof useAudioCapture>;
  fullReset: () => void;
  setReadAloudOn: (on: boolean) => void;
}

export function usePageEvents(core: ConsoleCore, state: ConsoleState, deps: PageEventDeps) {
  const { ref, captureRef, set } = core;
  const { capture } = deps;
  const latest = useRef(deps);
  latest.current = deps;

  // Settings and events from elsewhere in the page.
  useEffect(() => {
    const offs = [
      onAppEvent(APP_EVENTS.audioDeviceChanged, (d) => d && captureRef.current.setDeviceId(d.deviceId ?? null)),
      onAppEvent(APP_EVENTS.audioRawChanged, (d) => d && captureRef.current.setRawAudio(!!d.raw)),
      onAppEvent(APP_EVENTS.asrBackendChanged, (d) => {
        if (!d?.backendId) return;
        const info = ref.current.engines.find((e) => e.id === d.backendId);
        if (info?.requires_key && !info.ready) {
          toast.info(`${info.label ?? info.id} is unavailable. Choose another ASR backend.`);
          return;
        }
        set({ engine: d.backendId });
        setSetting(SETTINGS_KEYS.asrBackend, d.backendId);
      }),
      onAppEvent(APP_EVENTS.sessionReset, () => {
        const s = ref.current;
        if (s.transcript.trim() !== '' || s.history.length > 0) latest.current.fullReset();
      }),
      onAppEvent(APP_EVENTS.ttsEnabledChanged, (d) => d && latest.current.setReadAloudOn(!!d.enabled)),
      onAppEvent(APP_EVENTS.diagnosticsChanged, (d) => d && set({ diagnosticsVisible: !!d.visible })),
    ];
    return () => offs.forEach((off) => off());
  }, [ref, captureRef, set]);

  // The page's "session" parameter changing without a reload (the history moving) names the session anew.
  useEffect(() => {
    const follow = () => {
      const id = resolvePageSessionId();
      if (id !== ref.current.sessionId) set({ sessionId: id });
    };
    window.addEventListener('popstate', follow);
    return () => window.removeEventListener('popstate', follow);
  }, [ref, set]);

  // Device names stay hidden until microphone access is granted: ask once at page start.
  const askedAccess = useRef(false);
  useEffect(() => {
    if (askedAccess.current || ref.current.listening || capture.devices.length === 0) return;
    askedAccess.current = true;
    if (capture.devices.every((d) => !d.deviceId)) void capture.requestDeviceAccess();
  }, [capture.devices, capture, ref]);

  // Picking another input sets raw capture to suit it: on for virtual or loopback inputs, off for
  // microphones. Only a change of input does this (applied once not listening), never a reload or a
  // later change of raw mode, so the operator's Noise reduction choice stands.
  const selectedId = capture.selectedDeviceId;
  const selectedLabel = capture.devices.find((d) => d.deviceId === selectedId)?.label ?? null;
  const rawRuleAppliedFor = useRef(selectedId);
  useEffect(() => {
    if (state.listening || selectedId === rawRuleAppliedFor.current) return;
    if (selectedId !== null && selectedLabel === null) return; // not listed yet: wait for its name
    rawRuleAppliedFor.current = selectedId;
    const raw = isLikelyVirtualDevice(selectedLabel);
    if (raw === captureRef.current.rawAudio) return;
    captureRef.current.setRawAudio(raw);
    dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw });
  }, [state.listening, selectedId, selectedLabel, captureRef]);
}
