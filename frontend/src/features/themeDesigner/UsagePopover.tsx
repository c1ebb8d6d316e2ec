import { CheckIcon, MonitorIcon, RadioIcon } from 'lucide-react';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';
import { NDI_DEFAULT_CHANNEL_ID, type OutputChannel } from '@/lib/api';
import { useOutputs, useOutputsBroadcast } from '@/lib/outputs';
import { setMainTheme } from '@/lib/theme/program';
import { DEFAULT_PRESET } from '@/lib/theme/presets';
import type { ThemePreset } from '@/lib/theme/types';
import { useAppDialogs } from '@/providers/AppDialogsProvider';

export interface UsagePopoverProps {
  draft: ThemePreset;
  activeId: string | null;
  isDirty: boolean;
  readonly: boolean;
  /** Stores the draft; gives back the record as stored (its id may be new). */
  onSaveBeforeAssign: () => ThemePreset;
}

/** Which outputs use the theme, and a place to assign it to them. */
export function UsagePopover({ draft, activeId, isDirty, readonly, onSaveBeforeAssign }: UsagePopoverProps) {
  const { sessionId, channels, patchChannel, mainDisplayName } = useOutputs();
  const { broadcast } = useOutputsBroadcast();
  const { openOutputs } = useAppDialogs();
  // The first-run copy of the default is never assigned under the plain default's id, which always
  // means the unedited default: it is saved (under an id of its own) first, like an edited draft.
  const mustSave = !readonly && (isDirty || draft.id === DEFAULT_PRESET.id);
  const saveFirst = (): ThemePreset => (mustSave ? onSaveBeforeAssign() : draft);

  const programAssigned = activeId === draft.id;
  const list = channels.filter((c) => c.id !== NDI_DEFAULT_CHANNEL_ID);
  const count = (programAssigned ? 1 : 0) + list.filter((c) => c.theme_id === draft.id).length;

  const assignProgram = async () => {
    if (programAssigned) return;
    const theme = saveFirst();
    await setMainTheme(sessionId, theme);
    toast.success(`Program theme: ${theme.name}`);
  };
  const toggleChannel = async (c: OutputChannel) => {
    if (c.theme_id === draft.id) {
      const r = await patchChannel(c.id, { theme_id: null, theme: null });
      if (r.error) toast.warning(`Couldn't unassign — ${r.error}`);
      return;
    }
    const theme = saveFirst();
    const r = await patchChannel(c.id, { theme_id: theme.id, theme });
    if (r.error) toast.warning(`Couldn't assign — ${r.error}`);
  };

  return (
    <Popover>
      <PopoverTrigger asChild>
        <button
          type="button"
          title="Which outputs use this theme"
          className="inline-flex h-8 items-center gap-1.5 rounded-full border border-border px-3 text-xs hover:bg-accent"
        >
          {count > 0 ? (
            <>
              <span className="size-1.5 rounded-full bg-live" />
              Used on {count} output{count === 1 ? '' : 's'}
            </>
          ) : (
            'Not in use'
          )}
        </button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-72 p-2">
        <p className="px-2 pb-2 pt-1 text-xs text-muted-foreground">
          {mustSave ? 'Assigning saves this theme first.' : 'Choose which outputs use this theme.'}
        </p>
        <ul className="flex flex-col gap-0.5">
          <UsageRow label={mainDisplayName} Icon={MonitorIcon} assigned={programAssigned} live={broadcast.displayLive} onClick={assignProgram} />
          {list.map((c) => (
            <UsageRow
              key={c.id}
              label={c.name}
              Icon={c.type === 'ndi' ? RadioIcon : MonitorIcon}
              assigned={c.theme_id === draft.id}
              live={!(c.type === 'ndi' && !c.enabled)}
              onClick={() => void toggleChannel(c)}
            />
          ))}
        </ul>
        <div className="mt-2 border-t border-border pt-2">
          <Button size="sm" variant="ghost" className="w-full" onClick={() => openOutputs()}>
            Manage outputs…
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}

function UsageRow({
  label,
  Icon,
  assigned,
  live,
  onClick,
}: {
  label: string;
  Icon: typeof MonitorIcon;
  assigned: boolean;
  live: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        aria-pressed={assigned}
        onClick={onClick}
        className={cn('flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-sm hover:bg-accent', assigned && 'bg-accent/60')}
      >
        <Icon className="size-3.5 shrink-0 text-muted-foreground" />
        <span className="min-w-0 flex-1 truncate">{label}</span>
        {live && <span title="Live" aria-label="Live" className="size-1.5 rounded-full bg-live" />}
        {assigned && <CheckIcon className="size-3.5 text-primary-fg" />}
      </button>
    </li>
  );
}
