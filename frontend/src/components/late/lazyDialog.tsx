import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { LoaderCircleIcon } from 'lucide-react';
import { Button } from '../ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../ui/dialog';
import { ErrorBoundary } from '../ui/error-boundary';
import { dialogCode } from './dialogCode';

interface DialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error)) || String(error);

function Problem({
  open,
  onOpenChange,
  title,
  children,
  actions,
}: DialogProps & { title: string; children: ReactNode; actions: ReactNode }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription asChild>
          <div className="space-y-2">{children}</div>
        </DialogDescription>
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Close
          </Button>
          {actions}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/**
 * Stands in for a dialog whose code is on its way: it is a modal dialog to the rest of the page (so
 * the console's keys stay off while it opens), holds the focus, and Escape calls the opening off.
 * It is the top layer: it takes Escape on the window, ahead of the dialogs under it, which listen on
 * the document, so one press closes only it.
 */
function Opening({ title, onCancel }: { title: string; onCancel: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useLayoutEffect(() => {
    const node = ref.current;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    node?.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      cancel.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      // Back to where the focus was, so the dialog that takes over returns it there when it closes.
      const active = document.activeElement;
      if (previous?.isConnected && (!active || active === document.body || active === node)) previous.focus({ preventScroll: true });
    };
  }, []);
  return (
    <div
      ref={ref}
      role="dialog"
      aria-modal="true"
      aria-busy="true"
      aria-label={`Opening ${title}`}
      tabIndex={-1}
      data-dialog-opening=""
      className="pointer-events-none fixed left-1/2 top-1/2 z-50 -translate-x-1/2 -translate-y-1/2 outline-none"
    >
      {/* Shown only when the code takes a moment. */}
      <div
        className="flex animate-fade-in items-center gap-2 rounded-full border border-border bg-popover px-4 py-2 text-sm text-popover-foreground shadow-lg"
        style={{ animationDelay: '300ms', animationFillMode: 'both' }}
      >
        <LoaderCircleIcon className="size-4 animate-spin text-muted-foreground" />
        Opening {title}…
      </div>
    </div>
  );
}

/**
 * A dialog whose code is fetched the first time it opens, so pages that never open it do not pay
 * for it. While the code is on its way the dialog holds the keys as an open one does; when the
 * fetch fails it says so with "Try again" (a fetch the engine cannot answer from its memory of the
 * failure), and when that fails too it offers to reload the page. Once loaded, every later opening
 * uses the same code.
 */
export function lazyDialog<P extends DialogProps, M>(
  title: string,
  load: () => Promise<M>,
  pick: (module: M) => ComponentType<P>,
): ComponentType<P> {
  const code = dialogCode(load, pick);

  function LazyDialog(props: P) {
    const { open, onOpenChange } = props;
    const [wanted, setWanted] = useState(open);
    const [Loaded, setLoaded] = useState<ComponentType<P> | null>(() => code.loaded());
    const [failure, setFailure] = useState<{ error: unknown; again: boolean } | null>(null);
    // "Try again" fetches while the failure stays on screen, so the dialog does not flicker away and back.
    const [tries, setTries] = useState(0);
    const [retrying, setRetrying] = useState(false);
    if (open && !wanted) setWanted(true);
    // A failure is not remembered: closed, the next opening fetches again.
    if (!open && failure) {
      setFailure(null);
      setRetrying(false);
      setWanted(false);
    }

    useEffect(() => {
      if (!wanted || Loaded) return;
      let current = true;
      code.fetch().then(
        (C) => {
          if (!current) return;
          setLoaded(() => C);
          // Loaded after a failure ("Try again"): the failure is over, and the dialog stays mounted when closed.
          setFailure(null);
          setRetrying(false);
        },
        (error: unknown) => {
          if (!current) return;
          console.error(`${title} could not be loaded`, error);
          setFailure({ error, again: code.attempts() > 1 });
          setRetrying(false);
        },
      );
      return () => {
        current = false;
      };
    }, [wanted, Loaded, tries]);

    if (!wanted) return null;
    if (Loaded) {
      // An error while drawing is the dialog's own, not a load failure; closed, the next opening draws afresh.
      return (
        <ErrorBoundary
          label={`${title} ran into a problem`}
          resetKey={open}
          fallback={(error, reset) => (
            <Problem open={open} onOpenChange={onOpenChange} title={`${title} ran into a problem`} actions={<Button onClick={reset}>Try again</Button>}>
              <span className="block">{messageOf(error)}</span>
            </Problem>
          )}
        >
          <Loaded {...props} />
        </ErrorBoundary>
      );
    }
    if (failure) {
      return (
        <Problem
          open={open}
          onOpenChange={onOpenChange}
          title={`${title} could not be loaded`}
          actions={
            <>
              <Button
                variant={failure.again ? 'outline' : 'default'}
                disabled={retrying}
                onClick={() => {
                  setRetrying(true);
                  setTries((n) => n + 1);
                }}
              >
                {retrying ? 'Trying again…' : 'Try again'}
              </Button>
              {failure.again && (
                <Button disabled={retrying} onClick={() => window.location.reload()}>
                  Reload page
                </Button>
              )}
            </>
          }
        >
          {failure.again && (
            <span className="block">
              Its code still could not be fetched. If Veltrane was updated while this window was open, reload the page to load
              the new version.
            </span>
          )}
          <span className="block">{messageOf(failure.error)}</span>
        </Problem>
      );
    }
    return open ? <Opening title={title} onCancel={() => onOpenChange(false)} /> : null;
  }
  LazyDialog.displayName = `Lazy(${title})`;
  return LazyDialog;
}
