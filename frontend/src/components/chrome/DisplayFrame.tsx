import type { ReactNode } from 'react';
import { ThemeProvider } from '../../providers/ThemeProvider';
import { PlatformClassInitializer } from './PlatformClassInitializer';

/** The frame of a display window: the look and the platform class, none of the operator's chrome
 *  (transport bar, dialogs, shortcuts, toasts), so the page loads only what the stage draws. */
export function DisplayFrame({ children }: { children?: ReactNode }) {
  return (
    <ThemeProvider defaultTheme="dark" storageKey="veltrane-theme">
      <PlatformClassInitializer />
      {children}
    </ThemeProvider>
  );
}
