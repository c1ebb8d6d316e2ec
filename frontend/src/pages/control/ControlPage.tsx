import { memo, useCallback, useEffect, useMemo, useState } from 'react';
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
  useConsoleActions,
  useConsoleController,
  useConsoleValue,
  useConsoleView,
  useReadAloud,
  useResetNotice,
} from '@/features/console';
import { useOscRestore } from '@/features/settings/oscRestore';
import { useInputLevel } from '@/lib/audio';
import { useStoreValue } from '@/lib/valueStore';
import type { ScriptureVerse } from '@/lib/scripture';
import { moveStoredDefault } from '@/lib/theme/store';
import { useWideLayout } from './useWideLayout';


/** The Bible Reader with the console's Program verse and operations. */
const ConsoleBibleReader = memo(function ConsoleBibleReader() {
  const c = useConsoleActions();
  const sessionId = useConsoleValue((s) => s.sessionId);
  const translation = useConsoleValue((s) => s.translation);
  const programVerse = useConsoleValue((s) => s.programVerse);
  const metadataReady = useConsoleValue((s) => s.metadataReady);
  const ops = useMemo(
    () => ({
      setTranslation: (code: string) => c.current.setTranslation(code),
      presentVerse: (v: ScriptureVerse) => c.current.presentVerse(v),
      queueVerse: (v: ScriptureVerse) => c.current.queueVerse(v),
      stageVerse: (v: ScriptureVerse) => c.current.stageVerse(v),
    }),
    [c],
  );
  return <BibleReader sessionId={sessionId} translation={translation} programVerse={programVerse} metadataReady={metadataReady} disabled={!sessionId} {...ops} />;
});

const ConsoleBannerDialog = memo(function ConsoleBannerDialog({ open, setOpen }: { open: boolean; setOpen: (open: boolean) => void }) {
  const c = useConsoleActions();
  const sessionId = useConsoleValue((s) => s.sessionId);
  const form = useConsoleValue((s) => s.bannerForm);
  const banner = useConsoleValue((s) => s.banner);
  return (
    <PanelBoundary name="The alert banner dialog" resetKeys={[open, banner]} floating onClose={() => setOpen(false)}>
      <AlertBannerDialog
        open={open}
        onOpenChange={setOpen}
        sessionId={sessionId}
        text={form.text}
        setText={(text: string) => c.current.setBannerForm({ text })}
        color={form.background}
        setColor={(background: string) => c.current.setBannerForm({ background })}
        scrollSpeed={form.scrollSpeed}
        setScrollSpeed={(scrollSpeed: number) => c.current.setBannerForm({ scrollSpeed })}
        scrollCount={form.scrollCount}
        setScrollCount={(scrollCount: number) => c.current.setBannerForm({ scrollCount })}
        isFiring={form.firing}
        onFire={() => void c.current.fireBanner()}
        onClear={() => void c.current.clearBanner()}
        isBannerActive={!!banner}
      />
    </PanelBoundary>
  );
});

/** The save dialog; what it saves is gathered only while it is open. */
const ConsoleSaveDialog = memo(function ConsoleSaveDialog({ open, setOpen }: { open: boolean; setOpen: (open: boolean) => void }) {
  const c = useConsoleActions();
  const sermonId = useConsoleView((v) => v.snapshot.sermonId);
  const transcript = useConsoleValue((s) => (open ? s.transcript : ''));
  const history = useConsoleValue((s) => (open ? s.history : null));
  const savedSegments = useConsoleValue((s) => s.savedSegments);
  const sessionStart = useConsoleValue((s) => s.sessionStart);
  const translation = useConsoleValue((s) => s.translation);
  const scriptures = useMemo(() => (history ? sermonScriptures(history) : []), [history]);
  return (
    <PanelBoundary name="The save dialog" resetKeys={[open]} floating onClose={() => setOpen(false)}>
      <SaveSermonDialog
        open={open}
        sessionId={sermonId}
        transcript={transcript}
        scriptures={scriptures}
        transcriptSegments={savedSegments}
        startedAt={sessionStart > 0 ? sessionStart : undefined}
        translation={translation}
        onSaved={() => c.current.onSermonSaved()}
        onClose={() => setOpen(false)}
        onOpenChange={(next) => !next && setOpen(false)}
        sendSave={(send) => c.current.sendSaveByHand(send)}
      />
    </PanelBoundary>
  );
});

