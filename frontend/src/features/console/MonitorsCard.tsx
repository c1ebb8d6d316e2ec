import { ChevronLeftIcon, ChevronRightIcon, ChevronsLeftIcon, ChevronsRightIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { DisplayMonitor } from '@/components/stage';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Switch } from '@/components/ui/switch';
import { useConsole } from './ConsoleContext';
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

export function MonitorsCard() {
  const c = useConsole();
  const { state, navigation: nav } = c;
  const translationCode = state.translation.toUpperCase();
  const staged = state.staged && !!state.previewVerse;
  const emphasisCount = state.highlight?.length ?? 0;

  const modeButton = (mode: 'auto' | 'manual', label: string) => {
    const on = state.broadcastMode === mode;
    return (
      <button
        type="button"
        aria-pressed={on}
        onClick={() => c.setBroadcastMode(mode)}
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
    <div className="flex h-full min-h-0 gap-3">
      <OutputsMultiview className="shrink-0" />
      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <div className="flex min-h-0 flex-1 gap-4">
          <Column
            title="Program Preview"
            controls={
              <div role="group" aria-label="Broadcast mode" className="flex shrink-0 overflow-hidden rounded-md border border-border">
                {modeButton('auto', 'Auto')}
                {modeButton('manual', 'Manual')}
              </div>
            }
          >
            <div data-monitor="preview" className={cn('rounded-[14px]', staged && 'ring-2 ring-warning ring-offset-2 ring-offset-card')}>
              <DisplayMonitor
                verse={state.previewVerse}
                translationCode={translationCode}
                preset={state.programTheme}
                banner={state.banner}
                highlight={staged ? null : state.highlight}
                overlay={
                  staged ? (
                    <div className="absolute inset-x-0 bottom-2 flex justify-center">
                      <div className="flex items-center gap-2 rounded-full bg-black/70 px-2 py-1 text-xs text-white shadow-lg backdrop-blur">
                        <span className="px-1 font-semibold uppercase tracking-wide text-warning">Staged</span>
                        <Button size="sm" className="h-6 rounded-full px-2.5 text-xs" onClick={() => void c.takePreview()}>
                          Take <Kbd>Space</Kbd>
                        </Button>
                        <Button size="sm" variant="ghost" className="h-6 rounded-full px-2.5 text-xs text-white hover:bg-white/10" onClick={c.discardPreview}>
                          Discard <Kbd>X</Kbd>
                        </Button>
                      </div>
                    </div>
                  ) : undefined
                }
              />
            </div>
          </Column>
          <Column
            title="Live Display"
            controls={
              <label className="flex shrink-0 items-center gap-2 whitespace-nowrap text-xs text-muted-foreground">
                <span className={state.displayLive ? 'text-live' : ''}>{state.displayLive ? 'Output live' : 'Display blanked'}</span>
                <Switch
                  aria-label="Audience display output (live or blanked)"
                  checked={state.displayLive}
                  onCheckedChange={(on) => void c.setDisplayLive(on)}
                />
              </label>
            }
          >
            <div data-monitor="live">
              <DisplayMonitor
                verse={state.programVerse}
                translationCode={translationCode}
                preset={state.programTheme}
                banner={state.banner}
                dimmed={!state.displayLive}
                highlight={state.highlight}
                onHighlightChange={c.setEmphasis}
                overlay={
                  state.roomLagging ? (
                    <div className="absolute right-2 top-2">
                      <span
                        role="status"
                        title="The service has not confirmed this change yet; it is being sent again."
                        className="flex items-center gap-1 rounded-full bg-black/70 px-2 py-0.5 text-[11px] font-medium text-warning shadow backdrop-blur"
                      >
                        <span className="inline-block size-1.5 rounded-full bg-current" />
                        Room not updated
                      </span>
                    </div>
                  ) : undefined
                }
              />
              {/* Under the frame, not on it: a long verse fills the monitor to its bottom edge. */}
              {state.programVerse && (
                <div className="mt-1.5 flex h-5 items-center justify-end">
                  {emphasisCount > 0 ? (
                    <button
                      type="button"
                      title="Clear emphasis"
                      onClick={c.clearEmphasis}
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
        </div>
        <nav aria-label="Verse navigation" className="relative flex h-9 shrink-0 items-center justify-center">
          {state.passage && (
            <div className="absolute left-0">
              <PassageIndicator passage={state.passage} verse={state.programVerse?.verse ?? null} onDismiss={c.dismissPassage} />
            </div>
          )}
          <div className="flex items-center gap-1">
            <Tip label="Previous chapter" keys={['⇧', '←']}>
              <Button variant="ghost" size="icon-sm" aria-label="Previous chapter" disabled={!nav.prevChapter} onClick={() => void c.navigateChapter(-1)}>
                <ChevronsLeftIcon />
              </Button>
            </Tip>
            <Tip label="Previous verse" keys={['←']}>
              <Button variant="ghost" size="icon-sm" aria-label="Previous verse" disabled={!nav.prevVerse} onClick={() => void c.navigateVerse(-1)}>
                <ChevronLeftIcon />
              </Button>
            </Tip>
            <ReadAloudControls />
            <Tip label="Next verse" keys={['→']}>
              <Button variant="ghost" size="icon-sm" aria-label="Next verse" disabled={!nav.nextVerse} onClick={() => void c.navigateVerse(1)}>
                <ChevronRightIcon />
              </Button>
            </Tip>
            <Tip label="Next chapter" keys={['⇧', '→']}>
              <Button variant="ghost" size="icon-sm" aria-label="Next chapter" disabled={!nav.nextChapter} onClick={() => void c.navigateChapter(1)}>
                <ChevronsRightIcon />
              </Button>
            </Tip>
          </div>
        </nav>
      </div>
    </div>
  );
}
