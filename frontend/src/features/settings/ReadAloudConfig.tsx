import { useEffect, useState } from 'react';
import { Volume2Icon, VolumeXIcon } from 'lucide-react';
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from '../../components/ui/select';
import { SettingsSection } from '../../components/ui/settings-section';
import { Switch } from '../../components/ui/switch';
import { APP_EVENTS, SETTINGS_KEYS, dispatchAppEvent, getSetting, removeSetting, setSetting } from '../../lib/config';
import { fetchTtsVoices } from './api';

const BROWSER_DEFAULT = '__default_voice__';

export interface BrowserVoiceOption {
  uri: string;
  label: string;
}

/** Browser voices with an identifier, English first, each group sorted by name in the user's locale. */
export function groupBrowserVoices(voices: ReadonlyArray<Pick<SpeechSynthesisVoice, 'voiceURI' | 'name' | 'lang'>>) {
  const usable = voices.filter((v) => v.voiceURI);
  const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);
  const option = (v: Pick<SpeechSynthesisVoice, 'voiceURI' | 'name' | 'lang'>): BrowserVoiceOption => ({
    uri: v.voiceURI,
    label: `${v.name} (${v.lang})`,
  });
  const english = usable.filter((v) => (v.lang ?? '').toLowerCase().startsWith('en'));
  const other = usable.filter((v) => !(v.lang ?? '').toLowerCase().startsWith('en'));
  return { english: [...english].sort(byName).map(option), other: [...other].sort(byName).map(option) };
}

function readSpeed(): number {
  const stored = getSetting<number>(SETTINGS_KEYS.ttsSpeed);
  return typeof stored === 'number' && stored >= 0.5 && stored <= 2 ? stored : 1;
}

function useBrowserVoices() {
  const [voices, setVoices] = useState<SpeechSynthesisVoice[]>([]);
  useEffect(() => {
    const synth = typeof window !== 'undefined' ? window.speechSynthesis : undefined;
    if (!synth) return;
    const read = () => setVoices(synth.getVoices());
    read();
    synth.addEventListener?.('voiceschanged', read);
    return () => synth.removeEventListener?.('voiceschanged', read);
  }, []);
  return voices;
}

/** Read-aloud switch, playback speed, the server voice and the browser fallback voice. */
export function ReadAloudConfig() {
  const [enabled, setEnabled] = useState(() => getSetting<boolean>(SETTINGS_KEYS.ttsDefaultEnabled) === true);
  const [speed, setSpeed] = useState(readSpeed);
  const [voice, setVoice] = useState<string | null>(() => getSetting<string>(SETTINGS_KEYS.ttsVoice));
  const [serverVoices, setServerVoices] = useState<string[]>([]);
  const [browserVoice, setBrowserVoice] = useState<string | null>(() => getSetting<string>(SETTINGS_KEYS.ttsBrowserVoice));
  const browserVoices = useBrowserVoices();

  useEffect(() => {
    setSetting(SETTINGS_KEYS.ttsSpeed, speed);
  }, [speed]);

  useEffect(() => {
    let stopped = false;
    void fetchTtsVoices().then((answer) => {
      if (stopped || !answer) return;
      setServerVoices(answer.voices);
      if (!voice && answer.current_voice) {
        setVoice(answer.current_voice);
        setSetting(SETTINGS_KEYS.ttsVoice, answer.current_voice);
      }
    });
    return () => {
      stopped = true;
    };
  }, [voice]);

  const toggle = (on: boolean) => {
    setEnabled(on);
    setSetting(SETTINGS_KEYS.ttsDefaultEnabled, on);
    dispatchAppEvent(APP_EVENTS.ttsEnabledChanged, { enabled: on });
  };

  const { english, other } = groupBrowserVoices(browserVoices);

  return (
    <SettingsSection icon={<Volume2Icon />} title="Read aloud" description="Speak each detected verse through your speakers as it appears.">
      <div className="flex items-start justify-between gap-4">
        <div className="space-y-1">
          <span className="text-sm font-medium">Read verses aloud</span>
          <p className="text-xs text-muted-foreground">
            Speak each detected verse through your speakers as it appears. You can still mute mid-service from the control
            panel.
          </p>
        </div>
        <div className="flex items-center gap-2">
          {enabled ? <Volume2Icon className="size-4 text-muted-foreground" /> : <VolumeXIcon className="size-4 text-muted-foreground" />}
          <Switch aria-label="Read verses aloud" checked={enabled} onCheckedChange={toggle} />
        </div>
      </div>
      <div className="space-y-2">
        <div className="flex items-center justify-between text-sm">
          <label htmlFor="tts-speed" className="font-medium">
            Playback speed
          </label>
          <span className="tabular-nums text-muted-foreground">{speed}×</span>
        </div>
        <input
          id="tts-speed"
          type="range"
          min={0.5}
          max={2}
          step={0.25}
          value={speed}
          onChange={(e) => setSpeed(Number(e.target.value))}
          className="w-full accent-primary"
        />
      </div>
      <div className="space-y-2">
        <span className="text-sm font-medium">Kokoro voice (server TTS)</span>
        {serverVoices.length > 0 ? (
          <Select
            value={voice ?? undefined}
            onValueChange={(v) => {
              setVoice(v);
              setSetting(SETTINGS_KEYS.ttsVoice, v);
            }}
          >
            <SelectTrigger className="w-full" aria-label="Kokoro voice">
              <SelectValue placeholder="Select voice" />
            </SelectTrigger>
            <SelectContent>
              {serverVoices.map((v) => (
                <SelectItem key={v} value={v}>
                  {v}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        ) : (
          <p className="text-xs text-muted-foreground">
            Download the Kokoro models above to choose a voice. After install, restart Veltrane to load the voice synthesiser.
          </p>
        )}
      </div>
      {english.length + other.length > 0 && (
        <div className="space-y-2">
          <span className="text-sm font-medium">Browser voice (fallback)</span>
          <Select
            value={browserVoice ?? BROWSER_DEFAULT}
            onValueChange={(v) => {
              if (v === BROWSER_DEFAULT) {
                setBrowserVoice(null);
                removeSetting(SETTINGS_KEYS.ttsBrowserVoice);
              } else {
                setBrowserVoice(v);
                setSetting(SETTINGS_KEYS.ttsBrowserVoice, v);
              }
            }}
          >
            <SelectTrigger className="w-full" aria-label="Browser voice">
              <SelectValue placeholder="Default System Voice" />
            </SelectTrigger>
            <SelectContent>
              <SelectItem value={BROWSER_DEFAULT}>Default System Voice</SelectItem>
              {english.length > 0 && (
                <SelectGroup>
                  <SelectLabel>English</SelectLabel>
                  {english.map((v) => (
                    <SelectItem key={v.uri} value={v.uri}>
                      {v.label}
                    </SelectItem>
                  ))}
                </SelectGroup>
              )}
              {other.length > 0 && (
                <SelectGroup>
                  <SelectLabel>Other Languages</SelectLabel>
                  {other.map((v) => (
                    <SelectItem key={v.uri} value={v.uri}>
                      {v.label}
                    </SelectItem>
                  ))}
                </SelectGroup>
              )}
            </SelectContent>
          </Select>
        </div>
      )}
    </SettingsSection>
  );
}
