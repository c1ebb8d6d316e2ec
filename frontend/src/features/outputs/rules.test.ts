import { describe, expect, it } from 'vitest';
import { AppWindowIcon, MonitorIcon, RadioIcon, VideoIcon } from 'lucide-react';
import type { OutputChannel } from '../../lib/api';
import { channelStatus } from './CustomChannelCard';
import { filterThemes } from './ThemePicker';
import { clampWords, findMonitor, isWebBase, liveCount, mainDisplayLink, monitorsDiffer, nextOutputName, outputTypeIcon, storedMonitorLabel, visibleOutputs } from './rules';
import { BUILTIN_PRESETS, type ThemePreset } from '../../lib/theme';

const channel = (over: Partial<OutputChannel>): OutputChannel => ({
  id: 'ch',
  name: 'X',
  type: 'external',
  theme_id: null,
  theme: null,
  source_name: null,
  enabled: true,
  ...over,
});

describe('naming a new output', () => {
  it.each([
    ['external', [], 'Screen 2'],
    ['external', ['screen 2'], 'Screen 3'],
    ['external', ['  SCREEN 2 ', 'Screen 3'], 'Screen 4'],
    ['ndi', [], 'NDI 1'],
    ['ndi', ['NDI 1', 'Screen 2'], 'NDI 2'],
    ['virtualcam', ['Virtual Camera'], 'Virtual Camera'],
  ] as const)('%s with %j is named %s', (type, names, expected) => {
    expect(nextOutputName(type, names.map((name) => ({ name })))).toBe(expected);
  });

  it('falls back to the time when a hundred numbers are taken', () => {
    const taken = Array.from({ length: 100 }, (_, i) => ({ name: `NDI ${i + 1}` }));
    expect(nextOutputName('ndi', taken, 1_700_000_123_456)).toBe('NDI 456');
  });
});

describe('counting', () => {
  const roster = [
    channel({ id: 'default', type: 'ndi' }),
    channel({ id: 'a', type: 'ndi', enabled: true }),
    channel({ id: 'b', type: 'ndi', enabled: false }),
    channel({ id: 'c', type: 'external', enabled: true }),
    channel({ id: 'd', type: 'virtualcam', enabled: true }),
  ];

  it('never lists the hidden default channel', () => {
    expect(visibleOutputs(roster).map((c) => c.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('counts the live display and enabled network outputs only', () => {
    expect(liveCount(visibleOutputs(roster), true)).toBe(2);
    expect(liveCount(visibleOutputs(roster), false)).toBe(1);
  });
});

it.each([
  ['0', 1],
  ['500', 200],
  ['abc', 1],
  ['', 1],
  ['-3', 1],
  ['7', 7],
  [200, 200],
])('a words-per-portion entry of %j is sent as %d', (entry, sent) => {
  expect(clampWords(entry)).toBe(sent);
});

describe('status pills', () => {
  const cam = (registered: boolean) => ({ available: true, registered, device_name: 'Cam' });
  it.each([
    ['a screen', null, channel({ type: 'external' }), true, null],
    ['a switched-off feed', 'OFF', channel({ type: 'ndi', enabled: false }), true, null],
    ['a feed, display live', 'LIVE', channel({ type: 'ndi' }), true, null],
    ['a feed, display blanked', 'BLANKED', channel({ type: 'ndi' }), false, null],
    ['an unregistered camera', 'SETUP', channel({ type: 'virtualcam' }), true, cam(false)],
    ['a switched-off unregistered camera', 'OFF', channel({ type: 'virtualcam', enabled: false }), true, cam(false)],
    ['a registered camera', 'LIVE', channel({ type: 'virtualcam' }), true, cam(true)],
  ])('%s shows %s', (_label, text, c, live, status) => {
    expect(channelStatus(c, live, status)?.text ?? null).toBe(text);
  });
});

describe('screens and links', () => {
  const monitors = [
    { name: 'DELL U2720Q', index: 0, width: 3840, height: 2160, isPrimary: true },
    { name: null, index: 1, width: 1920, height: 1080, isPrimary: false },
  ];

  it.each([
    ['HDMI-2', 'HDMI-2'],
    ['index:0', 'Screen 1'],
    ['index:3', 'Screen 4'],
  ])('before the list comes, the stored key %s reads %s', (key, label) => {
    expect(storedMonitorLabel(key)).toBe(label);
  });

  it('finds monitors by name or list index, never for a window target', () => {
    expect(findMonitor(monitors, 'DELL U2720Q')?.index).toBe(0);
    expect(findMonitor(monitors, 'index:1')?.width).toBe(1920);
    expect(findMonitor(monitors, 'index:2')).toBeNull();
    expect(findMonitor(monitors, 'window')).toBeNull();
  });

  it('notices a changed monitor list only when a row or the length differs', () => {
    expect(monitorsDiffer(monitors, monitors.map((m) => ({ ...m })))).toBe(false);
    expect(monitorsDiffer(monitors, [monitors[0], { ...monitors[1], isPrimary: true }])).toBe(true);
    expect(monitorsDiffer(monitors, monitors.slice(0, 1))).toBe(true);
  });

  it('picks the type icon', () => {
    expect(outputTypeIcon('ndi', true)).toBe(RadioIcon);
    expect(outputTypeIcon('virtualcam', false)).toBe(VideoIcon);
    expect(outputTypeIcon('external', true)).toBe(MonitorIcon);
    expect(outputTypeIcon('external', false)).toBe(AppWindowIcon);
  });

  it('builds the main display link and tells which bases a browser can open', () => {
    expect(mainDisplayLink('http://192.168.1.5:8000', 'AB C', true)).toBe('http://192.168.1.5:8000/display/?session=AB%20C');
    expect(mainDisplayLink('http://h', 'S1', false)).toBe('http://h/display/?session=S1&bg=0');
    expect(mainDisplayLink('http://h', null, true)).toBeNull();
    expect(isWebBase('HTTPS://host')).toBe(true);
    expect(isWebBase('veltrane://localhost')).toBe(false);
  });
});

describe('theme picker search', () => {
  const saved = { ...BUILTIN_PRESETS[0], builtin: false, id: 'preset-1-1', name: 'Easter Morning' } as ThemePreset;
  it('matches trimmed, lower-cased names and keeps built-in and saved themes apart', () => {
    const all = [...BUILTIN_PRESETS, saved];
    expect(filterThemes(all, '  easter ')).toEqual({ builtIn: [], saved: [saved] });
    expect(filterThemes(all, '').builtIn).toHaveLength(BUILTIN_PRESETS.length);
    expect(filterThemes(all, 'zzz')).toEqual({ builtIn: [], saved: [] });
  });
});
