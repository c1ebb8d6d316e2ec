import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkForUpdate,
  closeDisplayWindow,
  closeWindow,
  dismissSplash,
  downloadAndInstallUpdate,
  exitDisplayFullscreen,
  getDesktopOsClass,
  getRuntimeVersion,
  invoke,
  isWinLinuxDesktopShell,
  isMacDesktopShell,
  isWindowMaximized,
  listMonitors,
  minimizeWindow,
  nextDownloadProgress,
  onDeepLink,
  onWindowResized,
  openDisplayWindow,
  openExternalUrl,
  openMicrophoneSettings,
  parseVeltraneDeepLink,
  registerVirtualCamera,
  relaunchApp,
  resetAppData,
  startWindowDrag,
  toggleMaximizeWindow,
  unregisterVirtualCamera,
  updateErrorMessage,
  type DownloadProgress,
  type UpdaterDownloadEvent,
} from '.';
import { resetPendingUpdateForTests } from './updates';

type Handler = (e: { event: string; payload: unknown }) => void;

/** A stand-in for the shell's page API: answers per command, records calls, and emits events. */
function fakeShell(answers: Record<string, unknown | ((args: unknown) => unknown)> = {}) {
  const calls: Array<[string, unknown]> = [];
  const listeners = new Map<string, Set<Handler>>();
  const api = {
    invoke: vi.fn(async (command: string, args?: unknown) => {
      calls.push([command, args]);
      if (!(command in answers)) throw `command ${command} not allowed`;
      const answer = answers[command];
      return typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : answer;
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    }),
    label: 'main',
  };
  (window as unknown as { __VELTRANE_SHELL__: unknown }).__VELTRANE_SHELL__ = api;
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h({ event, payload }));
  return { api, calls, emit, listeners };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetPendingUpdateForTests();
});
afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__;
  delete (window as unknown as Record<string, unknown>).__VELTRANE_IPC__;
});

describe('outside the shell every wrapper gives its fallback without calling anything', () => {
  it.each([
    ['listMonitors', () => listMonitors(), []],
    ['openDisplayWindow', () => openDisplayWindow('S'), { ok: false, fellBackToWindow: false, monitorName: null, coversControlWindow: false }],
    ['closeDisplayWindow', () => closeDisplayWindow('S', 'main'), false],
    ['exitDisplayFullscreen', () => exitDisplayFullscreen('S'), false],
    ['openMicrophoneSettings', () => openMicrophoneSettings(), false],
    [
      'registerVirtualCamera',
      () => registerVirtualCamera(),
      {
        registered: false,
        declined: false,
        message: 'Enabling the camera in Windows needs the Veltrane desktop app — a browser tab can’t register a system device.',
      },
    ],
    ['unregisterVirtualCamera', () => unregisterVirtualCamera(), { registered: false, declined: false, message: null }],
    ['resetAppData', () => resetAppData({ wipeModels: true, wipeAll: false, quit: true }), undefined],
    ['dismissSplash', () => dismissSplash(), undefined],
    ['relaunchApp', () => relaunchApp(), undefined],
    ['isWindowMaximized', () => isWindowMaximized(), false],
    ['minimizeWindow', () => minimizeWindow(), undefined],
    ['checkForUpdate', () => checkForUpdate({ throwOnError: true }), null],
    ['getRuntimeVersion', () => getRuntimeVersion(), '2.2.0'],
  ])('%s', async (_name, call, fallback) => {
    expect(await call()).toEqual(fallback);
    expect(warn).not.toHaveBeenCalled();
  });

  it('onWindowResized and onDeepLink give functions that do nothing', async () => {
    expect(typeof (await onWindowResized(() => {}))).toBe('function');
    expect(typeof (await onDeepLink(() => {}))).toBe('function');
  });

  it('invoke fails, naming the command and the guard to use', async () => {
    await expect(invoke('list_monitors')).rejects.toThrow(/list_monitors.*outside.*isInsideShell/);
  });

  it('downloadAndInstallUpdate fails outside the shell', async () => {
    await expect(downloadAndInstallUpdate()).rejects.toThrow(/outside the desktop shell/);
  });
});

