import { Component, Suspense, lazy, useCallback, useState } from 'react';
import type { ComponentType, ErrorInfo, ReactNode } from 'react';
import { Button } from '../ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '../ui/dialog';

interface DialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

class LoadBoundary extends Component<
  { fallback: (error: Error) => ReactNode; children: ReactNode },
  { error: Error | null }
> {
  state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error('A dialog could not be loaded', error, info.componentStack);
  }

  render() {
    return this.state.error ? this.props.fallback(this.state.error) : this.props.children;
  }
}

/**
 * A dialog whose code is fetched the first time it opens, so pages that never open it do not
 * pay for it. Until then it renders nothing; when the fetch fails it shows what failed with
 * "Try again" (a fresh fetch) and stays closable.
 */
export function lazyDialog<P extends DialogProps>(
  title: string,
  load: () => Promise<ComponentType<P>>,
): ComponentType<P> {
  const fresh = () => lazy(async () => ({ default: await load() }));
  let shared: ComponentType<P> | null = null;

  function LazyDialog(props: P) {
    const [wanted, setWanted] = useState(props.open);
    const [attempt, setAttempt] = useState<{ n: number; Loaded: ComponentType<P> | null }>({ n: 0, Loaded: null });
    if (props.open && !wanted) setWanted(true);

    const retry = useCallback(() => setAttempt((a) => ({ n: a.n + 1, Loaded: fresh() })), []);
    if (!wanted) return null;
    shared ??= fresh();
    const Loaded = attempt.Loaded ?? shared;

    return (
      <LoadBoundary
        key={attempt.n}
        fallback={(error) => (
          <Dialog open={props.open} onOpenChange={props.onOpenChange}>
            <DialogContent>
              <DialogTitle>{title} could not be loaded</DialogTitle>
              <DialogDescription>{error.message || String(error)}</DialogDescription>
              <DialogFooter>
                <Button variant="outline" onClick={() => props.onOpenChange(false)}>
                  Close
                </Button>
                <Button onClick={retry}>Try again</Button>
              </DialogFooter>
            </DialogContent>
          </Dialog>
        )}
      >
        <Suspense fallback={null}>
          <Loaded {...props} />
        </Suspense>
      </LoadBoundary>
    );
  }
  LazyDialog.displayName = `Lazy(${title})`;
  return LazyDialog;
}