const ConsoleInstallDialog = memo(function ConsoleInstallDialog() {
  const c = useConsoleActions();
  const installEngine = useConsoleValue((s) => s.installEngine);
  return (
    <PanelBoundary name="The voice engine dialog" resetKeys={[installEngine]} floating onClose={() => void c.current.onInstallClosed(false)}>
      {installEngine && (
        <AsrInstallDialog open backendId={installEngine} onClose={(proceed: boolean) => void c.current.onInstallClosed(proceed)} onOpenChange={(open) => !open && void c.current.onInstallClosed(false)} />
      )}
    </PanelBoundary>
  );
});

const notSpeaking = { get: () => false, subscribe: () => () => undefined };

/** Whether the capture hears voice, following it while a source is given. */
function useSpeaking(source: { get: () => boolean; subscribe: (listener: () => void) => () => void } | null): boolean {
  return useStoreValue(source ?? notSpeaking);
}

/** The diagnostics overlay; while shown it follows the input level and the voice detection too. */
const ConsoleDiagnostics = memo(function ConsoleDiagnostics() {
  const c = useConsoleActions();
  const visible = useConsoleValue((s) => s.diagnosticsVisible);
  const engine = useConsoleValue((s) => s.engine);
  const engines = useConsoleValue((s) => s.engines);
  const lastSegment = useConsoleValue((s) => s.lastSegment);
  const partial = useConsoleValue((s) => s.partial);
  const lastDiag = useConsoleValue((s) => s.lastDiagnostics);
  const ttsSource = useConsoleValue((s) => (s.serviceVoicesAvailable ? 'server' : s.readAloudOn ? 'browser' : 'idle'));
  const wsStatus = useConsoleView((v) => v.socket.status);
  const wsError = useConsoleView((v) => v.socket.lastError);
  const isCapturing = useConsoleView((v) => v.capture.isCapturing);
  const isPaused = useConsoleView((v) => v.capture.isPaused);
  const isSpeaking = useSpeaking(useConsoleView((v) => (visible ? v.capture.speaking : null)));
  const level = useConsoleView((v) => v.capture.level);
  const rmsLevel = useInputLevel(visible ? level : null);
  const deviceLabel = useConsoleView((v) => v.capture.devices.find((d) => d.deviceId === v.capture.selectedDeviceId)?.label ?? null);
  const engineInfo = engines.find((e) => e.id === engine);
  const close = () => c.current.setDiagnosticsVisible(false);
  return (
    <PanelBoundary name="The diagnostics overlay" resetKeys={[visible]} floating onClose={close}>
      <DiagnosticsOverlay
        visible={visible}
        onClose={close}
        ws={{ status: wsStatus, lastError: wsError }}
        audio={{ isCapturing, isPaused, isSpeaking, rmsLevel, selectedDeviceLabel: deviceLabel }}
        asrBackend={engineInfo?.id ?? engine}
        lastTranscript={lastSegment || null}
        lastPartial={partial || null}
        lastDiag={lastDiag}
        ttsSource={ttsSource}
      />
    </PanelBoundary>
  );
});

/**
 * The live console: the operator's place during a service. The page itself draws only the frame;
 * each panel follows the part of the console it shows.
 */
export function ControlPage() {
  const c = useConsoleController();
  useReadAloud(c);
  const [bannerOpen, setBannerOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const openBanner = useCallback(() => setBannerOpen(true), []);
  const openSave = useCallback(() => setSaveOpen(true), []);
  useConsoleCommands(c, { openAlert: openBanner });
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

  return (
    <ConsoleProvider controller={c}>
      <div ref={pageRef} data-page="control" data-layout={wide ? 'wide' : 'narrow'} className={cn('flex flex-col bg-background', wide ? 'h-screen overflow-hidden' : 'min-h-screen')}>
        <div aria-hidden className="pointer-events-none absolute left-0 top-0 h-0 w-0 overflow-hidden">
          <div ref={probeRef} className="h-px w-[42rem]" />
        </div>
        <PanelBoundary name="The header" resetKeys={[state.listening, state.banner, state.engines, snapshot.hasContent, snapshot.dirty]}>
          <ConsoleHeader onOpenSave={openSave} onOpenBanner={openBanner} />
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
                <ConsoleBibleReader />
              </PanelBoundary>
            </Card>
          </div>
        </main>
      </div>

      <PanelBoundary name="The leave prompt" resetKeys={[state.listening]} floating>
        <LeaveGuard />
      </PanelBoundary>
      <ConsoleBannerDialog open={bannerOpen} setOpen={setBannerOpen} />
      <ConsoleSaveDialog open={saveOpen} setOpen={setSaveOpen} />
      <ConsoleInstallDialog />
      <ConsoleDiagnostics />
    </ConsoleProvider>
  );
}
