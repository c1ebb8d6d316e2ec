import type { ReactNode } from 'react';
import { AppDialogsProvider } from '../providers/AppDialogsProvider';
import { ThemeProvider } from '../providers/ThemeProvider';
import { TransportProvider } from '../providers/TransportProvider';
import { ZoomProvider } from '../providers/ZoomProvider';
import { OutputsProvider } from '../lib/outputs';
import { isDisplayPath } from '../providers/zoom';
import { BackendUrlInitializer } from '../components/chrome/BackendUrlInitializer';
import { PlatformClassInitializer } from '../components/chrome/PlatformClassInitializer';
import { ShortcutsOverlay } from '../components/shortcuts/ShortcutsOverlay';
import { Toaster } from '../components/chrome/Toaster';
import { TransportBar } from '../components/chrome/TransportBar';
import { APP_DIALOGS } from './appDialogs';

/**
 * The frame every route shares: look, zoom, live session, outputs and dialogs around the page.
 * Display pages are the audience's output: they get no operator dialogs, shortcuts overlay or toasts.
 */
export function RootLayout({ children }: { children?: ReactNode }) {
  const audience = isDisplayPath(window.location.pathname);
  return (
    <ThemeProvider defaultTheme="dark" storageKey="veltrane-theme">
      <BackendUrlInitializer />
      <PlatformClassInitializer />
      <ZoomProvider>
        <TransportProvider>
          <OutputsProvider>
            <AppDialogsProvider dialogs={audience ? undefined : APP_DIALOGS} audience={audience}>
              <div className="min-h-screen">
                {children}
                <TransportBar />
              </div>
              {!audience && <ShortcutsOverlay />}
            </AppDialogsProvider>
          </OutputsProvider>
        </TransportProvider>
      </ZoomProvider>
      {!audience && <Toaster />}
    </ThemeProvider>
  );
}
