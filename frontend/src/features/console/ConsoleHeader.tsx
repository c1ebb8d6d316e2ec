import { memo, useState } from 'react';
import { CheckIcon, HelpCircleIcon, LibraryIcon, MegaphoneIcon, MicIcon, PaletteIcon, SaveIcon, SettingsIcon, SquareIcon } from 'lucide-react';
import { Brand } from '@/components/chrome/Brand';
import { useTrafficLightInset } from '@/components/chrome/useTrafficLightInset';
import { WindowControlsSlot } from '@/components/chrome/WindowControlsSlot';
import { handleWindowDragMouseDown } from '@/components/chrome/windowDrag';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { useConsoleActions, useConsoleValue, useConsoleView } from './ConsoleContext';
import { Tip } from './Tip';
import './console.css';
import { MicQuickSwitch } from './panels/MicQuickSwitch';
import { formatElapsed } from './panels/indicators';
import { GLOW, GLOW_TIMING, Pulse } from './Pulse';
import { useSecondClock } from './useSecondClock';

/**
 * The session's time while listening: the one part of the header drawn every second, on the tick
 * the deck's countdown rings share.
 */
function ElapsedClock() {
  const sessionStart = useConsoleValue((s) => s.sessionStart);
  const elapsedMs = Math.floor((useSecondClock() - sessionStart) / 1000) * 1000;
  if (elapsedMs <= 0) return null;
  return (
    <span className="px-1 font-mono text-sm tabular-nums text-muted-foreground" aria-label="Session time">
      {formatElapsed(elapsedMs)}
    </span>
  );
}

export const ConsoleHeader = memo(function ConsoleHeader({ onOpenSave, onOpenBanner }: { onOpenSave: () => void; onOpenBanner: () => void }) {
  const c = useConsoleActions();
  const listening = useConsoleValue((s) => s.listening);
  const banner = useConsoleValue((s) => s.banner);
  const hasContent = useConsoleView((v) => v.snapshot.hasContent);
  const dirty = useConsoleView((v) => v.snapshot.dirty);
  const dialogs = useAppDialogs();
  const inset = useTrafficLightInset();
  const [onLibrary] = useState(() => window.location.pathname.startsWith('/library'));
  const liveColours = listening ? 'bg-destructive text-destructive-foreground hover:bg-destructive/90' : 'bg-primary text-primary-foreground hover:bg-primary/90';

  return (
    <header
      onMouseDown={handleWindowDragMouseDown}
      className="fixed inset-x-0 top-0 z-40 grid h-14 grid-cols-[1fr_auto_1fr] items-center gap-3 border-b border-border bg-background/95 px-3"
    >
      <a href="/control" aria-label="Veltrane — Live console" data-no-drag="" className={cn('justify-self-start', inset ? 'ml-20' : 'ml-1')}>
        <Brand />
      </a>

      {/* Centred while both sides have room; a crowded right side pushes it left instead of under. */}
      <div className="flex justify-center">
        <div data-no-drag="" className="flex items-stretch">
          <Button
            id="go-live-button"
            onClick={() => (listening ? c.current.stopListening() : c.current.requestStart())}
            className={cn('relative w-[156px] rounded-r-none', liveColours)}
          >
            {listening && <Pulse aria-hidden className="console-live-glow" keyframes={GLOW} timing={GLOW_TIMING} />}
            {listening ? <SquareIcon className="fill-current" /> : <MicIcon />}
            {listening ? 'Stop Listening' : 'Start Listening'}
          </Button>
          <MicQuickSwitch className={cn('rounded-l-none border-l border-black/20', liveColours)} />
        </div>
      </div>

      <div data-no-drag="" className="flex items-center gap-1.5 justify-self-end">
        {hasContent && (
          <Button
            variant="outline"
            size="sm"
            disabled={listening}
            onClick={onOpenSave}
            title={
              listening
                ? 'Stop the session to save your sermon'
                : dirty
                  ? 'Save this sermon to your Library'
                  : 'Saved — re-save to capture new content'
            }
          >
            {dirty ? <SaveIcon /> : <CheckIcon className="text-live" />}
            {dirty ? 'Save sermon' : 'Saved'}
          </Button>
        )}
        {listening && <ElapsedClock />}
        {!onLibrary && (
          <Tip label="Library">
            {/* A link, so leaving through it passes the leave guard (prompt while live, last save first). */}
            <Button asChild variant="ghost" size="sm">
              <a href="/library/" aria-label="Library">
                <LibraryIcon />
                <span className="hidden xl:inline">Library</span>
              </a>
            </Button>
          </Tip>
        )}
        {banner && (
          <Tip label="Clear the active banner" keys={['⇧', 'C']}>
            <Button variant="outline" size="sm" aria-label="Clear alert banner" onClick={() => void c.current.clearBanner()} className="rounded-full">
              <Pulse className="size-2 rounded-full bg-destructive" />
              Clear banner
            </Button>
          </Tip>
        )}
        <div className="flex items-center">
          <Tip label="Alert banner" keys={['A']}>
            <Button variant="ghost" size="icon-sm" aria-label="Alert banner" onClick={onOpenBanner} className="relative">
              <MegaphoneIcon />
              {banner && <span className="absolute right-1 top-1 size-2 rounded-full bg-destructive" />}
            </Button>
          </Tip>
          <Tip label="Display design" keys={['D']}>
            <Button variant="ghost" size="icon-sm" aria-label="Display design" onClick={() => dialogs.openDesign()}>
              <PaletteIcon />
            </Button>
          </Tip>
          <Tip label="Help & setup">
            <Button variant="ghost" size="icon-sm" aria-label="Help & setup" onClick={() => dialogs.openHelp('ndi-obs')}>
              <HelpCircleIcon />
            </Button>
          </Tip>
          <Tip label="Settings" keys={[',']}>
            <Button id="control-settings" variant="ghost" size="icon-sm" aria-label="Settings" onClick={() => dialogs.openSettings()}>
              <SettingsIcon />
            </Button>
          </Tip>
        </div>
        <WindowControlsSlot withDivider />
      </div>
    </header>
  );
});
