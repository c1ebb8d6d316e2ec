import { useState } from 'react';
import { AppWindowIcon, ChevronDownIcon, MonitorIcon, MonitorOffIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../../components/ui/dropdown-menu';
import { isInsideShell } from '../../lib/shell';
import { useMonitorList } from './monitorList';
import { WINDOW_TARGET, findMonitor, monitorKey, monitorLabel, storedMonitorLabel } from './rules';

/** Where an output presents: a monitor, a window of its own, or not chosen yet. */
export function ScreenTargetPicker({ target, onPresent }: { target: string | null; onPresent: (target: string | null) => void }) {
  const inShell = isInsideShell();
  const { monitors, loaded, read } = useMonitorList(inShell);
  const [open, setOpen] = useState(false);

  const monitor = findMonitor(monitors, target);
  // Until the first list has come, a stored monitor is taken to be there.
  const disconnected = loaded && !!target && target !== WINDOW_TARGET && !monitor;

  let label: string;
  let Icon = MonitorIcon;
  let title: string;
  let tone = '';
  if (!target) {
    label = 'Choose screen';
    title = 'Choose a screen or open in a new window';
    tone = 'italic text-muted-foreground';
  } else if (target === WINDOW_TARGET) {
    label = 'New Window';
    Icon = AppWindowIcon;
    title = 'Open a new window';
  } else if (monitor || !loaded) {
    label = monitor ? monitorLabel(monitor) : storedMonitorLabel(target);
    title = `Project full screen on ${label}`;
  } else {
    label = 'Screen not connected';
    Icon = MonitorOffIcon;
    title = 'That screen is disconnected — plug it back in or pick another';
    tone = 'text-warning';
  }

  const pressMain = async () => {
    if (!inShell) {
      onPresent(target);
      return;
    }
    // Before the first list, wait for it to know whether the stored screen is still there.
    const list = loaded ? { monitors } : await read();
    if (!target || (target !== WINDOW_TARGET && !findMonitor(list.monitors, target))) {
      void read();
      setOpen(true);
      return;
    }
    onPresent(target);
  };

  const onlyPrimary = monitors.length > 0 && monitors.every((m) => m.isPrimary);

  return (
    <div className="inline-flex">
      <Button size="sm" variant="outline" title={title} onClick={() => void pressMain()} className={`rounded-r-none ${tone}`} data-testid="screen-target">
        <Icon />
        <span className="max-w-[10rem] truncate">{label}</span>
      </Button>
      {inShell && (
        <DropdownMenu
          open={open}
          onOpenChange={(next) => {
            setOpen(next);
            if (next) void read();
          }}
        >
          <DropdownMenuTrigger asChild>
            <Button size="sm" variant="outline" className="rounded-l-none border-l-0 px-1.5" aria-label="Choose screen" title="Choose screen">
              <ChevronDownIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="start" className="min-w-[15rem]">
            {monitors.map((m) => {
              const name = monitorLabel(m);
              return (
                <DropdownMenuItem key={monitorKey(m)} title={`Project full screen on ${name}`} onSelect={() => onPresent(monitorKey(m))}>
                  <MonitorIcon />
                  <span className="flex-1">
                    {name} ({m.width}×{m.height})
                  </span>
                  {m.isPrimary && <span className="text-[10px] text-muted-foreground">this screen</span>}
                </DropdownMenuItem>
              );
            })}
            {disconnected && (
              <DropdownMenuItem disabled className="text-warning" title="This screen is no longer connected">
                {target} — not connected
              </DropdownMenuItem>
            )}
            {onlyPrimary && !disconnected && (
              <DropdownMenuLabel className="text-xs font-normal text-muted-foreground">
                No second screen connected — plug in HDMI to project.
              </DropdownMenuLabel>
            )}
            {monitors.length === 0 && (
              <DropdownMenuLabel className="text-xs font-normal text-muted-foreground">No screens detected.</DropdownMenuLabel>
            )}
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={() => onPresent(WINDOW_TARGET)}>
              <AppWindowIcon />
              New Window
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      )}
    </div>
  );
}
