import { useEffect, useState } from 'react';
import { Card } from '@/components/ui/card';
import { cn } from '@/components/ui/cn';
import {
  AlertBannerDialog,
  AnnouncementCard,
  AsrInstallDialog,
  BibleReader,
  ConsoleHeader,
  ConsoleProvider,
  DiagnosticsOverlay,
  LeaveGuard,
  MonitorsCard,
  OfflineBanner,
  OnDeckCard,
  PanelBoundary,
  SaveSermonDialog,
  TranscriptCard,
  sermonScriptures,
  useConsoleCommands,
  useConsoleController,
  useReadAloud,
  useResetNotice,
} from '@/features/console';
import { useOscRestore } from '@/features/settings/oscRestore';
import { moveStoredDefault } from '@/lib/theme/store';
import { useWideLayout } from './useWideLayout';


/** The live console: the operator's place during a service. */
export function ControlPage() {
  const c = useConsoleController();
  useReadAloud(c);
  const [bannerOpen, setBannerOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  useConsoleCommands(c, { openAlert: () => setBannerOpen(true) });
  useOscRestore(c.state.sessionId);
  useResetNotice();

  // Below 42rem every grid of the page is a single column and the page scrolls.
  const { pageRef, probeRef, wide } = useWideLayout();
  const { state, snapshot } = c;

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
        <div aria-hidden className="pointer-events-none absolute left-0 top-0 h-0 w-0 overflow-hidden">
          <div ref={probeRef} className="h-px w-[42rem]" />
        </div>
        <PanelBoundary name="The header" resetKeys={[state.listening, state.banner, state.engines, snapshot.hasContent, snapshot.dirty]}>
          <ConsoleHeader onOpenSave={() => setSaveOpen(true)} onOpenBanner={() => setBannerOpen(true)} />
        </PanelBoundary>
        <main className={cn('flex flex-1 flex-col gap-3 px-3 pb-3 pt-[calc(3.5rem+0.75rem)]', wide && 'min-h-0')}>
          <PanelBoundary name="The connection notice" resetKeys={[]}>
            <OfflineBanner />
          </PanelBoundary>
          <PanelBoundary name="The announcement" resetKeys={[]}>
            <AnnouncementCard />
          </PanelBoundary>
          <div className={cn('grid gap-3', wide ? 'min-h-0 flex-[3] grid-cols-12' : 'grid-cols-1')}>
            <Card className={cn('min-h-0 gap-0 p-3', wide ? 'col-span-8' : '')}>
              <PanelBoundary name="Program and Preview" resetKeys={[state.programVerse, state.previewVerse, state.staged, state.displayLive, state.highlight, state.banner, state.passage, state.translation, state.programTheme, state.broadcastMode, state.metadataReady]}>
                <MonitorsCard />
              </PanelBoundary>
            </Card>
            <Card className={cn('min-h-0 gap-0 py-2', wide ? 'col-span-4' : 'h-80')}>
              <PanelBoundary name="The transcript" resetKeys={[state.transcript, state.lastSegment, state.partial, state.listening, state.engine, state.engines]}>
                <TranscriptCard />
              </PanelBoundary>
            </Card>
          </div>
          <div className={cn('grid gap-3', wide ? 'min-h-0 flex-[4] grid-cols-12' : 'grid-cols-1')}>
            <Card className={cn('min-h-0 gap-0 py-2', wide ? 'order-1 col-span-4' : 'order-2 h-[28rem]')}>
              <PanelBoundary name="On Deck" resetKeys={[state.deck, state.history, state.programVerse, state.previewVerse, state.staged, state.broadcastMode]}>
                <OnDeckCard />
              </PanelBoundary>
            </Card>
            <Card id="override-input" className={cn('min-h-0 gap-0 overflow-hidden p-0', wide ? 'order-2 col-span-8' : 'order-1 h-[32rem]')}>
              <PanelBoundary name="The Bible reader" resetKeys={[state.sessionId, state.translation, state.programVerse?.canonical, state.metadataReady]}>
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
            </Card>
          </div>
        </main>
      </div>

      <PanelBoundary name="The leave prompt" resetKeys={[state.listening]} floating>
        <LeaveGuard />
      </PanelBoundary>
      <PanelBoundary name="The alert banner dialog" resetKeys={[bannerOpen, state.banner]} floating onClose={() => setBannerOpen(false)}>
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
      </PanelBoundary>
      <PanelBoundary name="The save dialog" resetKeys={[saveOpen]} floating onClose={() => setSaveOpen(false)}>
        <SaveSermonDialog
          open={saveOpen}
          sessionId={snapshot.sermonId}
          transcript={state.transcript}
          scriptures={sermonScriptures(state.history)}
          transcriptSegments={state.savedSegments}
          startedAt={state.sessionStart > 0 ? state.sessionStart : undefined}
          translation={state.translation}
          onSaved={c.onSermonSaved}
          onClose={() => setSaveOpen(false)}
          onOpenChange={(open) => !open && setSaveOpen(false)}
          sendSave={c.sendSaveByHand}
        />
      </PanelBoundary>
      <PanelBoundary name="The voice engine dialog" resetKeys={[state.installEngine]} floating onClose={() => void c.onInstallClosed(false)}>
        {state.installEngine && <AsrInstallDialog open backendId={state.installEngine} onClose={(proceed: boolean) => void c.onInstallClosed(proceed)} onOpenChange={(open) => !open && void c.onInstallClosed(false)} />}
      </PanelBoundary>
      <PanelBoundary name="The diagnostics overlay" resetKeys={[state.diagnosticsVisible]} floating onClose={() => c.setDiagnosticsVisible(false)}>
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
      </PanelBoundary>
    </ConsoleProvider>
  );
}
