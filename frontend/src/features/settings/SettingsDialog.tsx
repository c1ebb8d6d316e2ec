import { useEffect, useState, type ReactNode } from 'react';
import {
  DatabaseIcon,
  KeyboardIcon,
  MessageSquareIcon,
  MicIcon,
  PlugIcon,
  SendIcon,
  SettingsIcon,
  ShieldIcon,
} from 'lucide-react';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { NavRail, type NavRailItem } from '../../components/ui/nav-rail';
import { isInsideShell, useAppVersion } from '../../lib/shell';
import type { SettingsDialogProps } from '../../providers/AppDialogsProvider';
import { AsrEngineMigrationNotice } from './AsrEngineMigrationNotice';
import { CaptureConfig } from './CaptureConfig';
import { DiagnosticsToggle, PrivacyConfig, ResetConfig, ShortcutsPanel } from './DataConfig';
import { FeedbackPanel } from './FeedbackPanel';
import { AboutConfig, AppearanceConfig, UpdatesConfig, ZoomConfig } from './GeneralConfig';
import { IntegrationsConfig } from './IntegrationsConfig';
import { ReadAloudConfig } from './ReadAloudConfig';
import { TtsInstallCard } from './TtsInstallCard';
import { VoiceControlConfig } from './VoiceControlConfig';

export const SETTINGS_TABS: ReadonlyArray<NavRailItem> = [
  { id: 'general', label: 'General', icon: SettingsIcon },
  { id: 'audio', label: 'Audio & Voice', icon: MicIcon },
  { id: 'voice-control', label: 'Voice control', icon: MessageSquareIcon },
  { id: 'integrations', label: 'Remote control', icon: PlugIcon },
  { id: 'shortcuts', label: 'Shortcuts', icon: KeyboardIcon },
  { id: 'data', label: 'Data & Reset', icon: DatabaseIcon },
  { id: 'privacy', label: 'Privacy', icon: ShieldIcon },
  { id: 'feedback', label: 'Feedback', icon: SendIcon },
];

const DEFAULT_TAB = 'general';

/** A tab's sections, separated by rules; a section that renders nothing leaves no gap. */
function Sections({ children }: { children: ReactNode }) {
  return <div className="divide-y divide-border [&>*]:py-6 [&>*:first-child]:pt-0 [&>*:empty]:hidden">{children}</div>;
}

/** Holds a boxed card in a section slot, so the slot's spacing falls around the box, not inside it. */
const CardSlot = ({ children }: { children: ReactNode }) => <div>{children}</div>;

/** The console's pre-service setup window, one tab per area. */
export function SettingsDialog({ open, onOpenChange, sessionId, onOpenHelp, initialTab }: SettingsDialogProps) {
  const version = useAppVersion();
  const [tab, setTab] = useState(initialTab || DEFAULT_TAB);

  useEffect(() => {
    if (open) setTab(initialTab || DEFAULT_TAB);
  }, [open, initialTab]);

  const content = (() => {
    switch (tab) {
      case 'audio':
        return (
          <Sections>
            <CaptureConfig />
            <CardSlot>
              <AsrEngineMigrationNotice />
            </CardSlot>
            <CardSlot>
              <TtsInstallCard showWhenInstalled />
            </CardSlot>
            <ReadAloudConfig />
          </Sections>
        );
      case 'voice-control':
        return <VoiceControlConfig sessionId={sessionId} />;
      case 'integrations':
        return <IntegrationsConfig sessionId={sessionId} onOpenHelp={onOpenHelp} />;
      case 'shortcuts':
        return <ShortcutsPanel />;
      case 'data':
        return <ResetConfig onClose={() => onOpenChange(false)} />;
      case 'privacy':
        return <PrivacyConfig />;
      case 'feedback':
        return (
          <Sections>
            <DiagnosticsToggle />
            <FeedbackPanel sessionId={sessionId} />
          </Sections>
        );
      default:
        return (
          <Sections>
            <AppearanceConfig />
            <ZoomConfig />
            {isInsideShell() && <UpdatesConfig />}
            <AboutConfig />
          </Sections>
        );
    }
  })();

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="flex max-w-[56rem] flex-col gap-4 sm:max-w-[56rem]" data-testid="settings-dialog">
        <DialogHeader>
          <DialogTitle>
            Settings <span className="ml-1 text-xs font-normal text-muted-foreground">v{version}</span>
          </DialogTitle>
          <DialogDescription>Pre-service setup. Live operation stays on the Control panel.</DialogDescription>
        </DialogHeader>
        <div className="flex gap-4" style={{ height: 'min(75vh, 640px)' }}>
          <NavRail label="Settings sections" items={SETTINGS_TABS} active={tab} onSelect={setTab} current="page" />
          <div className="min-w-0 flex-1 overflow-y-auto pr-2" data-testid="settings-content">
            {content}
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
