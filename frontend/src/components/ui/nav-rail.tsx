import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { cn } from './cn';

export interface NavRailItem {
  id: string;
  label: string;
  icon: LucideIcon;
}

/** A dialog's column of sections: one button per item, the active one highlighted; `children` follow the list. */
export function NavRail({
  label,
  items,
  active,
  onSelect,
  current = 'true',
  className,
  children,
}: {
  /** The navigation's accessible name. */
  label: string;
  items: ReadonlyArray<NavRailItem>;
  active: string;
  onSelect: (id: string) => void;
  /** What the active item's aria-current says: a page of its own, or a place in one long page. */
  current?: 'page' | 'true';
  className?: string;
  children?: ReactNode;
}) {
  return (
    <nav aria-label={label} data-slot="nav-rail" className={cn('flex w-[200px] shrink-0 flex-col gap-0.5', className)}>
      {items.map(({ id, label: text, icon: Icon }) => (
        <button
          key={id}
          type="button"
          aria-current={active === id ? current : undefined}
          onClick={() => onSelect(id)}
          className={cn(
            'flex w-full items-center gap-2 rounded-md px-3 py-2 text-left text-sm transition-colors',
            active === id ? 'bg-accent font-medium text-accent-foreground' : 'text-muted-foreground hover:bg-accent/60 hover:text-foreground',
          )}
        >
          <Icon className="size-4" />
          {text}
        </button>
      ))}
      {children}
    </nav>
  );
}
