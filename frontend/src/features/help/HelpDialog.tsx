import { useCallback, useEffect, useRef, useState } from 'react';
import {
  AntennaIcon,
  CableIcon,
  HelpCircleIcon,
  KeyIcon,
  KeyboardIcon,
  MicIcon,
  SendIcon,
  ShieldAlertIcon,
  Trash2Icon,
  VideoIcon,
  Volume2Icon,
  WavesIcon,
} from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { NavRail, type NavRailItem } from '../../components/ui/nav-rail';
import { DEFAULT_HELP_SECTION, useAppDialogs, type HelpDialogProps } from '../../providers/AppDialogsProvider';
import { HelpContent } from './HelpContent';
import { SPY_HOLD_MS, activeSectionAt, headingScrollTop } from './scrollSpy';

export const HELP_SECTIONS: ReadonlyArray<NavRailItem> = [
  { id: 'shortcuts', label: 'Keyboard shortcuts', icon: KeyboardIcon },
  { id: 'ndi-obs', label: 'NDI + OBS', icon: AntennaIcon },
  { id: 'virtual-camera', label: 'Virtual camera', icon: VideoIcon },
  { id: 'osc', label: 'OSC', icon: WavesIcon },
  { id: 'rest-api', label: 'REST API', icon: KeyIcon },
  { id: 'asr', label: 'ASR backends', icon: MicIcon },
  { id: 'tts', label: 'Text-to-speech', icon: Volume2Icon },
  { id: 'audio-devices', label: 'Audio devices', icon: CableIcon },
  { id: 'uninstall', label: 'Uninstall', icon: Trash2Icon },
  { id: 'troubleshooting', label: 'Troubleshooting', icon: ShieldAlertIcon },
];

/** The operator's built-in guide, with a rail that follows the reading position. */
export function HelpDialog({ open, onOpenChange, initialSection = DEFAULT_HELP_SECTION }: HelpDialogProps) {
  const { openSettings } = useAppDialogs();
  const [active, setActive] = useState(initialSection);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const holdUntil = useRef(0);
  const frame = useRef<number | null>(null);

  const headingOf = useCallback(
    (section: string) => scroller?.querySelector<HTMLElement>(`#help-${CSS.escape(section)}`) ?? null,
    [scroller],
  );

  const scrollTo = useCallback(
    (section: string, behavior: ScrollBehavior) => {
      const heading = headingOf(section);
      if (!scroller || !heading) return;
      const box = scroller.getBoundingClientRect();
      // Measured while the dialog still zooms in, on-screen distances are scaled; layout ones are not.
      const top = headingScrollTop(heading.getBoundingClientRect().top, box.top, box.height, scroller.offsetHeight, scroller.scrollTop);
      scroller.scrollTo({ top, behavior });
    },
    [scroller, headingOf],
  );

  // Opening (or a new initial section) jumps to that section's heading. The spy holds off meanwhile
  // as after a choice in the rail: the jump's own scroll, measured while the dialog still scales in
  // (or for a section too near the end to reach the top), would move the highlight off the section asked for.
  useEffect(() => {
    if (!open) return;
    setActive(initialSection);
    holdUntil.current = Date.now() + SPY_HOLD_MS;
    if (!scroller) return;
    const id = requestAnimationFrame(() => scrollTo(initialSection, 'auto'));
    return () => cancelAnimationFrame(id);
  }, [open, initialSection, scroller, scrollTo]);

  const onScroll = () => {
    if (frame.current !== null || !scroller) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      if (Date.now() < holdUntil.current) return;
      const top = scroller.getBoundingClientRect().top;
      const headings = Array.from(scroller.querySelectorAll<HTMLElement>('[data-help-heading]')).map((h) => ({
        section: h.dataset.helpHeading!,
        top: h.getBoundingClientRect().top - top,
      }));
      const next = activeSectionAt(headings);
      if (next) setActive(next);
    });
  };

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const choose = (section: string) => {
    setActive(section);
    holdUntil.current = Date.now() + SPY_HOLD_MS;
    scrollTo(section, 'smooth');
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[1024px] sm:max-w-[1024px]" data-testid="help-dialog">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <HelpCircleIcon className="size-5 text-primary-fg" />
            Help &amp; setup
          </DialogTitle>
          <DialogDescription>Guides for audio, narration, and connecting Veltrane to OBS and other tools.</DialogDescription>
        </DialogHeader>
        <div className="flex gap-4" style={{ height: 'min(70vh, 640px)' }}>
          <NavRail label="Help sections" items={HELP_SECTIONS} active={active} onSelect={choose}>
            <hr className="my-2 border-border" />
            <Button
              size="sm"
              variant="ghost"
              className="justify-start"
              onClick={() => {
                onOpenChange(false);
                openSettings('feedback');
              }}
            >
              <SendIcon />
              Send feedback
            </Button>
          </NavRail>
          <div ref={setScroller} onScroll={onScroll} className="min-w-0 flex-1 overflow-y-auto pr-3" data-testid="help-content">
            <HelpContent />
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
