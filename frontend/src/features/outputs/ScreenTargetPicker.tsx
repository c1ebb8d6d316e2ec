import { useCallback, useEffect, useRef, useState } from 'react';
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
import { isInsideShell, listMonitors, type MonitorRow } from '../../lib/shell';
import { WINDOW_TARGET, findMonitor, monitorKey, monitorLabel, monitorsDiffer } from './rules';

export const MONITOR_POLL_MS = 2000;

/** The monitor list inside the shell: read at first show, every 2 s, on window focus and on demand. */
function useMonitors(inShell: boolean) {
  const [monitors, setMonitors] = useState<MonitorRow[]>([]);
  const current = useRef(monitors);
  const read = useCallback(async () => {
    if (!inShell) return;
    const next = await listMonitors();
    if (monitorsDiffer(current.current, next)) {
      current.current = next;
      setMonitors(next);
    }
  }, [inShell]);
  useEffect(() => {
    if (!inShell) return;
    void read();
    const timer = setInterval(() => void read(), MONITOR_POLL_MS);
    const onFocus = () => void read();
    window.addEventListener('focus', onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
    };
  }, [inShell, read]);
  return { monitors, read };
}

/** Where an output presents: a monitor, a window of its own, or not chosen yet. */
export function ScreenTargetPicker({ target, onPresent }: { target: string | null; onPresent: (target: string | null) => void }) {
  const inShell = isInsideShell();
  const { monitors, read } = useMonitors(inShell);
  const [open, setOpen] = useState(false);

  const monitor = findMonitor(monitors, target);
  const disconnected = !!target && target !== WINDOW_TARGET && !monitor;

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
  } else if (monitor) {
    label = monitorLabel(monitor);
    title = `Project full screen on ${label}`;
  } else {
    label = 'Screen not connected';
    Icon = MonitorOffIcon;
    title = 'That screen is disconnected — plug it back in or pick another';
    tone = 'text-warning';
  }

  const pressMain = () => {
    if (inShell && (!target || disconnected)) {
      void read();
      setOpen(true);
      return;
    }
    onPresent(target);
  };

  const onlyPrimary = monitors.length > 0 && monitors.every((m) => m.isPrimary);

  return (
    <div className="inline-flex">
      <Button size="sm" variant="outline" title={title} onClick={pressMain} className={`rounded-r-none ${tone}`} data-testid="screen-target">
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
