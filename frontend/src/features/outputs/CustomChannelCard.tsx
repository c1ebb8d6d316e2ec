import { forwardRef, useCallback, useEffect, useState } from 'react';
import { toast } from '@/lib/toast';
import { Button } from '../../components/ui/button';
import { OutputPreviewTile, resolveChannelPreset } from '../../components/stage';
import { externalChannelUrl, fetchVirtualCamStatus, type OutputChannel, type VirtualCamStatus } from '../../lib/api';
import { useOutputs, useOutputsBroadcast } from '../../lib/outputs';
import { closeDisplayWindow, exitDisplayFullscreen, isInsideShell, openExternalUrl, registerVirtualCamera } from '../../lib/shell';
import { getPresetById, isServerRendered, type ThemePreset } from '../../lib/theme';
import { useAppDialogs } from '../../providers/AppDialogsProvider';
import {
  CheckboxButton,
  OutputActionsMenu,
  OutputCard,
  OutputThemeChip,
  PortionsControl,
  RenameField,
  StatusPill,
  useOpenDesigner,
  type OutputMenuActions,
  type StatusTone,
} from './cardParts';
import { NOT_READY, copyText, monitorArgument, presentDisplay } from './present';
import { DEFAULT_DEVICE_NAME, WINDOW_TARGET, outputTypeIcon } from './rules';
import { ScreenTargetPicker } from './ScreenTargetPicker';
import { closeBrowserDisplay, useDisplayUrls } from './useDisplayUrls';


/** A channel's status pill: only server-rendered outputs have one. */
export function channelStatus(
  channel: Pick<OutputChannel, 'type' | 'enabled'>,
  displayLive: boolean,
  cam: VirtualCamStatus | null,
): { tone: StatusTone; text: string } | null {
  if (!isServerRendered(channel.type)) return null;
  if (!channel.enabled) return { tone: 'off', text: 'OFF' };
  if (channel.type === 'virtualcam' && cam && !cam.registered) return { tone: 'warn', text: 'SETUP' };
  return displayLive ? { tone: 'live', text: 'LIVE' } : { tone: 'blanked', text: 'BLANKED' };
}

