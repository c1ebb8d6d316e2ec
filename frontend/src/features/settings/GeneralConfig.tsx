import { useState } from 'react';
import { CheckIcon, CopyIcon, DownloadIcon, InfoIcon, Loader2Icon, MinusIcon, PlusIcon, SunIcon, ZoomInIcon } from 'lucide-react';
import { Badge } from '../../components/ui/badge';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { SettingsSection } from '../../components/ui/settings-section';
import { KeyCap } from '../../components/shortcuts/ShortcutGroupList';
import { CHANGELOG_URL, VELTRANE_ENV } from '../../lib/config';
import { MOD_KEY_LABEL } from '../../lib/shortcuts';
import { checkForUpdate, downloadAndInstallUpdate, openExternalUrl, updateErrorMessage, useAppVersion } from '../../lib/shell';
import { useTheme } from '../../providers/ThemeProvider';
import { useZoom } from '../../providers/ZoomProvider';

/** A row of mutually exclusive buttons with one pressed. */
export function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: ReadonlyArray<{ value: T; label: string }>;
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex rounded-md border border-border bg-raised p-0.5">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          onClick={() => onChange(o.value)}
          className={cn(
            'rounded px-3 py-1 text-sm transition-colors',
            o.value === value ? 'bg-primary text-primary-foreground shadow-sm' : 'text-muted-foreground hover:text-foreground',
          )}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

const THEMES = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
] as const;

export function AppearanceConfig() {
  const { theme, setTheme } = useTheme();
  return (
    <SettingsSection icon={<SunIcon />} title="Appearance" description="Choose the interface theme. System follows your OS setting.">
      <Segmented label="Interface theme" options={THEMES} value={theme as (typeof THEMES)[number]['value']} onChange={setTheme} />
    </SettingsSection>
  );
}

export function ZoomConfig() {
  const { zoom, zoomIn, zoomOut, resetZoom, canZoomIn, canZoomOut } = useZoom();
  const percent = Math.round(zoom * 100);
  return (
    <SettingsSection
      icon={<ZoomInIcon />}
      title="Zoom"
      description={
        <>
          Scale the entire interface. Also adjustable anytime with <KeyCap>{MOD_KEY_LABEL}</KeyCap> + / − / 0.
        </>
      }
    >
      <div className="flex items-center gap-2">
        <Button size="icon-sm" variant="outline" aria-label="Zoom out" title="Zoom out" onClick={zoomOut} disabled={!canZoomOut}>
          <MinusIcon />
        </Button>
        <span aria-live="polite" className="w-14 text-center text-sm tabular-nums">
          {percent}%
        </span>
        <Button size="icon-sm" variant="outline" aria-label="Zoom in" title="Zoom in" onClick={zoomIn} disabled={!canZoomIn}>
          <PlusIcon />
        </Button>
        <Button size="sm" variant="ghost" aria-label="Reset zoom to 100%" onClick={resetZoom} disabled={percent === 100}>
          Reset
        </Button>
      </div>
    </SettingsSection>
  );
}

type UpdateState = 'idle' | 'checking' | 'available' | 'up-to-date' | 'downloading' | 'error';

/** The four lines an operator pastes into a support request about a failed update. */
export function updateDiagnostics(version: string, platform: string | undefined, offered: string | null, error: string | null): string {
  const errorText = error || 'Unknown error while updating.';
  return [
    `Veltrane ${version}`,
    `Platform: ${platform || 'unknown'}`,
    offered ? `Update offered: ${offered}` : 'Update offered: (none)',
    `Error: ${errorText}`,
  ].join('\n');
}

