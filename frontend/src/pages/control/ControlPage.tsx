import { useEffect, useState } from 'react';
import { Card } from '@/components/ui/card';
import { cn } from '@/components/ui/cn';
import { useElementSize } from '@/components/stage';
import { ConsoleProvider, useConsoleController } from '@/features/console';
import { ConsoleHeader } from '@/features/console/ConsoleHeader';
import { LeaveGuard } from '@/features/console/LeaveGuard';
import { MonitorsCard } from '@/features/console/MonitorsCard';
import { OnDeckCard } from '@/features/console/OnDeckCard';
import { PanelBoundary } from '@/features/console/PanelBoundary';
import { panel, useReadAloudPanel } from '@/features/console/panelSlots';
import { sermonScriptures } from '@/features/console/autosave';
import { TranscriptCard } from '@/features/console/TranscriptCard';
import { useConsoleCommands } from '@/features/console/useConsoleCommands';
import { useOscRestore } from '@/features/settings/oscRestore';
import { moveStoredDefault } from '@/lib/theme/store';


/** 42rem: below it every grid of the page is a single column and the page scrolls. */
const WIDE_MIN_PX = 42 * 16;

/** The live console: the operator's place during a service. */
export function ControlPage() {
  const OfflineBanner = panel('OfflineBanner');
  const AnnouncementCard = panel('AnnouncementCard');
  const BibleReader = panel('BibleReader');
  const AlertBannerDialog = panel('AlertBannerDialog');
  const SaveSermonDialog = panel('SaveSermonDialog');
  const AsrInstallDialog = panel('AsrInstallDialog');
  const DiagnosticsOverlay = panel('DiagnosticsOverlay');
  const c = useConsoleController();
  useReadAloudPanel(c);
  const [bannerOpen, setBannerOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  useConsoleCommands(c, { openAlert: () => setBannerOpen(true) });
  useOscRestore(c.state.sessionId);

  const { ref: pageRef, width } = useElementSize();
  const wide = width === 0 || width >= WIDE_MIN_PX;
  const { state } = c;

  useEffect(() => {
    document.title = 'Veltrane - Real-Time Scripture Display';
  }, []);
  // A stored edit of the default theme moves to an id of its own here, and only here.
  useEffect(() => {
    void moveStoredDefault();
  }, []);

  const form = state.bannerForm;
  const engineInfo = state.engines.find((e) => e.id === state.engine);
  const device = c.capture.devices.find((d) => d.deviceId === c.capture.selectedDeviceId);

  return (
    <ConsoleProvider controller={c}>
      <div ref={pageRef} data-page="control" data-layout={wide ? 'wide' : 'narrow'} className={cn('flex flex-col bg-background', wide ? 'h-screen overflow-hidden' : 'min-h-screen')}>
        <PanelBoundary name="The header" resetKey={state}>
<ConsoleHeader onOpenSave={() => setSaveOpen(true)} onOpenBanner={() => setBannerOpen(true)} />
</PanelBoundary>
        <main className={cn('flex flex-1 flex-col gap-3 px-3 pb-3 pt-[calc(3.5rem+0.75rem)]', wide && 'min-h-0')}>
          <PanelBoundary name="The connection notice" resetKey={state}>
{OfflineBanner && <OfflineBanner />}
</PanelBoundary>
          <PanelBoundary name="The announcement" resetKey={state}>
{AnnouncementCard && <AnnouncementCard />}
</PanelBoundary>
          <div className={cn('grid gap-3', wide ? 'min-h-0 flex-[3] grid-cols-12' : 'grid-cols-1')}>
            <Card className={cn('min-h-0 gap-0 p-3', wide ? 'col-span-8' : '')}>
              <PanelBoundary name="Program and Preview" resetKey={state}>
<MonitorsCard />
</PanelBoundary>
            </Card>
            <Card className={cn('min-h-0 gap-0 py-2', wide ? 'col-span-4' : 'h-80')}>
              <PanelBoundary name="The transcript" resetKey={state}>
<TranscriptCard />
</PanelBoundary>
            </Card>
          </div>
          <div className={cn('grid gap-3', wide ? 'min-h-0 flex-[4] grid-cols-12' : 'grid-cols-1')}>
            <Card className={cn('min-h-0 gap-0 py-2', wide ? 'order-1 col-span-4' : 'order-2 h-[28rem]')}>
              <PanelBoundary name="On Deck" resetKey={state}>
<OnDeckCard />
</PanelBoundary>
            </Card>
            <Card id="override-input" className={cn('min-h-0 gap-0 overflow-hidden p-0', wide ? 'order-2 col-span-8' : 'order-1 h-[32rem]')}>
              {BibleReader && (
                <PanelBoundary name="The Bible reader" resetKey={state}>
                <BibleReader
                  sessionId={state.sessionId}
                  translation={state.translation}
                  setTranslation={c.setTranslation}
                  programVerse={state.programVerse}
                  presentVerse={c.presentVerse}
                  queueVerse={c.queueVerse}
                  stageVerse={c.stageVerse}
                  metadataReady={state.metadataReady}
                  disabled={!state.sessionId}
                />
                </PanelBoundary>
              )}
            </Card>
          </div>
        </main>
      </div>

      <LeaveGuard />
      {AlertBannerDialog && (
        <AlertBannerDialog
          open={bannerOpen}
          onOpenChange={setBannerOpen}
          sessionId={state.sessionId}
          text={form.text}
          setText={(text: string) => c.setBannerForm({ text })}
          color={form.background}
          setColor={(background: string) => c.setBannerForm({ background })}
          scrollSpeed={form.scrollSpeed}
          setScrollSpeed={(scrollSpeed: number) => c.setBannerForm({ scrollSpeed })}
          scrollCount={form.scrollCount}
          setScrollCount={(scrollCount: number) => c.setBannerForm({ scrollCount })}
          isFiring={form.firing}
          onFire={() => void c.fireBanner()}
          onClear={() => void c.clearBanner()}
          isBannerActive={!!state.banner}
        />
      )}
      {SaveSermonDialog && (
        <SaveSermonDialog
          open={saveOpen}
          sessionId={c.snapshot.sermonId}
          transcript={state.transcript}
          scriptures={sermonScriptures(state.history)}
          transcriptSegments={state.savedSegments}
          startedAt={state.sessionStart > 0 ? state.sessionStart : undefined}
          translation={state.translation}
          onSaved={c.onSermonSaved}
          onClose={() => setSaveOpen(false)}
        />
      )}
      {AsrInstallDialog && state.installEngine && (
        <AsrInstallDialog open backendId={state.installEngine} onClose={(proceed: boolean) => void c.onInstallClosed(proceed)} />
      )}
      {DiagnosticsOverlay && (
        <DiagnosticsOverlay
          visible={state.diagnosticsVisible}
          onClose={() => c.setDiagnosticsVisible(false)}
          ws={{ status: c.socket.status, lastError: c.socket.lastError }}
          audio={{
            isCapturing: c.capture.isCapturing,
            isPaused: c.capture.isPaused,
            isSpeaking: c.capture.isSpeaking,
            rmsLevel: c.capture.rmsLevel,
            selectedDeviceLabel: device?.label ?? null,
          }}
          asrBackend={engineInfo?.id ?? state.engine}
          lastTranscript={state.lastSegment || null}
          lastPartial={state.partial || null}
          lastDiag={state.lastDiagnostics}
          ttsSource={state.serviceVoicesAvailable ? 'server' : state.readAloudOn ? 'browser' : 'idle'}
        />
      )}
    </ConsoleProvider>
  );
}
