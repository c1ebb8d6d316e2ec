import { useEffect, useState } from 'react';
import { SquareIcon } from 'lucide-react';
import { useTransport } from '../../providers/TransportProvider';
import { Button } from '../ui/button';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Live time as mm:ss, or h:mm:ss from one hour on. */
export function formatElapsed(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(totalSeconds));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  return hours > 0 ? `${hours}:${pad2(minutes)}:${pad2(seconds)}` : `${pad2(minutes)}:${pad2(seconds)}`;
}

export function elapsedSeconds(startedAt: number, now: number): number {
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

/** The live footer bar shown on pages other than the console while a session listens. */
export function TransportBar() {
  // The console draws its own clock and verse: there the bar is never shown and follows nothing
  // (the record changes with every Program verse).
  const [onConsole] = useState(() => window.location.pathname.startsWith('/control'));
  return onConsole ? null : <LiveBar />;
}

function LiveBar() {
  const { live } = useTransport();
  const active = !!live?.active;
  const [now, setNow] = useState(() => Date.now());
  const shown = active;

  // The clock runs only while the bar is shown (the console draws its own).
  useEffect(() => {
    if (!shown) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [shown]);

  // Lets toasts and page content keep clear of the bar while it is shown.
  useEffect(() => {
    if (!shown) return;
    const root = document.documentElement;
    root.setAttribute('data-transport-bar', '');
    return () => root.removeAttribute('data-transport-bar');
  }, [shown]);

  if (!live || !shown) return null;

  return (
    <div
      role="region"
      aria-label="Live session"
      className="fixed inset-x-0 bottom-0 z-40 flex h-16 items-center justify-between gap-4 border-t border-border bg-card/95 px-5 text-sm shadow-[0_-4px_16px_rgb(0_0_0/0.2)]"
    >
      <div className="flex min-w-0 items-center gap-4">
        <span className="flex items-center gap-2 font-semibold tabular-nums text-foreground">
          <span className="relative flex size-2.5">
            <span className="absolute inline-flex size-full animate-ping rounded-full bg-destructive opacity-60" />
            <span className="relative inline-flex size-2.5 rounded-full bg-destructive" />
          </span>
          {`LIVE ${formatElapsed(elapsedSeconds(live.startedAt, now))}`}
        </span>
        <span className="min-w-0 truncate text-muted-foreground">
          On screen:{' '}
          {live.currentRef ? (
            <span className="font-medium text-primary-fg">{live.currentRef}</span>
          ) : (
            <span>Listening…</span>
          )}
        </span>
      </div>
      {live.onStop && (
        <Button variant="destructive" size="sm" onClick={live.onStop}>
          <SquareIcon className="fill-current" />
          Stop
        </Button>
      )}
    </div>
  );
}