export function UpdatesConfig() {
  const version = useAppVersion();
  const [state, setState] = useState<UpdateState>('idle');
  const [offer, setOffer] = useState<{ version: string; notes: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [copied, setCopied] = useState(false);

  const check = async () => {
    setState('checking');
    setError(null);
    try {
      const result = await checkForUpdate({ throwOnError: true });
      if (result) {
        setOffer({ version: result.version, notes: result.notes ?? '' });
        setState('available');
      } else {
        setOffer(null);
        setState('up-to-date');
      }
    } catch (err) {
      console.error('Update check failed:', err);
      setError(updateErrorMessage(err));
      setState('error');
    }
  };

  const install = async () => {
    setState('downloading');
    setProgress(null);
    setError(null);
    try {
      await downloadAndInstallUpdate(({ downloaded, total }) => {
        setProgress(total ? Math.round((downloaded / total) * 100) : null);
      });
    } catch (err) {
      console.error('Update install failed:', err);
      setError(updateErrorMessage(err));
      setState('error');
    }
  };

  const copyDiagnostics = async () => {
    try {
      await navigator.clipboard.writeText(updateDiagnostics(version, navigator.platform, offer?.version ?? null, error));
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch {
      // nothing to say: the operator can try again
    }
  };

  return (
    <SettingsSection
      icon={<DownloadIcon />}
      title="Updates"
      description={`Veltrane updates itself in place — no need to download and re-install. New versions are verified and applied with a restart. You’re running v${version}.`}
    >
      {state !== 'downloading' && (
        <Button size="sm" variant={state === 'available' ? 'outline' : 'default'} onClick={check} disabled={state === 'checking'}>
          {state === 'checking' ? (
            <>
              <Loader2Icon className="animate-spin" />
              Checking…
            </>
          ) : (
            'Check for updates'
          )}
        </Button>
      )}
      {state === 'available' && offer && (
        <div className="space-y-2 rounded-lg border border-border bg-raised p-4">
          <p className="text-sm font-semibold">Veltrane {offer.version} is available</p>
          {offer.notes && <p className="line-clamp-6 whitespace-pre-line text-sm text-muted-foreground">{offer.notes}</p>}
          <Button size="sm" onClick={install}>
            Download &amp; install
          </Button>
        </div>
      )}
      {state === 'downloading' && (
        <div className="space-y-2 rounded-lg border border-border bg-raised p-4">
          <div className="flex justify-between text-sm">
            <span className="font-semibold">Installing Veltrane {offer?.version}…</span>
            <span className="tabular-nums">{progress === null ? '…' : `${progress}%`}</span>
          </div>
          <div className="h-2 overflow-hidden rounded-full bg-subtle">
            <div className="h-full bg-primary" style={{ width: `${progress ?? 5}%` }} />
          </div>
          <p className="text-xs text-muted-foreground">Keep the app open — Veltrane will restart automatically when the update is ready.</p>
        </div>
      )}
      {state === 'up-to-date' && (
        <p className="text-sm text-muted-foreground">You’re up to date. Veltrane v{version} is the latest version.</p>
      )}
      {state === 'error' && (
        <div className="space-y-2 rounded-lg border border-destructive/40 bg-destructive/10 p-4">
          <p className="text-sm font-semibold text-destructive">Update failed</p>
          <p className="text-sm text-muted-foreground">{error || 'Unknown error while updating.'}</p>
          <Button size="sm" variant="outline" onClick={copyDiagnostics}>
            {copied ? <CheckIcon /> : <CopyIcon />}
            {copied ? 'Copied' : 'Copy diagnostics'}
          </Button>
        </div>
      )}
      <Button size="sm" variant="link" className="flex w-fit px-0" onClick={() => void openExternalUrl(CHANGELOG_URL)}>
        View full changelog
      </Button>
    </SettingsSection>
  );
}

export function AboutConfig() {
  const version = useAppVersion();
  return (
    <SettingsSection icon={<InfoIcon />} title="About">
      <p className="flex items-center gap-2 text-sm">
        Veltrane v{version}
        {VELTRANE_ENV === 'dev' && <Badge variant="outline">Dev</Badge>}
      </p>
    </SettingsSection>
  );
}
