// The column of output previews beside the Program Preview: the main display and every channel,
// with portion stepping for paginated channels.
import { useEffect, useMemo, useState } from 'react';
import { ChevronLeftIcon, ChevronRightIcon, PanelLeftCloseIcon, PanelLeftOpenIcon, PlusIcon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/late/late-popups';
import { OutputPreviewTile, resolveChannelPreset } from '@/components/stage';
import { outputTypeIcon } from '@/features/outputs/rules';
import { NDI_DEFAULT_CHANNEL_ID, type OutputChannel } from '@/lib/api';
import { SETTINGS_KEYS, getSetting, setSetting } from '@/lib/config';
import { useOutputs, useOutputsBroadcast } from '@/lib/outputs';
import { elementFontPx, elementLineHeight, getActivePreset, isServerRendered, subscribeToActivePreset, verseBoxPx } from '@/lib/theme';
import type { ThemePreset } from '@/lib/theme/types';
import { useAppDialogs } from '@/providers/AppDialogsProvider';
import { splitVersePortions } from './portions';

const WINDOW = 'window';
type Dot = 'live' | 'blanked' | 'off' | null;
const DOT_LOOK: Record<Exclude<Dot, null>, { cls: string; label: string }> = {
  live: { cls: 'bg-live', label: 'Live' },
  blanked: { cls: 'bg-amber-500', label: 'Blanked' },
  off: { cls: 'bg-muted-foreground/50', label: 'Off' },
};

/** The portion a channel shows: the service's index held inside the locally computed count. */
export function channelPortion(portions: string[], index: number | undefined) {
  const count = portions.length;
  const i = Math.min(Math.max(index ?? 0, 0), Math.max(0, count - 1));
  return { index: i, count, text: portions[i] };
}

function Tile({ name, icon: Icon, preset, dot, dimmed, portionText, onOpen, stepper }: {
  name: string;
  icon: ReturnType<typeof outputTypeIcon>;
  preset: ThemePreset | null;
  dot: Dot;
  dimmed: boolean;
  portionText?: string;
  onOpen: () => void;
  stepper?: React.ReactNode;
}) {
  return (
    <div className="grid gap-1">
      <Tooltip>
        <TooltipTrigger asChild>
          <button type="button" onClick={onOpen} className="grid gap-1 rounded-md text-left outline-none focus-visible:ring-2 focus-visible:ring-ring/50">
            <OutputPreviewTile preset={preset} dimmed={dimmed} portionText={portionText} className="w-full" />
            <span className="flex min-w-0 items-center gap-1.5 text-[11px] text-muted-foreground">
              <Icon className="size-3 shrink-0" />
              <span className="truncate">{name}</span>
              {dot && (
                <span title={DOT_LOOK[dot].label} aria-label={DOT_LOOK[dot].label} className={cn('ml-auto size-1.5 shrink-0 rounded-full', DOT_LOOK[dot].cls)} />
              )}
            </span>
          </button>
        </TooltipTrigger>
        <TooltipContent>{name} — open in Outputs</TooltipContent>
      </Tooltip>
      {stepper}
    </div>
  );
}

export function OutputsMultiview({ className }: { className?: string }) {
  const { channels, mainDisplayName, mainDisplayMonitor, stepChannelPart } = useOutputs();
  const { broadcast, channelParts } = useOutputsBroadcast();
  const { openOutputs } = useAppDialogs();
  const [collapsed, setCollapsed] = useState(() => getSetting<unknown>(SETTINGS_KEYS.outputsMultiviewCollapsed) === true);
  const [programTheme, setProgramTheme] = useState<ThemePreset | null>(() => getActivePreset());
  useEffect(() => subscribeToActivePreset((p) => setProgramTheme(p)), []);

  const toggle = () => {
    setCollapsed((c) => {
      setSetting(SETTINGS_KEYS.outputsMultiviewCollapsed, !c);
      return !c;
    });
  };

  const live = broadcast.displayLive;
  const text = broadcast.programVerse?.text ?? '';
  const shown = useMemo(() => channels.filter((ch) => ch.id !== NDI_DEFAULT_CHANNEL_ID), [channels]);

  const manage = (
    <Tooltip>
      <TooltipTrigger asChild>
        {collapsed ? (
          <Button variant="ghost" size="icon-sm" aria-label="Manage outputs" onClick={() => openOutputs()}>
            <PlusIcon />
          </Button>
        ) : (
          <Button variant="outline" size="sm" className="h-7 w-full text-xs" onClick={() => openOutputs()}>
            <PlusIcon /> Manage outputs
          </Button>
        )}
      </TooltipTrigger>
      <TooltipContent>Output Center — ⇧O</TooltipContent>
    </Tooltip>
  );

  if (collapsed) {
    return (
      <div className={cn('flex w-8 flex-col items-center gap-2 border-r border-border pr-1', className)} data-multiview="collapsed">
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon-sm" aria-label="Expand output previews" onClick={toggle}>
              <PanelLeftOpenIcon />
            </Button>
          </TooltipTrigger>
          <TooltipContent>Show output previews</TooltipContent>
        </Tooltip>
        <span className="flex-1 text-[10px] font-semibold uppercase tracking-widest text-muted-foreground [writing-mode:vertical-rl]">Outputs</span>
        {manage}
      </div>
    );
  }

  const channelTile = (ch: OutputChannel) => {
    const preset = resolveChannelPreset(ch, programTheme);
    const server = isServerRendered(ch.type);
    const dot: Dot = server ? (!ch.enabled ? 'off' : live ? 'live' : 'blanked') : null;
    const dimmed = (server && !ch.enabled) || !live;
    const mode = ch.pagination?.mode ?? 'off';
    let portionText: string | undefined;
    let stepper: React.ReactNode = null;
    if (mode !== 'off' && text) {
      const box = verseBoxPx(preset);
      const portions = splitVersePortions(text, {
        fontPx: elementFontPx(preset, 'verse'),
        lineHeight: elementLineHeight(preset, 'verse'),
        boxW: box.w,
        boxH: box.h,
        wordsPerPortion: mode === 'manual' ? ch.pagination?.words_per_portion : null,
      });
      const part = channelPortion(portions, channelParts[ch.id]?.index);
      portionText = part.text;
      if (part.count > 0) {
        stepper = (
          <div className="flex items-center justify-between text-[10px] text-muted-foreground">
            <Button variant="ghost" size="icon-sm" className="size-5" aria-label={`Previous portion on ${ch.name}`} disabled={part.index <= 0} onClick={() => void stepChannelPart(ch.id, { delta: -1 })}>
              <ChevronLeftIcon className="size-3" />
            </Button>
            <span className="tabular-nums">
              Part {part.index + 1}/{part.count}
            </span>
            <Button variant="ghost" size="icon-sm" className="size-5" aria-label={`Next portion on ${ch.name}`} disabled={part.index >= part.count - 1} onClick={() => void stepChannelPart(ch.id, { delta: 1 })}>
              <ChevronRightIcon className="size-3" />
            </Button>
          </div>
        );
      }
    }
    return (
      <Tile
        key={ch.id}
        name={ch.name}
        icon={outputTypeIcon(ch.type, !!ch.target && ch.target !== WINDOW)}
        preset={preset}
        dot={dot}
        dimmed={dimmed}
        portionText={portionText}
        onOpen={() => openOutputs(ch.id)}
        stepper={stepper}
      />
    );
  };

  return (
    <div className={cn('flex w-40 flex-col gap-2 border-r border-border pr-3', className)} data-multiview="expanded">
      <div className="flex items-center justify-between">
        <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Outputs</span>
        <Tooltip>
          <TooltipTrigger asChild>
            <Button variant="ghost" size="icon-sm" className="size-6" aria-label="Collapse output previews" onClick={toggle}>
              <PanelLeftCloseIcon className="size-3.5" />
            </Button>
          </TooltipTrigger>
          <TooltipContent>Hide output previews</TooltipContent>
        </Tooltip>
      </div>
      <div className="grid min-h-0 flex-1 content-start gap-3 overflow-y-auto">
        <Tile
          name={mainDisplayName}
          icon={outputTypeIcon('main', !!mainDisplayMonitor && mainDisplayMonitor !== WINDOW)}
          preset={programTheme}
          dot={live ? 'live' : 'blanked'}
          dimmed={!live}
          onOpen={() => openOutputs('main')}
        />
        {shown.map(channelTile)}
      </div>
      {manage}
    </div>
  );
}
