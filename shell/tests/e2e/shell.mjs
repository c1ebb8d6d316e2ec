// Helpers for driving the real shell in a test: start it in a private set of folders, attach to
// its pages over the DevTools protocol, take screenshots, click the tray, launch it a second time.
// Expects DISPLAY (see xsession.sh) and playwright-core in frontend/node_modules.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

// Exit code that CTest counts as skipped.
export const SKIP = 77;

export function loadPlaywright() {
  const path = join(repoRoot, 'frontend/node_modules/playwright-core');
  if (!existsSync(path)) return null;
  return createRequire(join(repoRoot, 'frontend/package.json'))('playwright-core');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it gives a truthy value; fails with `what` after `timeoutMs`.
export async function waitFor(what, probe, timeoutMs = 15000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// The output of a command, or "" when it fails.
export function run(cmd, ...args) {
  try {
    return execFileSync(cmd, args).toString();
  } catch {
    return '';
  }
}

// A free TCP port on the loopback.
export function freePort() {
  return new Promise((r) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => r(p));
    });
  });
}

// Ends a child process and resolves once it is gone (SIGTERM, then SIGKILL after `graceMs`), so
// nothing it started outlives the test.
export function endChild(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill();
  });
}

// Starts the stand-in analysis service on a port of its own; `url` is its address, `stop()` ends it
// and resolves once it has ended.
export async function startStandInService(env = {}) {
  const port = await freePort();
  const child = spawn('/usr/bin/python3', ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(port)], {
    cwd: join(repoRoot, 'testing/service'),
    env: { ...process.env, ...env },
    stdio: 'ignore',
  });
  return { url: `http://127.0.0.1:${port}`, stop: () => endChild(child) };
}

// Each start in a process has a debugging port of its own: on a busy machine, a shell ended just
// before (or an instance it started) may still hold the port of the start before for a while.
let starts = 0;
const nextDebugPort = () => 9300 + (process.pid % 500) + 500 * (starts++ % 20);

// Starts the shell with its own data, state and runtime folders. Development mode by default.
export function startShell({ binary, args = [], env = {}, debugPort = nextDebugPort() } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'veltrane-e2e-'));
  const fullEnv = {
    ...process.env,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_RUNTIME_DIR: home,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    VELTRANE_SKIP_SIDECAR: '1',
    VELTRANE_LOG: 'info',
    ...env,
  };
  const child = spawn(binary, args, { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const shell = { child, home, env: fullEnv, binary, args, debugPort, output: '', exitCode: undefined };
  child.stdout.on('data', (d) => (shell.output += d));
  child.stderr.on('data', (d) => (shell.output += d));
  shell.exited = new Promise((r) => child.on('exit', (code, signal) => r((shell.exitCode = code ?? `signal ${signal}`))));
  shell.stop = async () => {
    if (shell.exitCode === undefined) child.kill('SIGKILL');
    await shell.exited;
    rmSync(home, { recursive: true, force: true });
  };
  return shell;
}

// A second launch with the same folders; resolves with its exit code.
export function launchAgain(shell, args) {
  return new Promise((r) => {
    const env = { ...shell.env };
    delete env.QTWEBENGINE_REMOTE_DEBUGGING;
    const p = spawn(shell.binary, args, { env, stdio: 'ignore' });
    p.on('exit', (code) => r(code));
  });
}

// Records the "deep-link" events `page` gets from now on; `deepLinksOf(page)` waits for the first
// and answers all recorded by then.
export const recordDeepLinks = (page) =>
  page.evaluate(() => {
    window.__deepLinks = [];
    return window.__VELTRANE_SHELL__.listen('deep-link', (e) => window.__deepLinks.push(e.payload)).then(() => true);
  });
export const deepLinksOf = (page, timeoutMs = 15000) =>
  waitFor('the deep-link event', async () => {
    const got = await page.evaluate(() => window.__deepLinks);
    return got.length ? got : null;
  }, timeoutMs);

// Chromium 102 lacks Element.checkVisibility, which Playwright's actions use.
const POLYFILL = `if (!Element.prototype.checkVisibility) Element.prototype.checkVisibility = function () {
  const s = getComputedStyle(this); return s.display !== 'none' && s.visibility !== 'hidden' && this.getClientRects().length > 0; };`;

const STARTUP_WAIT_MS = 60_000;

// Attaches to the shell's pages; `pageFor(urlPart)` finds the page whose URL contains it.
export async function attach(playwright, shell) {
  const url = `http://127.0.0.1:${shell.debugPort}`;
  // A shell starting on a busy machine can take a while before its engine answers: waits are generous.
  const browser = await waitFor(
    'the DevTools endpoint',
    () => playwright.chromium.connectOverCDP(url, { noDefaults: true }).catch(() => null),
    STARTUP_WAIT_MS,
  );
  const pageFor = (part) =>
    waitFor(`a page at ${part}`, async () => {
      for (const ctx of browser.contexts())
        for (const page of ctx.pages())
          if (page.url().includes(part)) {
            const cdp = await ctx.newCDPSession(page);
            await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: POLYFILL });
            await page.evaluate(POLYFILL);
            return page;
          }
      return null;
    }, STARTUP_WAIT_MS);
  return { browser, pageFor };
}

export function screenshot(file) {
  execFileSync('import', ['-window', 'root', file]);
  return file;
}

// Mean brightness (0..1) of a rectangle of a screenshot.
export function meanBrightness(file, { x, y, width, height }) {
  const out = execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:']);
  return Number(out.toString());
}

// Visible top-level windows of the shell: [{ id, x, y, width, height }].
export function shellWindows() {
  let ids = [];
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--classname', 'veltrane']).toString().split(/\s+/).filter(Boolean);
  } catch {
    return [];
  }
  return ids.map((id) => {
    const g = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString();
    const v = Object.fromEntries(g.split('\n').filter(Boolean).map((l) => l.split('=')));
    return { id, x: +v.X, y: +v.Y, width: +v.WIDTH, height: +v.HEIGHT };
  });
}

export function click(x, y, button = 1) {
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', String(button)]);
}

// Presses the left button at one point, moves to another in steps, releases.
export function drag(fromX, fromY, toX, toY, steps = 10) {
  const args = ['mousemove', String(fromX), String(fromY), 'mousedown', '1', 'sleep', '0.2'];
  for (let i = 1; i <= steps; i++)
    args.push('mousemove', String(Math.round(fromX + ((toX - fromX) * i) / steps)), String(Math.round(fromY + ((toY - fromY) * i) / steps)), 'sleep', '0.03');
  args.push('mouseup', '1');
  execFileSync('xdotool', args);
}

// The tray icon's window (small, inside the tray host).
export const trayIcon = () => waitFor('the tray icon', () => shellWindows().find((w) => w.width <= 64 && w.height <= 64));

// Opens the tray menu with a right click and picks the item at `index` (0: Show, 1: Hide, 2: Quit).
export async function trayMenu(index, items = 3) {
  const icon = await trayIcon();
  const before = new Set(shellWindows().map((w) => w.id));
  click(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
  const menu = await waitFor('the tray menu', () => shellWindows().find((w) => !before.has(w.id) && w.height < 300));
  const row = menu.height / items;
  click(menu.x + menu.width / 2, Math.round(menu.y + row * index + row / 2));
}
