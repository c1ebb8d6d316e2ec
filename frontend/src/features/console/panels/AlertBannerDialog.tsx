// The form that fires or clears the scrolling alert banner on every display.
import { Loader2Icon, MegaphoneIcon, Trash2Icon } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/components/ui/cn';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/ui/tooltip';
import { Pulse } from '../Pulse';

export const BANNER_TEXT_MAX = 200;
export const BANNER_SPEED_MAX = 400;

const asInt = (raw: string) => {
  const n = Math.floor(Number(raw));
  return raw.trim() === '' || !Number.isFinite(n) ? 0 : n;
};
/** Scroll speed as typed, held at 0..400; empty or invalid is 0. */
export const parseBannerSpeed = (raw: string) => Math.min(BANNER_SPEED_MAX, Math.max(0, asInt(raw)));
/** Scroll count as typed, at least 0; empty or invalid is 0. */
export const parseBannerLoops = (raw: string) => Math.max(0, asInt(raw));

export interface AlertBannerDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  sessionId: string;
  text: string;
  setText: (t: string) => void;
  color: string;
  setColor: (c: string) => void;
  scrollSpeed: number;
  setScrollSpeed: (n: number) => void;
  scrollCount: number;
  setScrollCount: (n: number) => void;
  isFiring: boolean;
  onFire: () => void;
  onClear: () => void;
  isBannerActive: boolean;
}

export function AlertBannerDialog(p: AlertBannerDialogProps) {
  const noSession = !p.sessionId;
  const canFire = !p.isFiring && p.text.trim() !== '' && !noSession;
  const field = 'h-9 w-full rounded-md border border-input bg-transparent px-3 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50 disabled:opacity-50';

  return (
    <Dialog open={p.open} onOpenChange={p.onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <MegaphoneIcon className="size-4" />
            Alert banner
            {p.isBannerActive && (
              <Pulse aria-label="Banner is currently live" className="rounded-full bg-live px-2 py-0.5 text-[10px] font-semibold uppercase text-live-foreground">
                Live
              </Pulse>
            )}
          </DialogTitle>
          <DialogDescription>
            {p.isBannerActive ? 'A banner is currently on every display. Change the text and Fire to replace it, or Clear to hide it.' : 'Show a scrolling notice on the display screens.'}
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-3">
          <input
            aria-label="Banner text"
            placeholder="Parents, please come to the nursery"
            maxLength={BANNER_TEXT_MAX}
            value={p.text}
            disabled={noSession}
            onChange={(e) => p.setText(e.target.value.slice(0, BANNER_TEXT_MAX))}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && canFire) {
                e.preventDefault();
                p.onFire();
              }
            }}
            className={field}
          />
          <div className="grid grid-cols-3 gap-3 text-xs">
            <label className="grid gap-1">
              <span className="font-medium">Colour</span>
              <input type="color" aria-label="Banner background colour" value={p.color} disabled={noSession} onChange={(e) => p.setColor(e.target.value)} className="h-9 w-full cursor-pointer rounded-md border border-input bg-transparent p-1" />
            </label>
            <label className="grid gap-1">
              <span className="font-medium">Speed</span>
              <input type="number" min={0} max={BANNER_SPEED_MAX} aria-label="Scroll speed (pixels per second)" value={p.scrollSpeed} disabled={noSession} onChange={(e) => p.setScrollSpeed(parseBannerSpeed(e.target.value))} className={field} />
            </label>
            <label className="grid gap-1">
              <span className="font-medium">Loops</span>
              <input type="number" min={0} aria-label="Scroll count (0 = static)" value={p.scrollCount} disabled={noSession} onChange={(e) => p.setScrollCount(parseBannerLoops(e.target.value))} className={field} />
            </label>
          </div>
          <p className="text-xs text-muted-foreground">Loops = 0 shows a static, centred banner.</p>
        </div>
        <DialogFooter>
          <Tooltip>
            <TooltipTrigger asChild>
              <Button
                variant={p.isBannerActive ? 'destructive' : 'outline'}
                className={cn(!p.isBannerActive && 'border-destructive/60 text-destructive hover:bg-destructive/10')}
                disabled={noSession}
                onClick={p.onClear}
              >
                <Trash2Icon />
                Clear
              </Button>
            </TooltipTrigger>
            <TooltipContent>Clear banner (Shift+C)</TooltipContent>
          </Tooltip>
          <Button disabled={!canFire} onClick={p.onFire}>
            {p.isFiring ? <Loader2Icon className="animate-spin" /> : <MegaphoneIcon />}
            {p.isFiring ? 'Showing...' : 'Fire'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
