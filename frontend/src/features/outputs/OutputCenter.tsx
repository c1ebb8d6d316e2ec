import { useEffect, useRef, useState } from 'react';
import { toast } from '@/lib/toast';
import { MonitorIcon, PaletteIcon, PlugIcon, RadioIcon, VideoIcon, XIcon } from 'lucide-react';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { Switch } from '../../components/ui/switch';
import { fetchVirtualCamStatus, type OutputChannelType, type VirtualCamStatus } from '../../lib/api';
import { useOutputs, useOutputsBroadcast } from '../../lib/outputs';
import { isInsideShell, openExternalUrl } from '../../lib/shell';
import { getActivePreset, subscribeToActivePreset, type ThemePreset } from '../../lib/theme';
import { useAppDialogs, type OutputCenterProps } from '../../providers/AppDialogsProvider';
import { CloseCenterContext } from './cardParts';
import { CustomChannelCard } from './CustomChannelCard';
import { MainDisplayCard } from './MainDisplayCard';
import { DEFAULT_DEVICE_NAME, liveCount, nextOutputName, visibleOutputs } from './rules';
import { useDisplayUrls } from './useDisplayUrls';

export const FOCUS_DELAY_MS = 50;

/** Every output the session feeds, one card each, with adding and network sharing. */
export function OutputCenter({ open, onOpenChange, focusChannelId }: OutputCenterProps) {
  const { sessionId, channels, maxChannels, share, rosterLoaded, addChannel, toggleShare } = useOutputs();
  const { broadcast } = useOutputsBroadcast();
  const { openDesign, openSettings } = useAppDialogs();
  const { canOpenInBrowser, mainDisplayUrl } = useDisplayUrls();
  const [cam, setCam] = useState<VirtualCamStatus | null>(null);
  const [program, setProgram] = useState<ThemePreset | null>(() => getActivePreset());
  const [focused, setFocused] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const addingRef = useRef(false);
  const cards = useRef(new Map<string, HTMLDivElement | null>());

  const outputs = visibleOutputs(channels);
  const live = liveCount(outputs, broadcast.displayLive);
  const total = 1 + outputs.length;

  // The camera's status, once per opening; a late answer after closing is dropped.
  useEffect(() => {
    if (!open || !sessionId) return;
    let stopped = false;
    void fetchVirtualCamStatus(sessionId).then((status) => {
      if (!stopped) setCam(status);
    });
    return () => {
      stopped = true;
    };
  }, [open, sessionId]);

  useEffect(() => {
    if (!open) return;
    setProgram(getActivePreset());
    return subscribeToActivePreset((p) => setProgram(p));
  }, [open]);

  useEffect(() => {
    if (!open) {
      setFocused(null);
      return;
    }
    if (!focusChannelId) return;
    const timer = setTimeout(() => {
      setFocused(focusChannelId);
      cards.current.get(focusChannelId)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open, focusChannelId]);

  const camAvailable = cam?.available === true;
  const hasCamera = outputs.some((c) => c.type === 'virtualcam');
  const atLimit = outputs.length >= maxChannels;
  const addDisabled = !sessionId || !rosterLoaded || adding;

  const add = async (type: OutputChannelType) => {
    if (addingRef.current) return;
    addingRef.current = true;
    setAdding(true);
    try {
      const name = nextOutputName(type, outputs);
      const result = await addChannel({
        name,
        type,
        theme_id: null,
        theme: null,
        source_name: null,
        enabled: type !== 'external',
      });
      if (!result.channel) {
        toast.warning(`Couldn't add output — ${result.error}`);
        return;
      }
      const quoted = `"${result.channel.name}"`;
      if (type === 'ndi') toast.success(`${quoted} is broadcasting — pick it up in OBS or vMix`);
      else if (type === 'virtualcam')
        toast.success(
          cam?.registered
            ? `${quoted} is live — pick "${cam.device_name || DEFAULT_DEVICE_NAME}" in Zoom, Meet, Teams or OBS`
            : `${quoted} added — finish setup on the card to add it to Windows`,
        );
      else toast.success(`${quoted} added — pick a screen or open a new window`);
    } finally {
      addingRef.current = false;
      setAdding(false);
    }
  };

  const switchShare = async (enabled: boolean) => {
    const result = await toggleShare(enabled);
    if (result) toast.success(result.enabled ? 'Network sharing on' : 'Network sharing off');
    else toast.warning("Couldn't change network sharing");
  };

  const copyLink = async () => {
    if (!mainDisplayUrl) return;
    try {
      await navigator.clipboard.writeText(mainDisplayUrl);
    } catch {
      toast.warning('Couldn’t copy to the clipboard');
      return;
    }
    if (isInsideShell() && canOpenInBrowser) {
      void openExternalUrl(mainDisplayUrl);
      toast.success('Link copied · opened in browser');
    } else {
      toast.success('Display link copied');
    }
  };

  const close = () => onOpenChange(false);
  const setCard = (id: string) => (el: HTMLDivElement | null) => {
    cards.current.set(id, el);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        showCloseButton={false}
        className="flex h-[85vh] max-w-[1024px] flex-col gap-4 sm:max-w-[1024px]"
        data-testid="output-center"
      >
        <CloseCenterContext.Provider value={close}>
          <DialogHeader className="flex-row items-start justify-between gap-4 space-y-0">
            <div className="space-y-1">
              <DialogTitle>Outputs</DialogTitle>
              <DialogDescription>
                {sessionId ? `Every screen this workspace is feeding. ${live} of ${total} live.` : 'Loading outputs…'}
              </DialogDescription>
            </div>
            <div className="flex items-center gap-2">
              <Button
                size="sm"
                variant="outline"
                onClick={() => {
                  close();
                  openDesign({ returnTo: 'outputs' });
                }}
              >
                <PaletteIcon />
                Theme Designer
              </Button>
              <Button size="icon-sm" variant="ghost" title="Close" aria-label="Close" onClick={close}>
                <XIcon />
              </Button>
            </div>
          </DialogHeader>

          <div className="min-h-0 flex-1 overflow-y-auto pr-1">
            <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-3">
              <MainDisplayCard ref={setCard('main')} programPreset={program} highlighted={focused === 'main'} />
              {outputs.map((c) => (
                <CustomChannelCard key={c.id} ref={setCard(c.id)} channel={c} programPreset={program} highlighted={focused === c.id} />
              ))}
              <div
                data-testid="add-output"
                className="flex min-h-[12rem] flex-col items-center justify-center gap-3 rounded-lg border-2 border-dashed border-border p-4 text-center"
              >
                {atLimit ? (
                  <p className="text-sm text-muted-foreground">
                    Output limit reached ({maxChannels}). Remove one to add another.
                  </p>
                ) : (
                  <>
                    <p className="text-sm font-semibold">Add output</p>
                    <p className="text-xs text-muted-foreground">
                      A screen presents to a connected display or a new window; an NDI feed becomes a network source
                      {camAvailable ? '; a virtual camera appears in Zoom, Meet and Teams.' : '.'}
                    </p>
                    <div className="flex flex-wrap justify-center gap-2">
                      <Button size="sm" variant="outline" disabled={addDisabled} onClick={() => void add('external')}>
                        <MonitorIcon />
                        Screen
                      </Button>
                      <Button size="sm" variant="outline" disabled={addDisabled} onClick={() => void add('ndi')}>
                        <RadioIcon />
                        NDI feed
                      </Button>
                      {camAvailable && (
                        <Button
                          size="sm"
                          variant="outline"
                          disabled={addDisabled || hasCamera}
                          title={
                            hasCamera
                              ? 'Windows exposes a single virtual camera, and one is already set up'
                              : 'Add a virtual camera for Zoom, Meet, Teams or OBS'
                          }
                          onClick={() => void add('virtualcam')}
                        >
                          <VideoIcon />
                          Virtual camera
                        </Button>
                      )}
                    </div>
                  </>
                )}
              </div>
            </div>
          </div>

          <div className="flex flex-wrap items-center gap-4 border-t border-border pt-3 text-sm">
            {share && (
              <label className="flex items-center gap-2">
                <Switch aria-label="Share displays on network" checked={share.enabled} onCheckedChange={(on) => void switchShare(on)} />
                Share on network
              </label>
            )}
            {mainDisplayUrl && (
              <button
                type="button"
                title="Click to copy"
                onClick={() => void copyLink()}
                className="min-w-0 truncate rounded bg-subtle px-2 py-1 font-mono text-xs text-muted-foreground hover:text-foreground"
                data-testid="display-link"
              >
                {mainDisplayUrl}
              </button>
            )}
            <Button
              size="sm"
              variant="ghost"
              className="ml-auto"
              onClick={() => {
                close();
                openSettings('integrations');
              }}
            >
              <PlugIcon />
              Remote control (OSC · API)
            </Button>
          </div>
        </CloseCenterContext.Provider>
      </DialogContent>
    </Dialog>
  );
}