describe('inside the shell', () => {
  it('sends commands with their exact argument keys and converts the answers', async () => {
    const { calls } = fakeShell({
      list_monitors: [
        { name: 'DELL U2720Q', index: 0, width: 3840, height: 2160, is_primary: true },
        { name: null, index: 1, width: 1920, height: 1080, is_primary: false },
      ],
      open_display_window: { fell_back_to_window: true, monitor_name: 'HDMI-1' },
      close_display_window: true,
      exit_display_fullscreen: false,
      reset_app_data: null,
      register_virtual_camera: { registered: true, declined: false, message: null },
    });
    expect(await listMonitors()).toEqual([
      { name: 'DELL U2720Q', index: 0, width: 3840, height: 2160, isPrimary: true },
      { name: null, index: 1, width: 1920, height: 1080, isPrimary: false },
    ]);
    expect(await openDisplayWindow('ABC234', { channel: 'main', fullscreen: true })).toEqual({
      ok: true,
      fellBackToWindow: true,
      monitorName: 'HDMI-1',
      coversControlWindow: false,
    });
    expect(await closeDisplayWindow('ABC234')).toBe(true);
    expect(await exitDisplayFullscreen('ABC234', 'side')).toBe(false);
    await resetAppData({ wipeModels: true, wipeAll: false, quit: true });
    expect(await registerVirtualCamera()).toEqual({ registered: true, declined: false, message: null });
    expect(calls).toEqual([
      ['list_monitors', undefined],
      ['open_display_window', { session: 'ABC234', channel: 'main', theme: null, monitor: null, fullscreen: true, sendBackground: null }],
      ['close_display_window', { session: 'ABC234', channel: null }],
      ['exit_display_fullscreen', { session: 'ABC234', channel: 'side' }],
      ['reset_app_data', { wipeModels: true, wipeAll: false, quit: true }],
      ['register_virtual_camera', undefined],
    ]);
  });

  it.each([
    ['listMonitors', () => listMonitors(), []],
    ['openDisplayWindow', () => openDisplayWindow('S'), { ok: false, fellBackToWindow: false, monitorName: null, coversControlWindow: false }],
    ['closeDisplayWindow', () => closeDisplayWindow('S'), false],
    ['openMicrophoneSettings', () => openMicrophoneSettings(), false],
    ['registerVirtualCamera', () => registerVirtualCamera(), { registered: false, declined: false, message: 'command register_virtual_camera not allowed' }],
    ['unregisterVirtualCamera', () => unregisterVirtualCamera(), { registered: true, declined: false, message: 'command unregister_virtual_camera not allowed' }],
    ['isWindowMaximized', () => isWindowMaximized(), false],
    ['dismissSplash', () => dismissSplash(), undefined],
    ['relaunchApp', () => relaunchApp(), undefined],
  ])('%s: a refused command gives the fallback with one warning named after the wrapper', async (name, call, fallback) => {
    fakeShell();
    expect(await call()).toEqual(fallback);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toMatch(new RegExp(`^${name} failed`));
  });

  it('resetAppData passes a failure on to the caller', async () => {
    fakeShell();
    await expect(resetAppData({ wipeModels: false, wipeAll: true, quit: false })).rejects.toBe('command reset_app_data not allowed');
  });

  it('window operations use the framework commands and follow resizes', async () => {
    const { calls, emit } = fakeShell({
      'window|minimize': null,
      'window|toggle_maximize': null,
      'window|close': null,
      'window|start_dragging': null,
      'window|is_maximized': true,
    });
    await minimizeWindow();
    await toggleMaximizeWindow();
    await closeWindow();
    await startWindowDrag();
    expect(await isWindowMaximized()).toBe(true);
    expect(calls.map(([c]) => c)).toEqual(['window|minimize', 'window|toggle_maximize', 'window|close', 'window|start_dragging', 'window|is_maximized']);
    const resized = vi.fn();
    const stop = await onWindowResized(resized);
    emit('window:resized', { width: 1000, height: 800 });
    stop();
    emit('window:resized', { width: 900, height: 800 });
    expect(resized).toHaveBeenCalledTimes(1);
    expect(resized).toHaveBeenCalledWith();
  });

  it('getRuntimeVersion gives the shell version, or the web version when the query fails', async () => {
    fakeShell({ 'app|version': '2.3.0' });
    expect(await getRuntimeVersion()).toBe('2.3.0');
    fakeShell();
    expect(await getRuntimeVersion()).toBe('2.2.0');
  });
});

