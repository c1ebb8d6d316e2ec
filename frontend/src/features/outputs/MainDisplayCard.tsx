import { forwardRef } from 'react';
import { toast } from '@/lib/toast';
import { OutputPreviewTile } from '../../components/stage';
import { useOutputs, useOutputsBroadcast } from '../../lib/outputs';
import { closeDisplayWindow, exitDisplayFullscreen, isInsideShell, openExternalUrl } from '../../lib/shell';
import { getPresetById, setMainTheme, type ThemePreset } from '../../lib/theme';
import { OutputActionsMenu, OutputCard, OutputThemeChip, RenameField, StatusPill, useOpenDesigner } from './cardParts';
import { NOT_READY, copyText, monitorArgument, presentDisplay } from './present';
import { outputTypeIcon } from './rules';
import { ScreenTargetPicker } from './ScreenTargetPicker';
import { useDisplayUrls } from './useDisplayUrls';


/** The console's own display, always present. */
export const MainDisplayCard = forwardRef<HTMLDivElement, { programPreset: ThemePreset | null; highlighted?: boolean }>(function MainDisplayCard(
  { programPreset, highlighted = false },
  ref,
) {
  const outputs = useOutputs();
  const { sessionId, mainDisplayName, renameMainDisplay, mainDisplayMonitor, setMainDisplayMonitor, mainDisplayBackground, setMainDisplayBackground } =
    outputs;
  const { broadcast } = useOutputsBroadcast();
  const { canOpenInBrowser, mainDisplayUrl } = useDisplayUrls();
  const openDesigner = useOpenDesigner();
  const inShell = isInsideShell();
  const live = broadcast.displayLive;

  const present = async (target: string | null) => {
    if (!sessionId) return;
    if (target !== mainDisplayMonitor) setMainDisplayMonitor(target);
    await presentDisplay(
      sessionId,
      { monitor: monitorArgument(target), sendBackground: mainDisplayBackground },
      // The link is built on the service's share address: a browser opens it only when that is a web address.
      { channelId: 'main', url: canOpenInBrowser ? mainDisplayUrl : null },
    );
  };

  const chooseTheme = async (id: string | null) => {
    const theme = id ? getPresetById(id) : null;
    if (!theme) return;
    await setMainTheme(sessionId, theme);
    toast.success(`Program theme: ${theme.name}`);
  };

  const toggle = broadcast.onToggleDisplayLive;

  return (
    <OutputCard
      ref={ref}
      testId="output-card-main"
      highlighted={highlighted}
      icon={outputTypeIcon('main', true)}
      name={
        <RenameField
          name={mainDisplayName}
          onCommit={(next) => {
            renameMainDisplay(next);
            return true;
          }}
        />
      }
      status={
        <StatusPill
          tone={live ? 'live' : 'blanked'}
          text={live ? 'LIVE' : 'BLANKED'}
          toggleTitle={toggle ? 'Toggle audience output (live or blanked)' : undefined}
          onToggle={toggle ?? undefined}
        />
      }
      menu={
        <OutputActionsMenu
          actions={{
            openInBrowser: inShell
              ? {
                  disabled: !canOpenInBrowser,
                  run: () => (mainDisplayUrl ? void openExternalUrl(mainDisplayUrl) : void toast.warning(NOT_READY)),
                }
              : undefined,
            copy: {
              label: 'Copy display URL',
              run: () => (mainDisplayUrl ? void copyText(mainDisplayUrl, 'Display link copied') : void toast.warning(NOT_READY)),
            },
            editTheme: programPreset ? () => openDesigner(programPreset.id) : undefined,
            sendBackground: { checked: mainDisplayBackground, toggle: () => setMainDisplayBackground(!mainDisplayBackground) },
            exitFullscreen:
              inShell && sessionId
                ? () =>
                    void exitDisplayFullscreen(sessionId).then((ok) => {
                      if (ok) toast.success('Main Display is a window again');
                    })
                : undefined,
            close:
              inShell && sessionId
                ? () =>
                    void closeDisplayWindow(sessionId).then((ok) =>
                      ok ? toast.success('Main Display closed') : toast.info('Main Display was not open'),
                    )
                : undefined,
          }}
        />
      }
      preview={<OutputPreviewTile preset={programPreset} dimmed={!live} />}
      actions={
        <>
          <ScreenTargetPicker target={mainDisplayMonitor} onPresent={(t) => void present(t)} />
          <OutputThemeChip value={programPreset?.id ?? null} onChange={(id) => void chooseTheme(id)} allowFollowProgram={false} />
        </>
      }
    />
  );
});
