import { useEffect, useState, type ReactNode } from 'react';
import { toast } from '@/lib/toast';
import { AlertTriangleIcon, EraserIcon, KeyboardIcon, RotateCcwIcon, ShieldIcon, Trash2Icon, ActivityIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { SettingsSection } from '../../components/ui/settings-section';
import { Switch } from '../../components/ui/switch';
import { KeyCap, ShortcutGroupList } from '../../components/shortcuts/ShortcutGroupList';
import { APP_EVENTS, SETTINGS_KEYS, dispatchAppEvent, getRawSetting, onAppEvent, setRawSetting } from '../../lib/config';
import { KBD_TOGGLE_DIAGNOSTICS } from '../../lib/shortcuts';
import { isInsideShell, resetAppData } from '../../lib/shell';
import { fetchConsent, postConsent, type ConsentKind } from './api';

export function ShortcutsPanel() {
  return (
    <SettingsSection
      icon={<KeyboardIcon />}
      title="Keyboard shortcuts"
      description={
        <>
          Single keys work anywhere on the control panel — except while typing in a field or with a dialog open. Press{' '}
          <KeyCap>?</KeyCap> anywhere to open this list as an overlay.
        </>
      }
    >
      <ShortcutGroupList />
    </SettingsSection>
  );
}

type ConfirmMode = 'reset' | 'uninstall';

function ConfirmResetDialog({ mode, onDone }: { mode: ConfirmMode | null; onDone: () => void }) {
  const [wipeModels, setWipeModels] = useState(false);
  const [working, setWorking] = useState(false);
  useEffect(() => {
    if (mode) {
      setWipeModels(false);
      setWorking(false);
    }
  }, [mode]);

  const confirm = async () => {
    setWorking(true);
    try {
      if (mode === 'reset') await resetAppData({ wipeModels, wipeAll: false, quit: false });
      else await resetAppData({ wipeModels: true, wipeAll: true, quit: true });
    } catch (err) {
      console.error(mode === 'reset' ? 'Reset failed:' : 'Uninstall cleanup failed:', err);
      setWorking(false);
      onDone();
    }
  };

  const reset = mode === 'reset';
  return (
    <Dialog open={mode !== null} onOpenChange={(open) => !open && !working && onDone()}>
      <DialogContent showCloseButton={!working} className="max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <AlertTriangleIcon className="size-5 text-warning" />
            {reset ? 'Reset Veltrane?' : 'Remove all Veltrane data?'}
          </DialogTitle>
          <DialogDescription>
            {reset
              ? 'This clears your settings and relaunches the app.'
              : 'This permanently deletes all of Veltrane’s stored data and downloaded models, then quits the app. This cannot be undone.'}
          </DialogDescription>
        </DialogHeader>
        {reset && (
          <div className="flex items-start justify-between gap-4 rounded-md border border-border p-3">
            <div className="space-y-1">
              <p className="text-sm font-medium">Also remove downloaded models</p>
              <p className="text-xs text-muted-foreground">
                Deletes transcription (Whisper) and voice (Kokoro) weights — can be 1.5 GB+. They re-download on next use.
              </p>
            </div>
            <Switch aria-label="Also remove downloaded models" checked={wipeModels} onCheckedChange={setWipeModels} disabled={working} />
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={working} onClick={onDone}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={working} onClick={() => void confirm()}>
            {working ? 'Working…' : reset ? 'Reset & relaunch' : 'Remove all & quit'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function ResetConfig({ onClose }: { onClose: () => void }) {
  const [confirmSession, setConfirmSession] = useState(false);
  const [mode, setMode] = useState<ConfirmMode | null>(null);
  const inShell = isInsideShell();

  const resetSession = () => {
    dispatchAppEvent(APP_EVENTS.sessionReset);
    toast.success('Session reset');
    setConfirmSession(false);
    onClose();
  };

  return (
    <div className="space-y-6">
      <SettingsSection
        icon={<EraserIcon />}
        title="Reset session data"
        description="Clears the current transcript and detected scriptures. The reset runs on the live console."
      >
        {confirmSession ? (
          <div className="flex gap-2">
            <Button size="sm" variant="destructive" onClick={resetSession}>
              Confirm reset
            </Button>
            <Button size="sm" variant="outline" onClick={() => setConfirmSession(false)}>
              Cancel
            </Button>
          </div>
        ) : (
          <Button size="sm" variant="outline" onClick={() => setConfirmSession(true)}>
            Reset session data
          </Button>
        )}
      </SettingsSection>
      {inShell && (
        <>
          <SettingsSection
            icon={<RotateCcwIcon />}
            title="Reset Veltrane"
            description="Clear your settings and start fresh. You can choose to also remove downloaded transcription/voice models — handy if a download is corrupted or you want to reclaim disk space."
          >
            <Button size="sm" variant="outline" onClick={() => setMode('reset')}>
              Reset Veltrane…
            </Button>
          </SettingsSection>
          <SettingsSection
            icon={<Trash2Icon />}
            title="Uninstall: remove all data"
            description={
              <>
                Deleting the app from Applications does <strong>not</strong> remove its data on macOS — so stale settings
                survive a reinstall. Use this to wipe everything Veltrane has stored (settings, sessions, and downloaded
                models), then quit. Afterwards, drag Veltrane to the Trash for a clean uninstall.
              </>
            }
          >
            <Button size="sm" variant="destructive" onClick={() => setMode('uninstall')}>
              Remove all data &amp; quit
            </Button>
          </SettingsSection>
          <ConfirmResetDialog mode={mode} onDone={() => setMode(null)} />
        </>
      )}
    </div>
  );
}

/** The two consents the service keeps; reads fall back the way each consent's default says. */
function useConsent(kind: ConsentKind, onWhenUnknown: boolean) {
  const [value, setValue] = useState(onWhenUnknown);
  const [loaded, setLoaded] = useState(false);
  useEffect(() => {
    let stopped = false;
    void fetchConsent(kind).then((enabled) => {
      if (stopped) return;
      setValue(enabled === null ? onWhenUnknown : enabled);
      setLoaded(true);
    });
    return () => {
      stopped = true;
    };
  }, [kind, onWhenUnknown]);
  const change = async (next: boolean) => {
    const previous = value;
    setValue(next);
    if (!(await postConsent(kind, next))) setValue(previous);
  };
  return { value, loaded, change };
}

function ConsentRow({
  title,
  text,
  consent,
  children,
}: {
  title: string;
  text: string;
  consent: ReturnType<typeof useConsent>;
  children?: ReactNode;
}) {
  return (
    <div className="space-y-3 rounded-lg border border-border p-4">
      <div className="flex items-start justify-between gap-4">
        <div className="space-y-1">
          <p className="text-sm font-medium">{title}</p>
          <p className="text-xs text-muted-foreground">{text}</p>
        </div>
        <Switch aria-label={title} checked={consent.value} disabled={!consent.loaded} onCheckedChange={(on) => void consent.change(on)} />
      </div>
      {children}
    </div>
  );
}

export function PrivacyConfig() {
  const transcripts = useConsent('review', false);
  const diagnostics = useConsent('diagnostics', true);
  return (
    <SettingsSection
      icon={<ShieldIcon />}
      title="Privacy & data sharing"
      description="Veltrane shares anonymized transcripts and diagnostics by default to help improve verse detection — turn either off anytime."
    >
      <ConsentRow
        title="Share anonymized session transcripts"
        text="After each service, help improve how Veltrane detects verses by sharing that session’s transcript and the verses it found. On by default — turn it off to stop sharing."
        consent={transcripts}
      >
        <div className="grid gap-3 text-xs sm:grid-cols-2">
          <div>
            <p className="mb-1 font-medium">What we send</p>
            <ul className="list-disc space-y-0.5 pl-4 text-muted-foreground">
              <li>The timestamped transcript of the service</li>
              <li>The verses Veltrane detected (with confidence)</li>
              <li>An anonymous install ID</li>
            </ul>
          </div>
          <div>
            <p className="mb-1 font-medium">What we never send</p>
            <ul className="list-disc space-y-0.5 pl-4 text-muted-foreground">
              <li>Any audio or recording</li>
              <li>Your name, email, or account</li>
              <li>Church name or location</li>
            </ul>
          </div>
        </div>
      </ConsentRow>
      <ConsentRow
        title="Share diagnostic data"
        text="Anonymous app version, OS, and which features you use — helps us prioritize what to build. No transcripts, no audio. On by default — turn it off anytime."
        consent={diagnostics}
      />
    </SettingsSection>
  );
}

export function DiagnosticsToggle() {
  const [visible, setVisible] = useState(() => getRawSetting(SETTINGS_KEYS.diagnosticsVisible) === '1');
  useEffect(() => onAppEvent(APP_EVENTS.diagnosticsChanged, (d) => d && setVisible(d.visible)), []);
  const toggle = () => {
    const next = !visible;
    setVisible(next);
    setRawSetting(SETTINGS_KEYS.diagnosticsVisible, next ? '1' : '0');
    dispatchAppEvent(APP_EVENTS.diagnosticsChanged, { visible: next });
  };
  return (
    <SettingsSection
      icon={<ActivityIcon />}
      title="Troubleshooting"
      description={
        <>
          A draggable, YouTube-style “stats for nerds” card that surfaces the live transcription pipeline — WS state, mic
          VAD, ASR backend, last extracted reference, routing decision and reason. Drag the header to reposition. Toggle
          with <KeyCap>{KBD_TOGGLE_DIAGNOSTICS}</KeyCap>.
        </>
      }
    >
      <Button size="sm" variant={visible ? 'secondary' : 'outline'} onClick={toggle}>
        {visible ? 'Hide diagnostics overlay' : 'Show diagnostics overlay'}
      </Button>
    </SettingsSection>
  );
}
