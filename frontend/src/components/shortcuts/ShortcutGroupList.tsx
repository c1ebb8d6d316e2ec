import { SHORTCUT_GROUPS } from '../../lib/shortcuts';
import type { ShortcutGroup } from '../../lib/shortcuts';
import { cn } from '../ui/cn';

export function KeyCap({ children, className }: { children: string; className?: string }) {
  return (
    <kbd
      className={cn(
        'inline-flex h-6 min-w-6 items-center justify-center rounded border border-border-strong bg-raised px-1.5 font-sans text-xs font-medium text-foreground shadow-[inset_0_-1px_0_rgb(var(--border-strong-rgb))]',
        className,
      )}
    >
      {children}
    </kbd>
  );
}

/** Every shortcut group: its name, then one row per shortcut with its label and key caps. */
export function ShortcutGroupList({
  groups = SHORTCUT_GROUPS,
  className,
}: {
  groups?: ShortcutGroup[];
  className?: string;
}) {
  return (
    <div className={cn('space-y-5', className)}>
      {groups.map((group) => (
        <section key={group.group} aria-label={group.group}>
          <h4 className="mb-2 text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">
            {group.group}
          </h4>
          <ul className="divide-y divide-border rounded-md border border-border">
            {group.items.map((item) => (
              <li
                key={item.id}
                className="flex items-center justify-between gap-4 px-3 py-1.5 text-sm"
              >
                <span className="text-foreground">{item.label}</span>
                <span className="flex shrink-0 items-center gap-1">
                  {item.keys.map((cap, i) => (
                    <KeyCap key={i}>{cap}</KeyCap>
                  ))}
                </span>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
