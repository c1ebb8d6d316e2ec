// Choosing the microphone from beside the Start/Stop Listening button.
import { useState } from 'react';
import { CheckIcon, ChevronDownIcon, RefreshCwIcon } from 'lucide-react';
import { toast } from '@/lib/toast';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Popover, PopoverContent, PopoverTrigger, Tooltip, TooltipContent, TooltipTrigger } from '@/components/late/late-popups';
import { surfaceMicError, useAudioInputDevices, type InputDevice } from '@/lib/audio';
import { useAppDialogs } from '@/providers/AppDialogsProvider';

export function MicQuickSwitch({ className }: { className?: string }) {
  const [open, setOpen] = useState(false);
  const { mics, lines, labelsHidden, selectedDeviceId, setDeviceId, requestDeviceAccess } = useAudioInputDevices();
  const { openSettings } = useAppDialogs();

  const choose = (id: string | null, label: string) => {
    setDeviceId(id);
    setOpen(false);
    toast.success(`Mic: ${label}`);
  };

  const askAccess = async () => {
    const result = await requestDeviceAccess();
    if (!result.ok) surfaceMicError(result.kind, { onRetry: () => void askAccess() });
  };

  const item = (id: string | null, label: string) => {
    const checked = (selectedDeviceId ?? null) === id;
    return (
      <button
        key={id ?? 'default'}
        type="button"
        role="menuitemradio"
        aria-checked={checked}
        onClick={() => choose(id, label)}
        className="flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent"
      >
        <span className="flex size-3.5 shrink-0 items-center justify-center">{checked && <CheckIcon className="size-3.5" />}</span>
        <span className="truncate">{label}</span>
      </button>
    );
  };
  const group = (title: string, list: InputDevice[]) =>
    list.length > 0 && (
      <div role="group" aria-label={title}>
        <p className="px-2 pb-0.5 pt-2 text-[10px] font-semibold uppercase tracking-wide text-muted-foreground">{title}</p>
        {list.map((d) => item(d.deviceId, d.label))}
      </div>
    );

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <Tooltip>
        <TooltipTrigger asChild>
          <PopoverTrigger asChild>
            <Button size="sm" aria-label="Choose microphone" className={cn('w-6 px-0', className)}>
              <ChevronDownIcon className="size-3.5" />
            </Button>
          </PopoverTrigger>
        </TooltipTrigger>
        <TooltipContent>Choose microphone</TooltipContent>
      </Tooltip>
      <PopoverContent align="end" className="w-72 p-2">
        <div className="flex items-center justify-between px-2 pb-1">
          <span className="text-sm font-semibold">Microphone</span>
          <Button variant="ghost" size="sm" className="h-6 gap-1 px-1.5 text-xs" aria-label="Refresh devices" onClick={() => void askAccess()}>
            <RefreshCwIcon className="size-3" /> Refresh
          </Button>
        </div>
        <div role="menu" aria-label="Microphone">
          {item(null, 'System Default')}
          {group('Microphones', mics)}
          {group('Line / App', lines)}
        </div>
        {labelsHidden && (
          <div className="mt-2 grid gap-1.5 rounded-md bg-muted/60 p-2 text-xs">
            <p className="text-muted-foreground">Device names are hidden until microphone access is granted.</p>
            <Button variant="outline" size="sm" className="h-7 text-xs" onClick={() => void askAccess()}>
              Enable microphone access
            </Button>
          </div>
        )}
        <div className="mt-2 border-t border-border pt-1">
          <button
            type="button"
            onClick={() => {
              setOpen(false);
              openSettings('audio');
            }}
            className="w-full rounded-sm px-2 py-1.5 text-left text-xs text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            All audio settings…
          </button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