describe('development flag inside the shell', () => {
  beforeEach(() => {
    vi.stubEnv('VITE_VELTRANE_BROWSER_DEV', '1');
  });

  it('commands fall back as outside, window operations and the camera still try the shell', async () => {
    const { calls } = fakeShell({ list_monitors: [{ index: 0, width: 1, height: 1, is_primary: true }], 'window|minimize': null });
    expect(await listMonitors()).toEqual([]);
    await minimizeWindow();
    const camera = await registerVirtualCamera();
    expect(camera.registered).toBe(false);
    expect(camera.message).toMatch(/register_virtual_camera.*outside/);
    expect(calls.map(([c]) => c)).toEqual(['window|minimize']);
  });
});

describe('openExternalUrl', () => {
  it.each([
    ['empty address', '', false],
    ['javascript link', 'javascript:alert(1)', false],
    ['file link', 'file:///etc/passwd', false],
    ['relative address', '/control', false],
    ['https link', 'https://veltrane.app/docs', true],
    ['http link', 'http://example.org/', true],
  ])('outside the shell: %s', async (_name, address, opened) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    expect(await openExternalUrl(address)).toBe(opened);
    if (opened) expect(open).toHaveBeenCalledWith(address, '_blank', 'noopener,noreferrer');
    else expect(open).not.toHaveBeenCalled();
  });

  it('inside the shell asks the shell, and opens nothing in the app when the shell refused', async () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { calls } = fakeShell({ open_external_url: null });
    expect(await openExternalUrl('https://veltrane.app/changelog')).toBe(true);
    expect(calls).toEqual([['open_external_url', { url: 'https://veltrane.app/changelog' }]]);
    fakeShell();
    expect(await openExternalUrl('https://veltrane.app/changelog')).toBe(false);
    expect(warn.mock.calls[0][0]).toBe('openExternalUrl failed:');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('user agent', () => {
  const mac = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36';
  const win = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36';
  const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36';
  it.each([
    [mac, null],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', null],
    [win, 'os-windows'],
    [linux, 'os-linux'],
    ['Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)', 'os-linux'],
    ['Mozilla/5.0 (PlayStation 5)', null],
    [null, null],
  ])('getDesktopOsClass(%s) → %s', (ua, cls) => {
    expect(getDesktopOsClass(ua)).toBe(cls);
  });

  it.each([
    ['Mac, plain browser', mac, false, false, false],
    ['Mac, shell', mac, true, true, false],
    ['Linux, shell', linux, true, false, true],
    ['Windows, shell', win, true, false, true],
    ['Linux, plain browser', linux, false, false, false],
  ])('%s', (_name, ua, withGlobals, expectMac, expectWinLinux) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    if (withGlobals) (window as unknown as Record<string, unknown>).__VELTRANE_IPC__ = {};
    expect(isMacDesktopShell()).toBe(expectMac);
    expect(isWinLinuxDesktopShell()).toBe(expectWinLinux);
    expect(getDesktopOsClass()).toBe(ua === mac ? null : ua === win ? 'os-windows' : 'os-linux');
  });
});

describe('deep links', () => {
  it.each([
    ['veltrane://session/ABC234', { kind: 'session', sessionId: 'ABC234' }],
    ['veltrane://display/XYZ789', { kind: 'display', sessionId: 'XYZ789' }],
    ['veltrane://display/%20XYZ789%20', { kind: 'display', sessionId: '%20XYZ789%20' }],
    ['veltrane://other/ABC234', null],
    ['veltrane://session/', null],
    ['veltrane://session', null],
    ['https://session/ABC234', null],
    ['not a url', null],
  ])('%s', (text, expected) => {
    expect(parseVeltraneDeepLink(text)).toEqual(expected);
    if (text !== 'not a url') expect(parseVeltraneDeepLink(new URL(text))).toEqual(expected);
  });

  it('delivers parsed links from the shell and skips malformed ones', async () => {
    const { emit } = fakeShell();
    const seen: string[] = [];
    await onDeepLink((url) => seen.push(url.href));
    emit('deep-link://new-url', ['veltrane://session/ABC234', '::bad::']);
    expect(seen).toEqual(['veltrane://session/ABC234']);
    expect(warn.mock.calls[0][0]).toBe('Ignoring malformed deep link:');
  });
});

describe('updates', () => {
  const offer = { version: '2.4.0', currentVersion: '2.3.0', notes: 'Faster starts', date: null };

  it('checkForUpdate keeps the offer for the install, and a later empty check forgets it', async () => {
    fakeShell({ 'updater|check': offer });
    expect(await checkForUpdate()).toEqual({ version: '2.4.0', currentVersion: '2.3.0', notes: 'Faster starts' });
    fakeShell({ 'updater|check': null });
    expect(await checkForUpdate()).toBeNull();
    await expect(downloadAndInstallUpdate()).rejects.toThrow('No pending update — call checkForUpdate() first');
  });

  it('a failed check warns, forgets the offer, and throws only when asked', async () => {
    fakeShell({ 'updater|check': offer });
    await checkForUpdate();
    fakeShell({
      'updater|check': () => {
        throw { message: '  manifest unreachable ' };
      },
    });
    expect(await checkForUpdate()).toBeNull();
    expect(warn.mock.calls[0][0]).toBe('Update check failed:');
    await expect(checkForUpdate({ throwOnError: true })).rejects.toThrow(/^manifest unreachable$/);
    await expect(downloadAndInstallUpdate()).rejects.toThrow('No pending update');
  });

  it('downloads with progress, then restarts; a failed install reports a readable message and does not restart', async () => {
    const { calls, emit } = fakeShell({
      'updater|check': offer,
      'updater|download_and_install': () => {
        emit('updater:download', { event: 'Started', contentLength: 300 });
        emit('updater:download', { event: 'Progress', chunkLength: 100 });
        emit('updater:download', { event: 'Progress', chunkLength: 120 });
        emit('updater:download', { event: 'Finished' });
        return null;
      },
      'process|restart': null,
    });
    await checkForUpdate();
    const progress: DownloadProgress[] = [];
    await downloadAndInstallUpdate((p) => progress.push(p));
    expect(progress).toEqual([
      { downloaded: 0, total: 300 },
      { downloaded: 100, total: 300 },
      { downloaded: 220, total: 300 },
      { downloaded: 300, total: 300 },
    ]);
    expect(calls.map(([c]) => c)).toEqual(['updater|check', 'updater|download_and_install', 'process|restart']);

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = fakeShell({ 'updater|check': offer, 'updater|download_and_install': () => Promise.reject('signature mismatch'), 'process|restart': null });
    await checkForUpdate();
    await expect(downloadAndInstallUpdate()).rejects.toThrow(/^signature mismatch$/);
    expect(error.mock.calls[0][0]).toBe('Update install failed (raw):');
    expect(failing.calls.map(([c]) => c)).not.toContain('process|restart');
    expect([...failing.listeners.values()].every((s) => s.size === 0)).toBe(true);
  });

  const run = (events: UpdaterDownloadEvent[]) =>
    events.reduce<DownloadProgress>((p, e) => nextDownloadProgress(p, e), { downloaded: 0, total: null });
  it.each([
    ['known length', [{ event: 'Started', contentLength: 50 }, { event: 'Progress', chunkLength: 20 }, { event: 'Finished' }], { downloaded: 50, total: 50 }],
    ['no length: the counted bytes', [{ event: 'Started', contentLength: null }, { event: 'Progress', chunkLength: 20 }, { event: 'Progress', chunkLength: 7 }, { event: 'Finished' }], { downloaded: 27, total: null }],
    ['length absent from the event', [{ event: 'Started' }, { event: 'Progress', chunkLength: 5 }], { downloaded: 5, total: null }],
  ] as Array<[string, UpdaterDownloadEvent[], DownloadProgress]>)('progress: %s', (_name, events, expected) => {
    expect(run(events)).toEqual(expected);
  });

  it.each([
    ['error with a message', new Error('disk full'), 'disk full'],
    ['error without a message', new Error(''), 'The update could not be completed.'],
    ['text, trimmed', '  timed out \n', 'timed out'],
    ['blank text', '   ', 'The update could not be completed.'],
    ['object with a message', { message: ' bad signature ' }, 'bad signature'],
    ['object with a blank message', { message: ' ', code: 7 }, '{"message":" ","code":7}'],
    ['empty object', {}, 'The update could not be completed.'],
    ['nothing', undefined, 'The update could not be completed.'],
  ])('error text: %s', (_name, err, text) => {
    expect(updateErrorMessage(err)).toBe(text);
  });
});
