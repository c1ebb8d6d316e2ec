import type { ReactNode } from 'react';
import { ChevronRightIcon } from 'lucide-react';
import { cn } from './cn';

/**
 * A panel's small upper-case heading. With `onToggle` it is a button with a chevron that opens
 * and closes the panel (aria-expanded); without, a plain heading.
 */
export function CollapsibleHeader({
  open,
  onToggle,
  className,
  children,
}: {
  open: boolean;
  onToggle?: () => void;
  className?: string;
  children: ReactNode;
}) {
  const look = cn('text-xs font-semibold uppercase tracking-wider text-muted-foreground', className);
  if (!onToggle) return <h3 className={look}>{children}</h3>;
  return (
    <button type="button" aria-expanded={open} onClick={onToggle} data-slot="collapsible-header" className={cn('flex items-center gap-1', look)}>
      <ChevronRightIcon className={cn('size-3.5 transition-transform', open && 'rotate-90')} />
      {children}
    </button>
  );
}
