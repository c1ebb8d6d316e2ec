import { createContext, useCallback, useContext, useMemo, useRef, useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { useOutputsBroadcast } from '../lib/outputs';
import type { ScriptureVerse } from '../lib/scripture';

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  sessionId: string | null;
  onOpenHelp: (section?: string) => void;
  initialTab?: string;
}

export interface HelpDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  initialSection: string;
}

export interface OutputCenterProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  focusChannelId: string | null;
}

export interface ThemeDesignerDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  lastVerse: ScriptureVerse | null;
  sessionId: string | null;
  initialThemeId: string | null;
  /** Grows with every request to open the designer, so a theme asked for again while it is open is opened again. */
  themeRequest?: number;
}

/** The application dialogs the provider mounts once; a dialog not given is simply not available. */
export interface AppDialogComponents {
  settings?: ComponentType<SettingsDialogProps>;
  help?: ComponentType<HelpDialogProps>;
  outputs?: ComponentType<OutputCenterProps>;
  design?: ComponentType<ThemeDesignerDialogProps>;
}

export interface OpenDesignOptions {
  themeId?: string | null;
  returnTo?: string | null;
}

interface AppDialogsContextValue {
  openSettings: (tab?: string) => void;
  openHelp: (section?: string) => void;
  openOutputs: (channelId?: string | null) => void;
  openDesign: (options?: OpenDesignOptions) => void;
  setSessionId: (sessionId: string | null) => void;
  sessionId: string | null;
}

const noop = () => {};

const AppDialogsContext = createContext<AppDialogsContextValue>({
  openSettings: noop,
  openHelp: noop,
  openOutputs: noop,
  openDesign: noop,
  setSessionId: noop,
  sessionId: null,
});

export const DEFAULT_HELP_SECTION = 'ndi-obs';

const NO_DIALOGS: AppDialogComponents = {};

export function AppDialogsProvider({
  children,
  dialogs = {},
  audience = false,
}: {
  children?: ReactNode;
  dialogs?: AppDialogComponents;
  /** An audience page (a display): no dialog may ever show on it. */
  audience?: boolean;
}) {
  const [sessionId, setSessionId] = useState<string | null>(null);

  const [settings, setSettings] = useState<{ open: boolean; tab?: string }>({ open: false });
  const [help, setHelp] = useState({ open: false, section: DEFAULT_HELP_SECTION });
  const [outputs, setOutputs] = useState<{ open: boolean; channelId: string | null }>({
    open: false,
    channelId: null,
  });
  const [design, setDesign] = useState<{
    open: boolean;
    themeId: string | null;
    returnTo: string | null;
    request: number;
  }>({ open: false, themeId: null, returnTo: null, request: 0 });
  const designRef = useRef(design);
  designRef.current = design;

  const openOutputs = useCallback((channelId?: string | null) => {
    setOutputs({ open: true, channelId: channelId ?? null });
  }, []);
  const openSettings = useCallback(
    (tab?: string) => {
      if (tab === 'outputs') openOutputs();
      else setSettings({ open: true, tab });
    },
    [openOutputs],
  );
  const openHelp = useCallback((section?: string) => {
    setHelp({ open: true, section: section || DEFAULT_HELP_SECTION });
  }, []);
  const openDesign = useCallback((options?: OpenDesignOptions) => {
    setDesign((d) => ({ open: true, themeId: options?.themeId ?? null, returnTo: options?.returnTo ?? null, request: d.request + 1 }));
  }, []);

  const onDesignOpenChange = useCallback(
    (open: boolean) => {
      if (open) {
        setDesign((d) => ({ ...d, open: true }));
        return;
      }
      const { returnTo } = designRef.current;
      setDesign((d) => ({ open: false, themeId: null, returnTo: null, request: d.request }));
      if (returnTo === 'outputs') openOutputs();
    },
    [openOutputs],
  );

  const value = useMemo(
    () => ({ openSettings, openHelp, openOutputs, openDesign, setSessionId, sessionId }),
    [openSettings, openHelp, openOutputs, openDesign, sessionId],
  );

  const { settings: Settings, help: Help, outputs: Outputs, design: Design } = audience ? NO_DIALOGS : dialogs;
  return (
    <AppDialogsContext.Provider value={value}>
      {children}
      {Settings && (
        <Settings
          open={settings.open}
          onOpenChange={(open) => setSettings((s) => ({ ...s, open }))}
          sessionId={sessionId}
          onOpenHelp={openHelp}
          initialTab={settings.tab}
        />
      )}
      {Help && (
        <Help
          open={help.open}
          onOpenChange={(open) => setHelp((h) => ({ ...h, open }))}
          initialSection={help.section}
        />
      )}
      {Outputs && (
        <Outputs
          open={outputs.open}
          onOpenChange={(open) => setOutputs((o) => ({ ...o, open }))}
          focusChannelId={outputs.channelId}
        />
      )}
      {Design && (
        <DesignWithLastVerse
          Design={Design}
          open={design.open}
          onOpenChange={onDesignOpenChange}
          sessionId={sessionId}
          initialThemeId={design.themeId}
          themeRequest={design.request}
        />
      )}
    </AppDialogsContext.Provider>
  );
}

/** The designer with the verse on air: only it follows the broadcast state, not the provider around the page. */
function DesignWithLastVerse({ Design, ...props }: Omit<ThemeDesignerDialogProps, 'lastVerse'> & { Design: ComponentType<ThemeDesignerDialogProps> }) {
  const { broadcast } = useOutputsBroadcast();
  return <Design {...props} lastVerse={broadcast.programVerse ?? null} />;
}

export function useAppDialogs(): AppDialogsContextValue {
  return useContext(AppDialogsContext);
}
