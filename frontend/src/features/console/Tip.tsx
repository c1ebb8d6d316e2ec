import type { ReactElement, ReactNode } from 'react';
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/late/late-popups';

/** A tooltip with optional key caps. */
export function Tip({ label, keys, children }: { label: ReactNode; keys?: string[]; children: ReactElement }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>{children}</TooltipTrigger>
      <TooltipContent className="flex items-center gap-2">
        <span>{label}</span>
        {keys?.map((k) => (
          <kbd key={k} className="rounded border border-border bg-raised px-1.5 font-mono text-[10px] text-muted-foreground">
            {k}
          </kbd>
        ))}
      </TooltipContent>
    </Tooltip>
  );
}
