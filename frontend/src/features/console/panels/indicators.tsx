// Small indicators of the console: confidence pills, elapsed time, the input level and the engine.
import { cn } from '@/components/ui/cn';
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/late/late-popups';

export { formatElapsed } from '../rules/format';

export function ConfidenceBadge({ confidence }: { confidence?: number | null }) {
  if (confidence === undefined || confidence === null || Number.isNaN(confidence)) return null;
  const tone = confidence >= 0.9 ? 'bg-emerald-500/15 text-emerald-700 dark:text-emerald-300' : confidence >= 0.7 ? 'bg-amber-500/15 text-amber-700 dark:text-amber-300' : 'bg-red-500/15 text-red-700 dark:text-red-300';
  return <span className={cn('rounded-full px-1.5 py-px font-mono text-[10px] font-medium tabular-nums', tone)}>{Math.round(confidence * 100)}%</span>;
}

/** Percent of full scale the meter shows for an RMS level. */
export const levelPercent = (rms: number) => Math.min(800 * (rms > 0 ? rms : 0), 100);

export function InputLevelMeter({ rmsLevel, className }: { rmsLevel: number; className?: string }) {
  const p = levelPercent(rmsLevel);
  const colour = p > 80 ? 'bg-red-500' : p > 50 ? 'bg-yellow-400' : 'bg-emerald-500';
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <div className={cn('h-1.5 overflow-hidden rounded-full bg-muted', className)} role="meter" aria-label="Input level" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(p)}>
          <div className={cn('h-full transition-[width] duration-75', colour)} style={{ width: `${p}%` }} />
        </div>
      </TooltipTrigger>
      <TooltipContent>Input level: {Math.round(p)}%</TooltipContent>
    </Tooltip>
  );
}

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
          <span className={cn('size-1.5 rounded-full', state === 'streaming' ? 'animate-pulse bg-live' : state === 'ready' ? 'bg-muted-foreground/60' : 'bg-amber-500')} />
          {name}
        </span>
      </TooltipTrigger>
      <TooltipContent>{text}</TooltipContent>
    </Tooltip>
  );
}
