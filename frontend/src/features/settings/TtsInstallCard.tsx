import { useCallback, useEffect, useState } from 'react';
import { CheckCircle2Icon, DownloadIcon, Volume2Icon, XIcon, AlertTriangleIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { ReportBugButton } from '../../components/chrome/ReportBugButton';
import { SETTINGS_KEYS, getSetting, setSetting } from '../../lib/config';
import {
  INITIAL_PACK_STATUS,
  INITIAL_TTS_STATUS,
  InstallCallError,
  TTS_MODELS_ENDPOINTS,
  TTS_RUNTIME_PACK,
  packEndpoints,
  postInstallAction,
  type PackInstallStatus,
  type TtsInstallStatus,
} from './api';
import { chainStep, formatBytes, installCardView, installChain, modelsBusy, packBusy, useInstallStatus } from './install';

const PACK = packEndpoints(TTS_RUNTIME_PACK);

function DismissButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className="absolute right-2 top-2 rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
    >
      <XIcon className="size-4" />
    </button>
  );
}

/** The server voice installer: the playback engine pack first, then the voice models. */
export function TtsInstallCard({ showWhenInstalled = false }: { showWhenInstalled?: boolean }) {
  const models = useInstallStatus<TtsInstallStatus>(TTS_MODELS_ENDPOINTS.status, INITIAL_TTS_STATUS, modelsBusy);
  const pack = useInstallStatus<PackInstallStatus>(PACK.status, INITIAL_PACK_STATUS, packBusy);
  const [dismissed, setDismissed] = useState(() => getSetting<boolean>(SETTINGS_KEYS.ttsInstallDismissed) === true);
  const [starting, setStarting] = useState(false);
  const [cancelling, setCancelling] = useState(false);

  const dismiss = () => {
    installChain.disarm();
    setSetting(SETTINGS_KEYS.ttsInstallDismissed, true);
    setDismissed(true);
  };

  const startModels = useCallback(async () => {
    try {
      await postInstallAction(TTS_MODELS_ENDPOINTS.install, 'install');
      await models.refresh();
    } catch (err) {
      models.setError(err instanceof InstallCallError ? err.message : 'install start failed');
    }
  }, [models.refresh, models.setError]);

  // An install the operator started goes on from the engine pack to the models by itself, once.
  const advanceChain = useCallback(() => {
    const { step, next } = chainStep(installChain.state(), models.latest(), pack.latest());
    installChain.set(next);
    if (step === 'start-models') void startModels();
  }, [models.latest, pack.latest, startModels]);

  const startPack = useCallback(async () => {
    try {
      await postInstallAction(PACK.install, 'install');
      const fresh = await pack.refresh();
      // A status fetched since the call was answered is this install's, however fast it went.
      const state = installChain.state();
      if (fresh && state.armed) {
        installChain.set({ ...state, packStarted: true });
        advanceChain();
      }
    } catch (err) {
      installChain.disarm();
      models.setError(err instanceof InstallCallError ? err.message : 'install start failed');
    }
  }, [pack.refresh, models.setError, advanceChain]);

  const m = models.status;
  const p = pack.status;
  const packAnswered = pack.answered();
  useEffect(() => {
    if (packAnswered) advanceChain();
  }, [packAnswered, p, m, advanceChain]);

  const start = async () => {
    setStarting(true);
    setSetting(SETTINGS_KEYS.ttsInstallDismissed, false);
    setDismissed(false);
    try {
      // The assumed start says the engine is there; only the service's answer may skip the pack.
      if (!models.answered()) await models.refresh();
      if (models.answered() && models.latest().engine_installed) {
        installChain.disarm();
        await startModels();
      } else {
        installChain.arm();
        await startPack();
      }
    } finally {
      setStarting(false);
    }
  };

  const reinstallEngine = async () => {
    installChain.disarm();
    setStarting(true);
    try {
      await startPack();
    } finally {
      setStarting(false);
    }
  };

  const cancel = async () => {
    installChain.disarm();
    setCancelling(true);
    try {
      if (packBusy(p)) {
        await postInstallAction(PACK.cancel, 'cancel');
        await pack.refresh();
      }
      if (modelsBusy(m)) {
        await postInstallAction(TTS_MODELS_ENDPOINTS.cancel, 'cancel');
        await models.refresh();
      }
    } catch (err) {
      models.setError(err instanceof InstallCallError ? err.message : 'install cancel failed');
    } finally {
      setCancelling(false);
    }
  };

  const view = installCardView(m, p);
  const fetchError = models.error;

  switch (view.kind) {
    case 'installed':
      return showWhenInstalled ? (
        <p className="flex items-center gap-2 text-sm text-live" data-testid="tts-installed">
          <CheckCircle2Icon className="size-4" />
          Veltrane voice (Kokoro TTS) — installed and ready.
        </p>
      ) : null;
    case 'engine-update':
      if (dismissed) return null;
      return (
        <div className="relative space-y-2 rounded-lg border border-warning/40 bg-warning/10 p-4">
          <DismissButton label="Dismiss Veltrane voice engine update banner" onClick={dismiss} />
          <p className="flex items-center gap-2 pr-6 text-sm font-semibold">
            <AlertTriangleIcon className="size-4 text-warning" />
            Veltrane voice needs a small update
          </p>
          <p className="text-sm text-muted-foreground">
            Kokoro voice models are already on disk, but a newer Veltrane build fetches the small playback engine (~30 MB)
            separately. Install it to reactivate — or dismiss to keep using the browser voice.
          </p>
          <Button size="sm" onClick={reinstallEngine} disabled={starting}>
            <DownloadIcon />
            {starting ? 'Starting…' : 'Reinstall engine (~30 MB)'}
          </Button>
        </div>
      );
    case 'busy':
      return (
        <div className="space-y-2 rounded-lg border border-border bg-raised p-4" data-testid="tts-progress">
          <div className="flex items-center justify-between gap-2 text-sm">
            <span className="font-semibold">{view.title}</span>
            <span className="tabular-nums text-muted-foreground">
              {formatBytes(view.done)} / {formatBytes(view.total)}
            </span>
          </div>
          <div className="h-2 overflow-hidden rounded-full bg-subtle">
            <div className="h-full bg-primary transition-[width]" style={{ width: `${view.percent}%` }} />
          </div>
          <p className="text-xs text-muted-foreground">
            {view.stage === 1 ? 'Stage 1 of 2 — voice engine' : 'Stage 2 of 2 — voice models'}
            {' · keep the app open. '}
            Browser voice active in the meantime.
          </p>
          <Button size="sm" variant="outline" onClick={cancel} disabled={cancelling}>
            {cancelling ? 'Cancelling…' : 'Cancel download'}
          </Button>
        </div>
      );
    case 'models-complete':
      return (
        <div className="space-y-1 rounded-lg border border-live/40 bg-live/10 p-4">
          <p className="text-sm font-semibold text-live">TTS models installed</p>
          <p className="text-sm text-muted-foreground">
            Restart Veltrane to load the Kokoro voice synthesiser. Until you restart, scripture broadcasts will continue to use
            the browser fallback voice.
          </p>
        </div>
      );
    case 'failed':
      return (
        <div className="space-y-2 rounded-lg border border-destructive/40 bg-destructive/10 p-4">
          <p className="text-sm font-semibold text-destructive">TTS install failed</p>
          <p className="text-sm text-muted-foreground">{view.error ?? 'Unknown error during download.'}</p>
          <div className="flex gap-2">
            <Button size="sm" onClick={start} disabled={starting}>
              {starting ? 'Retrying…' : 'Retry download'}
            </Button>
            <ReportBugButton errorMessage={`TTS install failed: ${view.error ?? 'Unknown error'}`} />
          </div>
        </div>
      );
    case 'offer':
      if (dismissed) return null;
      return (
        <div className="relative space-y-2 rounded-lg border border-border bg-raised p-4" data-testid="tts-offer">
          <DismissButton label="Dismiss Veltrane voice upgrade banner" onClick={dismiss} />
          <p className="pr-6 text-sm font-semibold">Upgrade to Veltrane voice</p>
          <p className="flex items-center gap-2 text-xs text-muted-foreground">
            <Volume2Icon className="size-3.5" />
            Using browser voice
          </p>
          <p className="text-sm text-muted-foreground">
            Install Kokoro (~370 MB total — a small engine plus the voice models) for a consistent, natural narration voice
            independent of your OS.
          </p>
          {fetchError && (
            <div className="flex items-center gap-2">
              <p className="text-xs text-destructive">{fetchError}</p>
              <ReportBugButton size="sm" variant="ghost" errorMessage={`TTS status fetch: ${fetchError}`} />
            </div>
          )}
          <Button size="sm" onClick={start} disabled={starting}>
            <DownloadIcon />
            {starting ? 'Starting…' : 'Download TTS models'}
          </Button>
        </div>
      );
  }
}
