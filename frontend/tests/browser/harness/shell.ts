// Runs the real desktop shell under its own virtual display, pointed at a stand-in service, with the
// engine's DevTools endpoint open so tests can drive its pages.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const SHELL_PROGRAM = process.env.VELTRANE_SHELL_PROGRAM ?? resolve(import.meta.dirname, '..', '..', '..', '..', 'build', 'shell', 'veltrane');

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

export async function startShell(backendUrl: string, debugPort: number): Promise<RunningShell> {
  const home = mkdtempSync(join(tmpdir(), 'veltrane-shell-home-'));
  const { child: xvfb, display } = await startXvfb();
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display, HOME: home }, stdio: 'ignore' });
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
  };
  const shell = spawn(SHELL_PROGRAM, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  shell.stdout!.on('data', (d) => (log += d));
  shell.stderr!.on('data', (d) => (log += d));
  const exited = () => shell.exitCode !== null || shell.signalCode !== null;
  const stop = async () => {
    await stopChild(shell);
    await stopChild(wm);
    await stopChild(xvfb);
    rmSync(home, { recursive: true, force: true });
  };
  return { cdpUrl: `http://127.0.0.1:${debugPort}`, display, output: () => log, exited, stop };
}

export function shellProgramBuilt(): boolean {
  return existsSync(SHELL_PROGRAM);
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