/** One output channel kept by the service: a screen, a network feed or the virtual camera. */
export const CustomChannelCard = forwardRef<HTMLDivElement, { channel: OutputChannel; programPreset: ThemePreset | null; highlighted?: boolean }>(
  function CustomChannelCard({ channel, programPreset, highlighted = false }, ref) {
    const { sessionId, patchChannel, removeChannel } = useOutputs();
    const { broadcast } = useOutputsBroadcast();
    const { shareBase, canOpenInBrowser } = useDisplayUrls();
    const { openHelp } = useAppDialogs();
    const openDesigner = useOpenDesigner();
    const inShell = isInsideShell();
    const [cam, setCam] = useState<VirtualCamStatus | null>(null);
    const [registering, setRegistering] = useState(false);
    const quoted = `"${channel.name}"`;

    const loadCam = useCallback(async () => {
      if (channel.type !== 'virtualcam' || !sessionId) return;
      const status = await fetchVirtualCamStatus(sessionId);
      if (status) setCam(status);
    }, [channel.type, sessionId]);
    useEffect(() => void loadCam(), [loadCam]);

    const patch = async (changes: Parameters<typeof patchChannel>[1], failure: string) => {
      const result = await patchChannel(channel.id, changes);
      if (result.error) toast.warning(`${failure} — ${result.error}`);
      return !result.error;
    };

    const theme = resolveChannelPreset(channel, programPreset);
    const status = channelStatus(channel, broadcast.displayLive, cam);
    const dimmed = (isServerRendered(channel.type) && !channel.enabled) || !broadcast.displayLive;
    const deviceName = cam?.device_name || DEFAULT_DEVICE_NAME;
    const relativeLink = sessionId ? externalChannelUrl(sessionId, channel) : null;
    const absoluteLink = relativeLink ? `${shareBase}${relativeLink}` : null;

    const present = async (target: string | null) => {
      if (!sessionId) return;
      if (target !== (channel.target ?? null)) await patch({ target }, "Couldn't set screen");
      await presentDisplay(
        sessionId,
        {
          channel: channel.id,
          theme: channel.theme_id || null,
          monitor: monitorArgument(target),
          sendBackground: channel.send_background ?? true,
        },
        { channelId: channel.id, url: relativeLink ? new URL(relativeLink, window.location.href).href : null },
      );
    };

    const register = async () => {
      setRegistering(true);
      try {
        const outcome = await registerVirtualCamera();
        if (outcome.registered) {
          toast.success(`Added to Windows — pick "${deviceName}" in Zoom, Meet, Teams or OBS`, {
            description: 'Fully quit and reopen any of those apps that are already open (browsers included), so they see the new camera.',
          });
          await loadCam();
        } else if (outcome.declined) {
          toast.info(outcome.message || 'Windows needs your approval to add the camera. Try again when ready.');
        } else {
          toast.warning(outcome.message || "Couldn't add the camera to Windows.");
        }
      } finally {
        setRegistering(false);
      }
    };

    const remove = async () => {
      if (sessionId) await closeDisplayWindow(sessionId, channel.id);
      closeBrowserDisplay(channel.id);
      if (await removeChannel(channel.id)) toast.success(`Output ${quoted} removed`);
      else toast.warning("Couldn't remove output");
    };

    const ownTheme = channel.theme_id ? () => openDesigner(channel.theme_id!) : undefined;
    let actions: OutputMenuActions;
    if (channel.type === 'virtualcam') {
      actions = { editTheme: ownTheme, help: { label: 'How to select it in Zoom / OBS', run: () => openHelp('virtual-camera') }, remove };
    } else if (channel.type === 'ndi') {
      actions = {
        copy: { label: 'Copy NDI source name', run: () => void copyText(channel.source_name || channel.name, 'NDI source name copied') },
        editTheme: ownTheme,
        help: { label: 'NDI setup help', run: () => openHelp('ndi-obs') },
        remove,
      };
    } else {
      const sendBackground = channel.send_background ?? true;
      actions = {
        openInBrowser: inShell
          ? { disabled: !canOpenInBrowser, run: () => (absoluteLink ? void openExternalUrl(absoluteLink) : void toast.warning(NOT_READY)) }
          : undefined,
        copy: { label: 'Copy display URL', run: () => (absoluteLink ? void copyText(absoluteLink, 'Display URL copied') : void toast.warning(NOT_READY)) },
        editTheme: ownTheme,
        sendBackground: { checked: sendBackground, toggle: () => void patch({ send_background: !sendBackground }, "Couldn't toggle") },
        exitFullscreen:
          inShell && sessionId
            ? () =>
                void exitDisplayFullscreen(sessionId, channel.id).then((ok) => {
                  if (ok) toast.success(`${quoted} is a window again`);
                })
            : undefined,
        close:
          inShell && sessionId
            ? () =>
                void closeDisplayWindow(sessionId, channel.id).then((ok) => {
                  closeBrowserDisplay(channel.id);
                  if (ok) toast.success(`${quoted} closed`);
                  else toast.info(`${quoted} was not open`);
                })
            : undefined,
        remove,
      };
    }

    const chooseTheme = (id: string | null) => {
      const record = id ? getPresetById(id) : null;
      void patch({ theme_id: id, theme: record }, "Couldn't set theme");
    };

    return (
      <OutputCard
        ref={ref}
        testId={`output-card-${channel.id}`}
        highlighted={highlighted}
        icon={outputTypeIcon(channel.type, !!channel.target && channel.target !== WINDOW_TARGET)}
        name={
          <RenameField name={channel.name} onCommit={(next) => patch({ name: next }, "Couldn't rename")} />
        }
        status={
          status && (
            <StatusPill
              tone={status.tone}
              text={status.text}
              toggleTitle={`Toggle ${channel.name}`}
              onToggle={() => void patch({ enabled: !channel.enabled }, "Couldn't toggle")}
            />
          )
        }
        menu={<OutputActionsMenu actions={actions} />}
        preview={<OutputPreviewTile preset={theme} dimmed={dimmed} />}
        actions={
          <>
            {channel.type === 'virtualcam' &&
              (cam && !cam.registered ? (
                <Button
                  size="sm"
                  onClick={() => void register()}
                  disabled={registering}
                  title="Register the camera with Windows (asks for administrator approval once)"
                >
                  {registering ? 'Waiting…' : 'Enable in Windows'}
                </Button>
              ) : (
                <span className="text-xs text-muted-foreground" title={`Select "${deviceName}" in the camera list of Zoom, Meet, Teams or OBS`}>
                  Select {deviceName}
                </span>
              ))}
            {channel.type === 'ndi' && (
              <CheckboxButton
                checked={channel.send_background === false}
                onChange={(checked) => void patch({ send_background: !checked }, "Couldn't toggle")}
                label={`Transparent background for ${channel.name}`}
                title="Transparent background (for NDI alpha keying in OBS/vMix)"
              >
                Transparent BG
              </CheckboxButton>
            )}
            {channel.type === 'external' && <ScreenTargetPicker target={channel.target ?? null} onPresent={(t) => void present(t)} />}
            <OutputThemeChip value={channel.theme_id ?? null} onChange={chooseTheme} allowFollowProgram />
          </>
        }
        footer={<PortionsControl channel={channel} />}
      />
    );
  },
);
