import { useEffect, useState } from 'react';
import { ActivityIcon, ClockIcon, MicIcon, RefreshCwIcon, WavesIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from '../../components/ui/select';
import { SettingsSection } from '../../components/ui/settings-section';
import { Switch } from '../../components/ui/switch';
import {
  APP_EVENTS,
  SETTINGS_KEYS,
  SILENCE_AUTOSTOP_DEFAULT_ENABLED,
  SILENCE_AUTOSTOP_DEFAULT_MINUTES,
  SILENCE_AUTOSTOP_WARNING_MS,
  dispatchAppEvent,
  getRawSetting,
  getSetting,
  onAppEvent,
  removeSetting,
  setRawSetting,
  setSetting,
} from '../../lib/config';
import { surfaceMicError, useAudioInputDevices } from '../../lib/audio';
import { fetchAsrBackendList, type AsrBackendInfo } from './api';
import { ENGINE_LIST_RETRIES, ENGINE_LIST_RETRY_MS, chooseEngine, engineLabel } from './engines';

const SYSTEM_DEFAULT = '__system_default__';
export const SILENCE_MINUTE_CHOICES = [1, 2, 3, 5, 10, 15, 30] as const;

const minutesLabel = (n: number) => `${n} minute${n === 1 ? '' : 's'}`;

function SourcePicker() {
  const { mics, lines, labelsHidden, selectedDeviceId, setDeviceId, requestDeviceAccess } = useAudioInputDevices();

  const askAccess = async () => {
    const result = await requestDeviceAccess();
    if (!result.ok) surfaceMicError(result.kind, { onRetry: () => void askAccess() });
  };

  return (
    <div className="space-y-2">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">Source</span>
        <Button size="sm" variant="ghost" onClick={askAccess}>
          <RefreshCwIcon />
          Refresh
        </Button>
      </div>
      <Select value={selectedDeviceId ?? SYSTEM_DEFAULT} onValueChange={(v) => setDeviceId(v === SYSTEM_DEFAULT ? null : v)}>
        <SelectTrigger className="w-full" aria-label="Source">
          <SelectValue placeholder="System Default" />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value={SYSTEM_DEFAULT}>System Default</SelectItem>
          {mics.length > 0 && (
            <SelectGroup>
              <SelectLabel>Microphones</SelectLabel>
              {mics.map((d) => (
                <SelectItem key={d.deviceId} value={d.deviceId}>
                  {d.label || 'Unnamed microphone'}
                </SelectItem>
              ))}
            </SelectGroup>
          )}
          {lines.length > 0 && (
            <SelectGroup>
              <SelectLabel>Line / App</SelectLabel>
              {lines.map((d) => (
                <SelectItem key={d.deviceId} value={d.deviceId}>
                  {d.label || 'Unnamed input'}
                </SelectItem>
              ))}
            </SelectGroup>
          )}
        </SelectContent>
      </Select>
      {labelsHidden && (
        <div className="flex items-center justify-between gap-3 rounded-md border border-border bg-raised px-3 py-2 text-sm">
          <span className="text-muted-foreground">Device names are hidden until you grant microphone access.</span>
          <Button size="sm" variant="outline" onClick={askAccess}>
            Enable microphone access
          </Button>
        </div>
      )}
    </div>
  );
}

function EnginePicker() {
  const [engines, setEngines] = useState<AsrBackendInfo[]>([]);
  const [engine, setEngine] = useState<string | null>(null);

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const load = async (retriesLeft: number) => {
      try {
        const list = await fetchAsrBackendList();
        if (stopped) return;
        const stored = getSetting<string>(SETTINGS_KEYS.asrBackend);
        const choice = chooseEngine(list.backends, typeof stored === 'string' ? stored : null);
        if (choice.clearStored) removeSetting(SETTINGS_KEYS.asrBackend);
        setEngines(list.backends);
        setEngine(choice.engine);
      } catch {
        if (!stopped && retriesLeft > 0) timer = setTimeout(() => void load(retriesLeft - 1), ENGINE_LIST_RETRY_MS);
      }
    };
    void load(ENGINE_LIST_RETRIES);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, []);

  const choose = (id: string) => {
    setEngine(id);
    setSetting(SETTINGS_KEYS.asrBackend, id);
    dispatchAppEvent(APP_EVENTS.asrBackendChanged, { backendId: id });
  };

  return (
    <div className="space-y-2">
      <span className="flex items-center gap-2 text-sm font-medium">
        <ActivityIcon className="size-4 text-muted-foreground" />
        Transcription engine
      </span>
      <Select value={engine ?? undefined} onValueChange={choose} disabled={engines.length === 0}>
        <SelectTrigger className="w-full" aria-label="Transcription engine">
          <SelectValue placeholder={engines.length === 0 ? 'Loading…' : 'Select backend'} />
        </SelectTrigger>
        <SelectContent>
          {engines.map((e) => (
            <SelectItem key={e.id} value={e.id}>
              {engineLabel(e)}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <p className="text-xs text-muted-foreground">
        The engine that turns speech into text. Local engines download once; cloud engines need a bundled key.
      </p>
    </div>
  );
}

function readSilenceMinutes(): number {
  const stored = getSetting<number>(SETTINGS_KEYS.silenceAutoStopMinutes);
  return typeof stored === 'number' && Number.isFinite(stored) && stored > 0 ? stored : SILENCE_AUTOSTOP_DEFAULT_MINUTES;
}

function readSilenceEnabled(): boolean {
  const stored = getSetting<boolean>(SETTINGS_KEYS.silenceAutoStopEnabled);
  return typeof stored === 'boolean' ? stored : SILENCE_AUTOSTOP_DEFAULT_ENABLED;
}

/** Input source, transcription engine, noise reduction and silence auto-stop. */
export function CaptureConfig() {
  const [raw, setRaw] = useState(() => getRawSetting(SETTINGS_KEYS.audioRawMode) === '1');
  const [silenceOn, setSilenceOn] = useState(readSilenceEnabled);
  const [minutes, setMinutes] = useState(readSilenceMinutes);

  // The console sets raw mode itself when another input is picked; keep the switch in step.
  useEffect(() => onAppEvent(APP_EVENTS.audioRawChanged, (d) => d && setRaw(!!d.raw)), []);

  const setNoiseReduction = (on: boolean) => {
    const nextRaw = !on;
    setRaw(nextRaw);
    setRawSetting(SETTINGS_KEYS.audioRawMode, nextRaw ? '1' : '0');
    dispatchAppEvent(APP_EVENTS.audioRawChanged, { raw: nextRaw });
  };

  const storeSilence = (enabled: boolean, mins: number) => {
    setSilenceOn(enabled);
    setMinutes(mins);
    setSetting(SETTINGS_KEYS.silenceAutoStopEnabled, enabled);
    setSetting(SETTINGS_KEYS.silenceAutoStopMinutes, mins);
    dispatchAppEvent(APP_EVENTS.silenceAutoStopChanged, { enabled, minutes: mins });
  };

  const minuteChoice = (SILENCE_MINUTE_CHOICES as readonly number[]).includes(minutes) ? String(minutes) : undefined;

  return (
    <SettingsSection
      icon={<MicIcon />}
      title="Capture"
      description="Input source, transcription engine, and noise reduction. Locked while a session is live — set these before you go live."
    >
      <SourcePicker />
      <EnginePicker />
      <div className="flex items-start justify-between gap-4">
        <div className="space-y-1">
          <span className="flex items-center gap-2 text-sm font-medium">
            <WavesIcon className="size-4 text-muted-foreground" />
            Noise reduction
          </span>
          <p className="text-xs text-muted-foreground">
            {raw
              ? 'Off — audio passes through untouched. Best for a mixer, app, or virtual cable.'
              : 'On — filtering background noise and echo. Best for a live microphone.'}
          </p>
        </div>
        <Switch aria-label="Noise reduction" checked={!raw} onCheckedChange={setNoiseReduction} />
      </div>
      <div className="space-y-2">
        <div className="flex items-start justify-between gap-4">
          <div className="space-y-1">
            <span className="flex items-center gap-2 text-sm font-medium">
              <ClockIcon className="size-4 text-muted-foreground" />
              Auto-stop on silence
            </span>
            <p className="text-xs text-muted-foreground">
              Stop listening automatically after a stretch of no audio, so a forgotten session doesn't keep transcribing —
              and, on cloud engines, billing — against silence. You're warned {Math.round(SILENCE_AUTOSTOP_WARNING_MS / 1000)}s
              before it stops, and speaking again cancels it.
            </p>
          </div>
          <Switch aria-label="Auto-stop on silence" checked={silenceOn} onCheckedChange={(on) => storeSilence(on, minutes)} />
        </div>
        {silenceOn && (
          <div className="flex items-center gap-3 text-sm">
            <span>Stop after no audio for</span>
            <Select value={minuteChoice} onValueChange={(v) => storeSilence(true, Number(v))}>
              <SelectTrigger className="w-36" aria-label="Stop after no audio for">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {SILENCE_MINUTE_CHOICES.map((n) => (
                  <SelectItem key={n} value={String(n)}>
                    {minutesLabel(n)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
        )}
      </div>
    </SettingsSection>
  );
}
