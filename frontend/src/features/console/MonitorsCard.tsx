import { ChevronLeftIcon, ChevronRightIcon, ChevronsLeftIcon, ChevronsRightIcon } from 'lucide-react';
import { memo, useCallback, useMemo, type ReactNode } from 'react';
import { DisplayMonitor } from '@/components/stage';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Switch } from '@/components/ui/switch';
import type { HighlightRange } from '@/lib/theme/types';
import { useConsoleActions, useConsoleValue } from './ConsoleContext';
import { navigationAvailability, type NavigationAvailability } from './rules/program';
import type { RoomLag } from './room/sender';
import { Tip } from './Tip';
import { OutputsMultiview } from './panels/OutputsMultiview';
import { PassageIndicator } from './panels/PassageIndicator';
import { ReadAloudControls } from './panels/useReadAloud';

function Column({ title, controls, children }: { title: string; controls: ReactNode; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex min-w-0 flex-1 flex-col gap-2">
      <div className="flex h-8 shrink-0 items-center justify-between gap-2">
        <h2 className="min-w-0 truncate whitespace-nowrap text-sm font-semibold tracking-tight">{title}</h2>
        {controls}
      </div>
      {children}
    </section>
  );
}

function Kbd({ children }: { children: ReactNode }) {
  return <kbd className="rounded border border-white/20 bg-black/30 px-1 font-mono text-[10px] text-white/80">{children}</kbd>;
}

function ModeButtons() {
  const c = useConsoleActions();
  const broadcastMode = useConsoleValue((s) => s.broadcastMode);
  const modeButton = (mode: 'auto' | 'manual', label: string) => {
    const on = broadcastMode === mode;
    return (
      <button
        type="button"
        aria-pressed={on}
        onClick={() => c.current.setBroadcastMode(mode)}
        className={cn(
          'flex items-center gap-1.5 px-2 py-1 text-xs font-medium transition-colors xl:px-2.5',
          on ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-accent hover:text-foreground',
        )}
      >
        <span className={cn('inline-block size-1.5 rounded-full', on ? 'bg-current' : 'border border-current')} />
        {label}
      </button>
    );
  };
  return (
    <div role="group" aria-label="Broadcast mode" className="flex shrink-0 overflow-hidden rounded-md border border-border">
      {modeButton('auto', 'Auto')}
      {modeButton('manual', 'Manual')}
    </div>
  );
}

/** What both monitors draw with: the Program theme, the translation and the banner on air. */
function useMonitorLook() {
  const translationCode = useConsoleValue((s) => s.translation).toUpperCase();
  const preset = useConsoleValue((s) => s.programTheme);
  const banner = useConsoleValue((s) => s.banner);
  return { translationCode, preset, banner };
}

const PreviewColumn = memo(function PreviewColumn() {
  const c = useConsoleActions();
  const previewVerse = useConsoleValue((s) => s.previewVerse);
  const staged = useConsoleValue((s) => s.staged) && !!previewVerse;
  const highlight = useConsoleValue((s) => s.highlight);
  const look = useMonitorLook();
  const overlay = useMemo(
    () =>
      staged ? (
        <div className="absolute inset-x-0 bottom-2 flex justify-center">
          <div className="flex items-center gap-2 rounded-full bg-black/70 px-2 py-1 text-xs text-white shadow-lg backdrop-blur">
            <span className="px-1 font-semibold uppercase tracking-wide text-warning">Staged</span>
            <Button size="sm" className="h-6 rounded-full px-2.5 text-xs" onClick={() => void c.current.takePreview()}>
              Take <Kbd>Space</Kbd>
            </Button>
            <Button size="sm" variant="ghost" className="h-6 rounded-full px-2.5 text-xs text-white hover:bg-white/10" onClick={() => c.current.discardPreview()}>
              Discard <Kbd>X</Kbd>
            </Button>
          </div>
        </div>
      ) : undefined,
    [staged, c],
  );
  return (
    <Column title="Program Preview" controls={<ModeButtons />}>
      <div data-monitor="preview" className={cn('rounded-[14px]', staged && 'ring-2 ring-warning ring-offset-2 ring-offset-card')}>
        <DisplayMonitor verse={previewVerse} {...look} highlight={staged ? null : highlight} overlay={overlay} />
      </div>
    </Column>
  );
});

/** What the marker on the Live monitor says of a room that differs from the console. */
const ROOM_LAG_TITLES: Record<RoomLag, string> = {
  retrying: 'The service has not confirmed this change yet; it is being sent again.',
  stopped: 'The service did not take this change after several tries; it is no longer sent until the next press.',
  correcting: 'The displays were told something else; the console is sending its own again.',
};

