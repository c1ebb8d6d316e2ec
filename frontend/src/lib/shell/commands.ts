// One wrapper per shell command. Every wrapper also works in a plain browser: it gives a fallback
// instead of failing, and a failed call is written to the console as a warning that names the wrapper.
import { hasShellGlobals, invoke, isInsideShell } from './bridge';

export interface MonitorRow {
  name: string | null;
  index: number;
  width: number;
  height: number;
  isPrimary: boolean;
}

interface MonitorInfo {
  name?: string | null;
  index: number;
  width: number;
  height: number;
  is_primary: boolean;
}

export interface DisplayWindowOutcome {
  ok: boolean;
  fellBackToWindow: boolean;
  monitorName: string | null;
  coversControlWindow: boolean;
}

export interface OpenDisplayOptions {
  channel?: string | null;
  theme?: string | null;
  monitor?: string | null;
  fullscreen?: boolean | null;
  sendBackground?: boolean | null;
}

export interface VirtualCameraOutcome {
  registered: boolean;
  declined: boolean;
  message: string | null;
}

export interface ResetAppDataOptions {
  wipeModels: boolean;
  wipeAll: boolean;
  quit: boolean;
}

const FAILED_DISPLAY_OUTCOME: DisplayWindowOutcome = {
  ok: false,
  fellBackToWindow: false,
  monitorName: null,
  coversControlWindow: false,
};

export const VIRTUAL_CAMERA_NEEDS_APP_MESSAGE =
  'Enabling the camera in Windows needs the Veltrane desktop app — a browser tab can’t register a system device.';

/** The text of a rejection: the shell rejects with its error string. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === 'string' ? err : String(err);
}

export async function listMonitors(): Promise<MonitorRow[]> {
  if (!isInsideShell()) return [];
  try {
    const rows = await invoke<MonitorInfo[]>('list_monitors');
    return (Array.isArray(rows) ? rows : []).map((m) => ({
      name: m.name ?? null,
      index: m.index,
      width: m.width,
      height: m.height,
      isPrimary: m.is_primary === true,
    }));
  } catch (err) {
    console.warn('listMonitors failed:', err);
    return [];
  }
}

export async function openDisplayWindow(session: string, options: OpenDisplayOptions = {}): Promise<DisplayWindowOutcome> {
  if (!isInsideShell()) return { ...FAILED_DISPLAY_OUTCOME };
  try {
    const answer = await invoke<{ fell_back_to_window?: boolean; monitor_name?: string | null; covers_control_window?: boolean }>(
      'open_display_window',
      {
        session,
        channel: options.channel ?? null,
        theme: options.theme ?? null,
        monitor: options.monitor ?? null,
        fullscreen: options.fullscreen ?? null,
        sendBackground: options.sendBackground ?? null,
      },
    );
    return {
      ok: true,
      fellBackToWindow: answer?.fell_back_to_window === true,
      monitorName: answer?.monitor_name ?? null,
      coversControlWindow: answer?.covers_control_window === true,
    };
  } catch (err) {
    console.warn('openDisplayWindow failed:', err);
    return { ...FAILED_DISPLAY_OUTCOME };
  }
}

async function displayCommand(name: string, command: string, session: string, channel?: string | null): Promise<boolean> {
  if (!isInsideShell()) return false;
  try {
    return (await invoke<boolean>(command, { session, channel: channel ?? null })) === true;
  } catch (err) {
    console.warn(`${name} failed:`, err);
    return false;
  }
}

export function closeDisplayWindow(session: string, channel?: string | null): Promise<boolean> {
  return displayCommand('closeDisplayWindow', 'close_display_window', session, channel);
}

export function exitDisplayFullscreen(session: string, channel?: string | null): Promise<boolean> {
  return displayCommand('exitDisplayFullscreen', 'exit_display_fullscreen', session, channel);
}

/** Only web links leave the app: anything but an absolute http(s) address is refused. */
function isWebLink(address: string): boolean {
  try {
    const { protocol } = new URL(address);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/**
 * Opens a web link in the user's browser: through the shell inside it, in a new browsing context
 * outside. Gives false for an empty or non-web address, and when the shell refused the link
 * (it is then not opened inside the app instead).
 */
export async function openExternalUrl(address: string): Promise<boolean> {
  if (!address) return false;
  if (!isWebLink(address)) {
    console.warn('openExternalUrl refused a non-web address:', address);
    return false;
  }
  if (!isInsideShell()) {
    window.open(address, '_blank', 'noopener,noreferrer');
    return true;
  }
  try {
    await invoke('open_external_url', { url: address });
    return true;
  } catch (err) {
    console.warn('openExternalUrl failed:', err);
    return false;
  }
}

export async function openMicrophoneSettings(): Promise<boolean> {
  if (!isInsideShell()) return false;
  try {
    await invoke('open_microphone_settings');
    return true;
  } catch (err) {
    console.warn('openMicrophoneSettings failed:', err);
    return false;
  }
}

function cameraOutcome(answer: Partial<VirtualCameraOutcome> | null | undefined): VirtualCameraOutcome {
  return {
    registered: answer?.registered === true,
    declined: answer?.declined === true,
    message: typeof answer?.message === 'string' ? answer.message : null,
  };
}

export async function registerVirtualCamera(): Promise<VirtualCameraOutcome> {
  if (!hasShellGlobals()) return { registered: false, declined: false, message: VIRTUAL_CAMERA_NEEDS_APP_MESSAGE };
  try {
    return cameraOutcome(await invoke<VirtualCameraOutcome>('register_virtual_camera'));
  } catch (err) {
    console.warn('registerVirtualCamera failed:', err);
    return { registered: false, declined: false, message: errorText(err) };
  }
}

export async function unregisterVirtualCamera(): Promise<VirtualCameraOutcome> {
  if (!hasShellGlobals()) return { registered: false, declined: false, message: null };
  try {
    return cameraOutcome(await invoke<VirtualCameraOutcome>('unregister_virtual_camera'));
  } catch (err) {
    console.warn('unregisterVirtualCamera failed:', err);
    return { registered: true, declined: false, message: errorText(err) };
  }
}

/** Asks the shell to delete app data; the shell then exits or restarts. Failures reach the caller. */
export async function resetAppData(options: ResetAppDataOptions): Promise<void> {
  if (!isInsideShell()) return;
  await invoke('reset_app_data', {
    wipeModels: options.wipeModels === true,
    wipeAll: options.wipeAll === true,
    quit: options.quit === true,
  });
}

export async function dismissSplash(): Promise<void> {
  if (!isInsideShell()) return;
  try {
    await invoke('dismiss_splash');
  } catch (err) {
    console.warn('dismissSplash failed (likely already dismissed):', err);
  }
}

export async function relaunchApp(): Promise<void> {
  if (!isInsideShell()) return;
  try {
    await invoke('process|restart');
  } catch (err) {
    console.warn('relaunchApp failed:', err);
  }
}
