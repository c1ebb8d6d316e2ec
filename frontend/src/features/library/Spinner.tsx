import { Loader2Icon } from 'lucide-react';

/** The spinner and " Loading…" shown while the service answers. */
export function LoadingLine() {
  return (
    <div role="status" className="flex items-center justify-center py-16 text-sm text-muted-foreground">
      <Loader2Icon className="mr-1 size-4 animate-spin" aria-hidden="true" /> Loading…
    </div>
  );
}
