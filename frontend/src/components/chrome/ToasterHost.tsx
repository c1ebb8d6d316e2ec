import type { CSSProperties } from 'react';
import { Toaster as Sonner } from 'sonner';
export { toast } from 'sonner';
import { TOAST_ICONS } from './toastIcons';

/** The toast host, following the operating system's light or dark look. */
export function ToasterHost() {
  return (
    <Sonner
      theme="system"
      // The pages are left to right; told so, the toaster doesn't read the page's style for it on every toast.
      dir="ltr"
      className="toaster group pointer-events-auto"
      icons={TOAST_ICONS}
      style={
        {
          '--normal-bg': 'var(--popover)',
          '--normal-text': 'var(--popover-foreground)',
          '--normal-border': 'var(--border)',
          '--border-radius': 'var(--radius)',
        } as CSSProperties
      }
    />
  );
}
