// The Output Center's rules: naming new outputs, counting live ones, portion sizes, monitor keys
// and the display links.
import { AppWindowIcon, MonitorIcon, RadioIcon, VideoIcon, type LucideIcon } from 'lucide-react';
import { NDI_DEFAULT_CHANNEL_ID, type OutputChannel, type OutputChannelType } from '../../lib/api';
import type { MonitorRow } from '../../lib/shell';

export const VIRTUAL_CAMERA_NAME = 'Virtual Camera';
export const DEFAULT_DEVICE_NAME = 'Veltrane Virtual Camera';
export const DEFAULT_WORDS_PER_PORTION = 12;

/** The outputs the Center lists: the roster without the service's hidden channel. */
export const visibleOutputs = (channels: readonly OutputChannel[]) => channels.filter((c) => c.id !== NDI_DEFAULT_CHANNEL_ID);

/** A new output's name: "Virtual Camera", or the base word and the first free number. */
export function nextOutputName(type: OutputChannelType, existing: readonly Pick<OutputChannel, 'name'>[], now = Date.now()): string {
  if (type === 'virtualcam') return VIRTUAL_CAMERA_NAME;
  const base = type === 'ndi' ? 'NDI' : 'Screen';
  const first = type === 'ndi' ? 1 : 2;
  const taken = new Set(existing.map((c) => (c.name ?? '').trim().toLowerCase()));
  for (let n = first; n < first + 100; n++) {
    const name = `${base} ${n}`;
    if (!taken.has(name.toLowerCase())) return name;
  }
  return `${base} ${now % 1000}`;
}

/** Live outputs: the main display when live, plus every enabled network output. */
export function liveCount(outputs: readonly OutputChannel[], displayLive: boolean): number {
  return (displayLive ? 1 : 0) + outputs.filter((c) => c.type === 'ndi' && c.enabled).length;
}

/** A words-per-portion entry as sent: 1 to 200, with anything not a number (or 0) counting as 1. */
export function clampWords(entry: string | number): number {
  const n = Math.floor(Number(entry));
  if (!Number.isFinite(n) || n <= 0) return 1;
  return Math.min(200, n);
}

/** How an output remembers its screen. */
export const monitorKey = (m: Pick<MonitorRow, 'name' | 'index'>) => m.name || `index:${m.index}`;
export const monitorLabel = (m: Pick<MonitorRow, 'name' | 'index'>) => m.name || `Screen ${m.index + 1}`;

export const WINDOW_TARGET = 'window';

/** The monitor a key names, or null. */
export const findMonitor = (monitors: readonly MonitorRow[], key: string | null | undefined) =>
  key && key !== WINDOW_TARGET ? (monitors.find((m) => monitorKey(m) === key) ?? null) : null;

/** True when two monitor lists differ in length or in any row. */
export function monitorsDiffer(a: readonly MonitorRow[], b: readonly MonitorRow[]): boolean {
  if (a.length !== b.length) return true;
  return a.some(
    (m, i) =>
      m.name !== b[i].name || m.index !== b[i].index || m.width !== b[i].width || m.height !== b[i].height || m.isPrimary !== b[i].isPrimary,
  );
}

/** The type icon of an output: network, camera, or a monitor / window by whether it has a monitor. */
export function outputTypeIcon(type: string, onMonitor: boolean): LucideIcon {
  if (type === 'ndi') return RadioIcon;
  if (type === 'virtualcam') return VideoIcon;
  return onMonitor ? MonitorIcon : AppWindowIcon;
}

/** A share base that a browser can open: http or https, in any letter case. */
export const isWebBase = (base: string) => /^https?:\/\//i.test(base);

export function mainDisplayLink(shareBase: string, session: string | null, sendBackground: boolean): string | null {
  if (!session) return null;
  return `${shareBase}/display/?session=${encodeURIComponent(session)}${sendBackground ? '' : '&bg=0'}`;
}

/** The label of a stored monitor key before the monitor list has come: its name, or "Screen " and its number. */
export function storedMonitorLabel(key: string): string {
  const m = /^index:(\d+)$/.exec(key);
  return m ? `Screen ${Number(m[1]) + 1}` : key;
}