const LiveColumn = memo(function LiveColumn() {
  const c = useConsoleActions();
  const programVerse = useConsoleValue((s) => s.programVerse);
  const displayLive = useConsoleValue((s) => s.displayLive);
  const highlight = useConsoleValue((s) => s.highlight);
  const roomLag = useConsoleValue((s) => s.roomLag);
  const look = useMonitorLook();
  const overlay = useMemo(
    () =>
      roomLag ? (
        <div className="absolute right-2 top-2">
          <span
            role="status"
            title={ROOM_LAG_TITLES[roomLag]}
            className="flex items-center gap-1 rounded-full bg-black/70 px-2 py-0.5 text-[11px] font-medium text-warning shadow backdrop-blur"
          >
            <span className="inline-block size-1.5 rounded-full bg-current" />
            Room not updated
          </span>
        </div>
      ) : undefined,
    [roomLag],
  );
  const setEmphasis = useCallback((ranges: HighlightRange[]) => void c.current.setEmphasis(ranges), [c]);
  const emphasisCount = highlight?.length ?? 0;
  return (
    <Column
      title="Live Display"
      controls={
        <label className="flex shrink-0 items-center gap-2 whitespace-nowrap text-xs text-muted-foreground">
          <span className={displayLive ? 'text-live' : ''}>{displayLive ? 'Output live' : 'Display blanked'}</span>
          <Switch aria-label="Audience display output (live or blanked)" checked={displayLive} onCheckedChange={(on) => void c.current.setDisplayLive(on)} />
        </label>
      }
    >
      <div data-monitor="live">
        <DisplayMonitor verse={programVerse} {...look} dimmed={!displayLive} highlight={highlight} onHighlightChange={setEmphasis} overlay={overlay} />
        {/* Under the frame, not on it: a long verse fills the monitor to its bottom edge. */}
        {programVerse && (
          <div className="mt-1.5 flex h-5 items-center justify-end">
            {emphasisCount > 0 ? (
              <button
                type="button"
                title="Clear emphasis"
                onClick={() => void c.current.clearEmphasis()}
                className="rounded-full bg-primary px-2.5 py-0.5 text-xs font-medium text-primary-foreground shadow"
              >
                {emphasisCount > 1 ? `Emphasis ×${emphasisCount}` : 'Emphasis'}
              </button>
            ) : (
              <span className="text-[11px] text-muted-foreground">Drag · Shift-click to add</span>
            )}
          </div>
        )}
      </div>
    </Column>
  );
});

/** The step buttons: drawn again only when what is available changes, not for every Program verse. */
const NavigationButtons = memo(function NavigationButtons({ prevChapter, prevVerse, nextVerse, nextChapter }: NavigationAvailability) {
  const c = useConsoleActions();
  return (
    <div className="flex items-center gap-1">
      <Tip label="Previous chapter" keys={['⇧', '←']}>
        <Button variant="ghost" size="icon-sm" aria-label="Previous chapter" disabled={!prevChapter} onClick={() => void c.current.navigateChapter(-1)}>
          <ChevronsLeftIcon />
        </Button>
      </Tip>
      <Tip label="Previous verse" keys={['←']}>
        <Button variant="ghost" size="icon-sm" aria-label="Previous verse" disabled={!prevVerse} onClick={() => void c.current.navigateVerse(-1)}>
          <ChevronLeftIcon />
        </Button>
      </Tip>
      <ReadAloudControls />
      <Tip label="Next verse" keys={['→']}>
        <Button variant="ghost" size="icon-sm" aria-label="Next verse" disabled={!nextVerse} onClick={() => void c.current.navigateVerse(1)}>
          <ChevronRightIcon />
        </Button>
      </Tip>
      <Tip label="Next chapter" keys={['⇧', '→']}>
        <Button variant="ghost" size="icon-sm" aria-label="Next chapter" disabled={!nextChapter} onClick={() => void c.current.navigateChapter(1)}>
          <ChevronsRightIcon />
        </Button>
      </Tip>
    </div>
  );
});

const NavigationBar = memo(function NavigationBar() {
  const c = useConsoleActions();
  const programVerse = useConsoleValue((s) => s.programVerse);
  const metadataReady = useConsoleValue((s) => s.metadataReady);
  const passage = useConsoleValue((s) => s.passage);
  const nav = useMemo(() => navigationAvailability(c.current.metadata, programVerse, metadataReady), [c, programVerse, metadataReady]);
  return (
    <nav aria-label="Verse navigation" className="relative flex h-9 shrink-0 items-center justify-center">
      {passage && (
        <div className="absolute left-0">
          <PassageIndicator passage={passage} verse={programVerse?.verse ?? null} onDismiss={() => c.current.dismissPassage()} />
        </div>
      )}
      <NavigationButtons {...nav} />
    </nav>
  );
});

/** The Program Preview and Live Display monitors with their controls; each part follows only what it shows. */
export const MonitorsCard = memo(function MonitorsCard() {
  return (
    <div className="flex h-full min-h-0 gap-3">
      <OutputsMultiview className="shrink-0" />
      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <div className="flex min-h-0 flex-1 gap-4">
          <PreviewColumn />
          <LiveColumn />
        </div>
        <NavigationBar />
      </div>
    </div>
  );
});
