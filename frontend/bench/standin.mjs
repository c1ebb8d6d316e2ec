// What the page benchmarks share: the stand-in service with its test hooks, a static server over the
// exported pages, and the programs they start (ended when the benchmark ends).
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

const here = import.meta.dirname;
export const OUT = resolve(here, '..', 'out');
export const ROOT = resolve(here, '..', '..');
const SERVICE_DIR = join(ROOT, 'testing', 'service');

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

const children = [];
/** Starts a program that is killed when the benchmark ends. */
export function child(cmd, args, opts = {}) {
  const c = spawn(cmd, args, { stdio: 'ignore', ...opts });
  children.push(c);
  return c;
}
process.on('exit', () => children.forEach((c) => c.exitCode === null && c.kill('SIGKILL')));

/** Ends a program and waits for it (10 s, then SIGKILL), so its home can be removed after it. */
export function stop(c) {
  if (c.exitCode !== null || c.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => c.kill('SIGKILL'), 10_000);
    c.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    c.kill('SIGTERM');
  });
}

/** The stand-in service on `port` with its test hooks; gives its address and data folder. */
export async function startService(port) {
  const dataDir = mkdtempSync(join(tmpdir(), 'veltrane-bench-'));
  child('/usr/bin/python3', ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(port)], {
    cwd: SERVICE_DIR,
    env: { ...process.env, VELTRANE_DATA_DIR: dataDir, VELTRANE_TEST_HOOKS: '1' },
  });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(`${url}/health`)).ok) return { url, dataDir };
    } catch {}
    await sleep(100);
  }
  throw new Error('the stand-in service did not start');
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf', '.svg': 'image/svg+xml', '.png': 'image/png' };

/** Serves the exported pages of `out` on a free port (with `extra`: path → HTML of pages of its own). */
export function serveOut(out = OUT, extra = {}) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (extra[path]) return res.writeHead(200, { 'Content-Type': 'text/html' }).end(extra[path]);
    for (const c of [path, `${path}.html`, join(path, 'index.html')]) {
      const file = normalize(join(out, c));
      if (!file.startsWith(out + sep)) break;
      if (existsSync(file) && statSync(file).isFile()) {
        res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
        return res.end(readFileSync(file));
      }
    }
    res.writeHead(404).end();
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

export const post = async (url, body) =>
  (await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })).json();

/** Waits until the service has a socket of `kind` ("stream" or "display") open for the session. */
export async function waitForSocket(service, session, kind = 'display') {
  for (let i = 0; i < 400; i++) {
    const s = await (await fetch(`${service.url}/__test__/sockets/${session}`)).json();
    if (s[kind] > 0) return;
    await sleep(50);
  }
  throw new Error(`no ${kind} socket for ${session}`);
}

// ---- the desktop shell and programs of its engine under an X server of their own ----

/** Starts Xvfb (a display number it picks) with openbox; gives the display name. */
export async function startX(dir) {
  const xvfb = child('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-noreset', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const display = await new Promise((ok) => {
    let text = '';
    xvfb.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) ok(`:${text.trim()}`);
    });
  });
  child('openbox', [], { env: { ...process.env, DISPLAY: display, HOME: dir } });
  return display;
}

/** The environment of a shell (or engine program) with a home of its own on `display`, its DevTools on `debugPort`. */
export function shellEnv(home, display, debugPort, extra) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    ...(debugPort ? { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}` } : {}),
    ...extra,
  };
}

/** Attaches to the engine's DevTools on `port` once a page whose address holds `part` is there. */
export async function connectShell(port, part) {
  for (let i = 0; i < 600; i++) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      if (list.some((p) => p.url.includes(part))) break;
    } catch {}
    await sleep(100);
  }
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  return browser;
}

export const pagesOf = (browser) => browser.contexts().flatMap((c) => c.pages());
export async function waitForPage(browser, part) {
  for (let i = 0; i < 300; i++) {
    const page = pagesOf(browser).find((p) => p.url().includes(part));
    if (page) return page;
    await sleep(100);
  }
  throw new Error(`no page with ${part}`);
}
