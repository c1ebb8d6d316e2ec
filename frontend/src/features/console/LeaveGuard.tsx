import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { SquareIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { interceptedDestination, leaveAddress } from './rules/leaveGuard';
import { useConsoleActions, useConsoleValue, useConsoleView } from './ConsoleContext';
import { formatElapsed } from './panels/indicators';

const LEAVE_WAIT_MS = 1500;

/** Holds in-app link clicks while live (asks first) or while the sermon is unsaved (saves first). */
/** How long the session has been live, said while the prompt is open. */
function LiveFor() {
  const elapsedMs = useConsoleValue((s) => s.elapsedMs);
  return elapsedMs > 0 ? ` Session has been live for ${formatElapsed(elapsedMs)}.` : null;
}

export const LeaveGuard = memo(function LeaveGuard() {
  const ops = useConsoleActions();
  const listening = useConsoleValue((s) => s.listening);
  const dirty = useConsoleView((v) => v.snapshot.dirty);
  const [pending, setPending] = useState<string | null>(null);
  const active = listening || dirty;
  const live = useRef({ confirm: false, active: false });
  live.current = { confirm: listening, active };

  const leave = useCallback(async (destination: string) => {
    const run = async () => {
      if (ops.current.stateRef.current.listening) ops.current.stopListening();
      await ops.current.saveSermonNow();
    };
    await Promise.race([run(), new Promise((resolve) => setTimeout(resolve, LEAVE_WAIT_MS))]);
    window.location.assign(leaveAddress(destination, window.location));
  }, []);

  useEffect(() => {
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (!live.current.confirm) return;
      e.preventDefault();
      e.returnValue = '';
    };
    const onClick = (e: MouseEvent) => {
      if (!live.current.active) return;
      const anchor = e.composedPath().find((n): n is HTMLAnchorElement => n instanceof HTMLAnchorElement && n.hasAttribute('href'));
      if (!anchor) return;
      const destination = interceptedDestination(
        {
          button: e.button,
          modified: e.metaKey || e.ctrlKey || e.shiftKey || e.altKey,
          defaultPrevented: e.defaultPrevented,
          href: anchor.getAttribute('href'),
          download: anchor.hasAttribute('download'),
          target: anchor.getAttribute('target'),
        },
        window.location,
      );
      if (destination === null) return;
      e.preventDefault();
      e.stopPropagation();
      if (live.current.confirm) setPending(destination);
      else void leave(destination);
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    document.addEventListener('click', onClick, true);
    return () => {
      window.removeEventListener('beforeunload', onBeforeUnload);
      document.removeEventListener('click', onClick, true);
    };
  }, [leave]);

  return (
    <Dialog open={pending !== null} onOpenChange={(open) => !open && setPending(null)}>
      <DialogContent showCloseButton={false}>
        <DialogHeader>
          <DialogTitle>You're broadcasting</DialogTitle>
          <DialogDescription>
            Leaving the Live page will end the current session — the microphone will release and scripture detection will stop. The sermon is auto-saved to
            your Library so you can review it later.
            {pending !== null && <LiveFor />}
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => setPending(null)}>
            Stay live
          </Button>
          <Button
            variant="destructive"
            onClick={() => {
              const destination = pending;
              setPending(null);
              if (destination !== null) void leave(destination);
            }}
          >
            <SquareIcon className="fill-current" />
            Stop &amp; leave
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
});
