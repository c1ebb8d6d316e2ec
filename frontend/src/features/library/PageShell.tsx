import type { ReactNode } from 'react';
import { SettingsIcon } from 'lucide-react';
import { Brand } from '../../components/chrome/Brand';
import { DragRegion } from '../../components/chrome/DragRegion';
import { WindowControlsSlot } from '../../components/chrome/WindowControlsSlot';
import { useTrafficLightInset } from '../../components/chrome/useTrafficLightInset';
import { Button } from '../../components/ui/button';
import { cn } from '../../components/ui/cn';
import { useAppDialogs } from '../../providers/AppDialogsProvider';
import { useTransport } from '../../providers/TransportProvider';

/** The library's frame: a draggable header with the brand, the page's own slot, settings and the
 *  window controls, over a scrolling main area. */
export function PageShell({ right, children }: { right?: ReactNode; children?: ReactNode }) {
  const inset = useTrafficLightInset();
  const { openSettings } = useAppDialogs();
  const { live } = useTransport();
  return (
    <div className="flex h-screen flex-col bg-base text-foreground">
      <DragRegion className="fixed inset-x-0 top-0 z-40 flex h-14 items-center gap-3 px-4" data-page-header="">
        <a
          href="/control"
          aria-label="Veltrane — Live console"
          className={cn('rounded-md outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50', inset && 'ml-[72px]')}
        >
          <Brand />
        </a>
        <div className="ml-auto flex items-center gap-2">
          {right}
          <Button
            variant="ghost"
            size="icon-sm"
            aria-label="Open settings"
            title="Settings"
            onClick={() => openSettings()}
          >
            <SettingsIcon />
          </Button>
          <WindowControlsSlot withDivider />
        </div>
      </DragRegion>
      <main
        className={cn(
          'mt-14 min-h-0 flex-1 overflow-y-auto rounded-tl-2xl border-l border-t border-border bg-surface',
          live?.active && 'pb-20',
        )}
      >
        {children}
      </main>
    </div>
  );
}
