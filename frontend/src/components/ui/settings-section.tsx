import type { ComponentProps, ReactNode } from 'react';
import { cn } from './cn';

/** A settings block: optional icon and title, optional description under it, then its content. */
export function SettingsSection({
  icon,
  title,
  description,
  className,
  children,
  ...props
}: Omit<ComponentProps<'section'>, 'title'> & {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
}) {
  return (
    <section data-slot="settings-section" className={cn('space-y-3', className)} {...props}>
      <div className="space-y-1">
        <h3 className="flex items-center gap-2 text-sm font-semibold text-foreground [&_svg]:size-4 [&_svg]:text-muted-foreground">
          {icon}
          {title}
        </h3>
        {description ? <p className="text-sm text-muted-foreground">{description}</p> : null}
      </div>
      {children}
    </section>
  );
}
