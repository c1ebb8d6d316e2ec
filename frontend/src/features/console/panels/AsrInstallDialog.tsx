// Fetches a local speech engine's weights and loads them before listening starts.
import { useEffect, useRef, useState } from 'react';
import { CheckCircle2Icon, ChevronDownIcon, ChevronRightIcon, DownloadIcon, Loader2Icon, TriangleAlertIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { activateAsrBackend, installView, useAsrInstall } from './asrInstall';

export function InstallLogDetails({ lines, tail = 8, defaultOpen = false }: { lines: string[]; tail?: number; defaultOpen?: boolean }) {
  const [open, setOpen] = useState(defaultOpen);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (open && box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [open, lines]);
  if (lines.length === 0) return null;
  return (
    <div className="grid gap-1">
      <button type="button" onClick={() => setOpen((o) => !o)} className="inline-flex w-fit items-center gap-1 text-xs text-muted-foreground hover:text-foreground">
        {open ? <ChevronDownIcon className="size-3" /> : <ChevronRightIcon className="size-3" />}
        {open ? 'Hide details' : 'Show details'}
      </button>
      {open && (
        <div ref={box} className="max-h-[8.5rem] overflow-y-auto rounded-md bg-zinc-950 p-2 font-mono text-[11px] leading-4 text-zinc-200">
          {lines.slice(-tail).map((l, i) => (
            <div key={i} className="break-all">
              {l}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

type Activation = { state: 'idle' | 'pending' | 'ok' } | { state: 'failed'; error: string | null };

export interface AsrInstallDialogProps {
  open: boolean;
  backendId: string;
  onClose: (proceed: boolean) => void;
  proceedLabel?: string;
}

export function AsrInstallDialog({ open, backendId, onClose, proceedLabel = 'Start Listening' }: AsrInstallDialogProps) {
  const { status, startInstall, cancelInstall, refresh } = useAsrInstall({ enabled: open });
  const [activation, setActivation] = useState<Activation>({ state: 'idle' });
  const v = installView(status, backendId);
  const ready = v.present && activation.state === 'ok';

  useEffect(() => {
    if (!open) setActivation({ state: 'idle' });
  }, [open]);

  useEffect(() => {
    if (!open || !v.present || activation.state !== 'idle') return;
    setActivation({ state: 'pending' });
    void activateAsrBackend(backendId).then((r) => setActivation(r.ready ? { state: 'ok' } : { state: 'failed', error: r.error }));
  }, [open, v.present, activation.state, backendId]);

  const cancel = async () => {
    if (status.state === 'downloading') await cancelInstall();
    onClose(false);
  };

  const title = ready ? `${v.name} ready` : v.failed ? 'Download failed' : v.downloading ? `Downloading ${v.name}` : `Install ${v.name}`;
  const TitleIcon = ready ? CheckCircle2Icon : v.failed ? TriangleAlertIcon : v.downloading ? Loader2Icon : DownloadIcon;
  const description = ready
    ? 'The model is loaded and Veltrane is ready to transcribe.'
    : v.downloading
      ? 'Keep this window open while the model downloads (~1.5 GB).'
      : v.failed
        ? 'Something went wrong while pulling the weights. Retry below or switch to Deepgram in the ASR dropdown for a no-download path.'
        : `Veltrane needs the ${v.name} weights before it can transcribe. You can also cancel and pick Deepgram instead.`;

  return (
    <Dialog open={open} onOpenChange={(o) => !o && void cancel()}>
      <DialogContent className="sm:max-w-md" onPointerDownOutside={(e) => v.downloading && e.preventDefault()} onInteractOutside={(e) => v.downloading && e.preventDefault()}>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <TitleIcon className={v.downloading && !ready ? 'size-4 animate-spin' : 'size-4'} />
            {title}
          </DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>

        {(v.downloading || status.state === 'complete') && (
          <div className="grid gap-1.5">
            <div className="h-2 overflow-hidden rounded-full bg-muted" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(v.pct)}>
              <div className="h-full bg-primary transition-[width]" style={{ width: `${v.pct}%` }} />
            </div>
            <div className="flex justify-between gap-2 text-xs text-muted-foreground">
              <span className="truncate">{v.fileLine}</span>
              <span className="tabular-nums">{Math.round(status.progress_pct || 0)}%</span>
            </div>
            <InstallLogDetails lines={status.log_lines} />
          </div>
        )}

        {v.failed && status.error && (
          <div className="grid gap-1.5 rounded-md border border-destructive/40 bg-destructive/10 p-2 text-xs text-destructive">
            <p>{status.error}</p>
            <InstallLogDetails lines={status.log_lines} defaultOpen />
          </div>
        )}

        {activation.state === 'pending' && (
          <p className="flex items-center gap-2 text-sm text-muted-foreground">
            <Loader2Icon className="size-4 animate-spin" />
            Loading model into memory…
          </p>
        )}
        {activation.state === 'failed' && <p className="text-sm text-destructive">Couldn't load the model into memory: {activation.error || 'Unknown error'}.</p>}

        <DialogFooter>
          <Button variant="outline" onClick={() => void cancel()}>
            Cancel
          </Button>
          {v.installable ? (
            <Button onClick={() => void startInstall(backendId)}>Install {v.name}</Button>
          ) : v.failed ? (
            <Button
              onClick={async () => {
                await refresh();
                await startInstall(backendId);
              }}
            >
              Retry download
            </Button>
          ) : activation.state === 'failed' ? (
            // Loading the model failed: the operator can try loading it again.
            <Button onClick={() => setActivation({ state: 'idle' })}>Try again</Button>
          ) : (
            <Button disabled={!ready} onClick={() => onClose(true)}>
              {ready ? proceedLabel : 'Installing…'}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
