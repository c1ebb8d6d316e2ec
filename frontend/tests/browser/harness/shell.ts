// Runs the real desktop shell under its own virtual display, pointed at a stand-in service, with the
// engine's DevTools endpoint open so tests can drive its pages.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { startHookedService, type StandInService } from './service';

export const SHELL_PROGRAM = process.env.VELTRANE_SHELL_PROGRAM ?? resolve(import.meta.dirname, '..', '..', '..', '..', 'build', 'shell', 'veltrane');
/** The test build of the program whose page assets a test can refuse (VELTRANE_TEST_REFUSE_ASSET_ONCE). */
export const PAGE_TEST_PROGRAM = resolve(SHELL_PROGRAM, '..', 'veltrane-page-test');

export interface RunningShell {
  /** The DevTools address for playwright-core's connectOverCDP. */
  cdpUrl: string;
  display: string;
  output(): string;
  exited(): boolean;
  stop(): Promise<void>;
}

function stopChild(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      ok();
    });
    child.kill('SIGTERM');
  });
}

/** Starts Xvfb on a free display number and gives it with the process. */
async function startXvfb(): Promise<{ child: ChildProcess; display: string }> {
  const child = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-noreset', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const display = await new Promise<string>((ok, fail) => {
    let text = '';
    child.stdout!.on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
    child.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)));
  });
  return { child, display };
}

export interface ShellOptions {
  /** Runs a tray host on the display, so the shell's tray icon and its menu are there. */
  tray?: boolean;
  /** Another build of the program to run (a test build), instead of SHELL_PROGRAM. */
  program?: string;
  /** Further environment of the program. */
  env?: Record<string, string>;
}

/** The shells started here and not yet stopped: what a test file leaves running is stopped at its end. */
const running = new Set<RunningShell>();

/** Stops every shell still running, with its display (see cleanup.ts). */
export async function stopAllShells(): Promise<void> {
  await Promise.all([...running].map((shell) => shell.stop()));
}

export async function startShell(backendUrl: string, debugPort: number, options: ShellOptions = {}): Promise<RunningShell> {
  const home = mkdtempSync(join(tmpdir(), 'veltrane-shell-home-'));
  const { child: xvfb, display } = await startXvfb();
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display, HOME: home }, stdio: 'ignore' });
  const tray = options.tray
    ? spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '120', '--height', '24', '--SetDockType', 'true'], {
        env: { ...process.env, DISPLAY: display, HOME: home },
        stdio: 'ignore',
      })
    : undefined;
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    VELTRANE_SKIP_SIDECAR: '',
    VELTRANE_DEV_BACKEND_URL: backendUrl,
    ...options.env,
  };
  const shell = spawn(options.program ?? SHELL_PROGRAM, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  shell.stdout!.on('data', (d) => (log += d));
  shell.stderr!.on('data', (d) => (log += d));
  const exited = () => shell.exitCode !== null || shell.signalCode !== null;
  const stop = async () => {
    running.delete(started);
    await stopChild(shell);
    await stopChild(tray);
    await stopChild(wm);
    await stopChild(xvfb);
    rmSync(home, { recursive: true, force: true });
  };
  const started: RunningShell = { cdpUrl: `http://127.0.0.1:${debugPort}`, display, output: () => log, exited, stop };
  running.add(started);
  return started;
}

export function shellProgramBuilt(program = SHELL_PROGRAM): boolean {
  return existsSync(program);
}

/** Waits until the shell shows a page whose address contains `part`. */
export async function waitForShellPage(shell: RunningShell, part: string, timeoutMs = 60_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (shell.exited()) throw new Error(`the shell ended:\n${shell.output()}`);
    try {
      const pages = (await (await fetch(`${shell.cdpUrl}/json/list`)).json()) as Array<{ url: string }>;
      if (pages.some((p) => p.url.includes(part))) return;
    } catch {
      // DevTools not up yet
    }
    await new Promise((ok) => setTimeout(ok, 200));
  }
  throw new Error(`no page with "${part}" in the shell:\n${shell.output()}`);
}

/** Runs xdotool on the shell's display; gives what it printed. */
export function xdotool(shell: RunningShell, ...args: string[]): string {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: shell.display }, encoding: 'utf8' });
}

