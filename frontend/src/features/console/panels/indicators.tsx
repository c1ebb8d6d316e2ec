// Small indicators of the console: confidence pills, elapsed time, the input level and the engine.
import { memo, useLayoutEffect, useRef, type ComponentPropsWithRef, type Ref, type RefCallback } from 'react';
import { cn } from '@/components/ui/cn';
import { useInputLevel, type InputLevel } from '@/lib/audio';
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/late/late-popups';
import { Pulse } from '../Pulse';

export { formatElapsed } from '../rules/format';

export function ConfidenceBadge({ confidence }: { confidence?: number | null }) {
  if (confidence === undefined || confidence === null || Number.isNaN(confidence)) return null;
  const tone = confidence >= 0.9 ? 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-300' : confidence >= 0.7 ? 'bg-amber-500/15 text-amber-700 dark:text-amber-300' : 'bg-red-500/15 text-red-700 dark:text-red-300';
  return <span className={cn('rounded-full px-1.5 py-px font-mono text-[10px] font-medium tabular-nums', tone)}>{Math.round(confidence * 100)}%</span>;
}

/** Percent of full scale the meter shows for an RMS level. */
export const levelPercent = (rms: number) => Math.min(800 * (rms > 0 ? rms : 0), 100);

const LEVEL_TONES = ['bg-emerald-500', 'bg-yellow-400', 'bg-red-500'] as const;
const levelTone = (p: number) => (p > 80 ? 2 : p > 50 ? 1 : 0);

/**
 * The bar: it follows the level by itself, outside React's drawing. It moves by a transform and
 * changes colour by showing one of three painted layers, so a new level is drawn by the compositor
 * and nothing of the page is painted again.
 */
function LevelBar({ level, className, ...trigger }: { level: InputLevel | null; className?: string } & ComponentPropsWithRef<'div'>) {
  const meterRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const meter = meterRef.current;
    const bar = barRef.current;
    if (!meter || !bar) return;
    let shown = -1;
    let tone = 0;
    const draw = () => {
      const p = levelPercent(level ? level.get() : 0);
      if (p === shown) return;
      const next = levelTone(p);
      if (next !== tone) {
        (bar.children[tone] as HTMLElement).style.opacity = '0';
        (bar.children[next] as HTMLElement).style.opacity = '1';
        tone = next;
      }
      bar.style.transform = `scaleX(${p / 100})`;
      const rounded = String(Math.round(p));
      if (meter.getAttribute('aria-valuenow') !== rounded) meter.setAttribute('aria-valuenow', rounded);
      shown = p;
    };
    draw();
    return level?.subscribe(draw);
  }, [level]);
  return (
    <div {...trigger} ref={mergeRefs(meterRef, trigger.ref)} className={cn('relative h-1.5 overflow-hidden rounded-full bg-muted', className)} role="meter" aria-label="Input level" aria-valuemin={0} aria-valuemax={100}>
      <div ref={barRef} className="absolute inset-0 origin-left will-change-transform" style={{ transform: 'scaleX(0)' }}>
        {LEVEL_TONES.map((bg, i) => (
          <div key={bg} data-level-tone={i} className={cn('absolute inset-0 will-change-[opacity]', bg)} style={{ opacity: i === 0 ? 1 : 0 }} />
        ))}
      </div>
    </div>
  );
}

/** One ref from several (the trigger's and the bar's own). */
function mergeRefs<T>(...refs: (Ref<T> | undefined)[]): RefCallback<T> {
  return (node) => {
    for (const r of refs) {
      if (typeof r === 'function') r(node);
      else if (r) (r as { current: T | null }).current = node;
    }
  };
}

function LevelText({ level }: { level: InputLevel | null }) {
  return <>Input level: {Math.round(levelPercent(useInputLevel(level)))}%</>;
}

/** The capture's input level (null while paused: the meter shows 0). */
export const InputLevelMeter = memo(function InputLevelMeter({ level, className }: { level: InputLevel | null; className?: string }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <LevelBar level={level} className={className} />
      </TooltipTrigger>
      <TooltipContent>
        <LevelText level={level} />
      </TooltipContent>
    </Tooltip>
  );
});

export function engineBadgeText(backendId: string | null | undefined, label: string | null | undefined, ready: boolean, streaming: boolean) {
  const name = label || (backendId ? backendId.toUpperCase() : 'No engine');
  const state = streaming ? 'streaming' : ready ? 'ready' : 'not-ready';
  const text = state === 'streaming' ? `Listening with ${name}` : state === 'ready' ? `${name} — ready` : `${name} — needs setup`;
  return { name, state, text } as const;
}

export function AsrEngineBadge({ backendId, label, ready, streaming, className }: { backendId?: string | null; label?: string | null; ready?: boolean; streaming?: boolean; className?: string }) {
  const { name, state, text } = engineBadgeText(backendId, label, !!ready, !!streaming);
  const tone = state === 'streaming' ? 'text-live' : state === 'ready' ? 'text-muted-foreground' : 'text-amber-600 dark:text-amber-400';
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span aria-label={text} className={cn('inline-flex items-center gap-1.5 text-[10px] font-semibold uppercase tracking-wide', tone, className)}>
          {state === 'streaming' ? <Pulse className="size-1.5 rounded-full bg-live" /> : <span className={cn('size-1.5 rounded-full', state === 'ready' ? 'bg-muted-foreground/60' : 'bg-amber-500')} />}
          {name}
        </span>
      </TooltipTrigger>
      <TooltipContent>{text}</TooltipContent>
    </Tooltip>
  );
}