/** The program's visible windows on the shell's display, with x, y, width and height. */
function shellWindows(shell: RunningShell): Map<string, [number, number, number, number]> {
  let ids: string[];
  try {
    ids = xdotool(shell, 'search', '--onlyvisible', '--classname', 'veltrane').split(/\s+/).filter(Boolean);
  } catch {
    return new Map(); // none found
  }
  const windows = new Map<string, [number, number, number, number]>();
  for (const id of ids) {
    try {
      const v = Object.fromEntries(
        xdotool(shell, 'getwindowgeometry', '--shell', id)
          .split(/\s+/)
          .filter((l) => l.includes('='))
          .map((l) => l.split('=')),
      );
      windows.set(id, [Number(v.X), Number(v.Y), Number(v.WIDTH), Number(v.HEIGHT)]);
    } catch {
      // gone meanwhile
    }
  }
  return windows;
}

async function waitFor<T>(what: string, find: () => T | undefined, timeoutMs: number): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = find();
    if (found !== undefined) return found;
    if (Date.now() > deadline) throw new Error(`no ${what} on the shell's display`);
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

/** Right-clicks the tray icon (a shell started with `tray`) and clicks item `index` of its menu (0 Show, 1 Hide, 2 Quit). */
export async function pickFromTrayMenu(shell: RunningShell, index: number): Promise<void> {
  const icon = await waitFor('tray icon', () => [...shellWindows(shell).values()].find(([, , w, h]) => w <= 64 && h <= 64), 20_000);
  const before = new Set(shellWindows(shell).keys());
  xdotool(shell, 'mousemove', String(icon[0] + Math.floor(icon[2] / 2)), String(icon[1] + Math.floor(icon[3] / 2)), 'click', '3');
  const menu = await waitFor('tray menu', () => [...shellWindows(shell)].find(([id, [, , , h]]) => !before.has(id) && h < 300)?.[1], 10_000);
  const [x, y, w, h] = menu;
  xdotool(shell, 'mousemove', String(x + Math.floor(w / 2)), String(y + Math.floor((h * (2 * index + 1)) / 6)), 'click', '1');
}

/** The program's largest window on its display (the main window): its id, x, y, width and height. */
export function largestWindow(shell: RunningShell): [string, [number, number, number, number]] {
  return [...shellWindows(shell)].sort(([, a], [, b]) => b[2] * b[3] - a[2] * a[3])[0];
}

/**
 * Reloads the program's largest window as an operator does: its context menu's "Reload", then
 * "Yes" in the shell's question when the page asks before it is left.
 */
export async function reloadThroughContextMenu(shell: RunningShell): Promise<void> {
  const [id, [x, y, , h]] = largestWindow(shell);
  const before = new Set(shellWindows(shell).keys());
  xdotool(shell, 'mousemove', String(x + 8), String(y + h - 8), 'click', '3');
  const menu = await waitFor('context menu', () => [...shellWindows(shell).keys()].find((k) => !before.has(k)), 10_000);
  // Back and Forward are greyed out on a page that has not navigated: the first item Down reaches is Reload.
  xdotool(shell, 'key', 'Down', 'Return');
  // A question about leaving the page, when one comes, is answered with its default button. The menu
  // may still be closing on a busy machine, and a window found may be gone by the time it is
  // activated (the question answered, the menu closed): neither is the question.
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    const question = [...shellWindows(shell).keys()].find((k) => !before.has(k) && k !== id && k !== menu);
    if (question) {
      try {
        xdotool(shell, 'windowactivate', '--sync', question);
        xdotool(shell, 'key', 'Return');
      } catch {
        // gone meanwhile
      }
    }
    await new Promise((ok) => setTimeout(ok, 300));
  }
}

export interface ShellRig {
  service: StandInService;
  shell: RunningShell;
  browser: Browser;
}

/**
 * What a shell test file runs against: the hooked stand-in on `servicePort`, the shell pointed at it
 * with its DevTools on `debugPort`, and playwright-core attached, started before the file's tests
 * once the console shows and ended after them.
 */
export function startShellForFile(servicePort: number, debugPort: number, use: (rig: ShellRig) => void, options: ShellOptions = {}): void {
  let rig: Partial<ShellRig> = {};
  beforeAll(async () => {
    const service = await startHookedService(servicePort);
    rig.service = service;
    const shell = await startShell(service.url, debugPort, options);
    rig.shell = shell;
    await waitForShellPage(shell, '/control/');
    const browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
    rig = { service, shell, browser };
    use({ service, shell, browser });
  }, 120_000);
  afterAll(async () => {
    await rig.browser?.close().catch(() => {});
    await rig.shell?.stop();
    await rig.service?.stop();
  });
}
