// A fault soak of a whole live service: the real shell (bundle: shell, launcher, stand-in service),
// "main" listening on a fake microphone and two display windows, with verses pushed as the service
// pushes detections, themes changing, unclean socket drops and service outages of three kinds.
// It checks what an operator would: every window keeps showing the verses, displays reconnect (and the
// console, within 1.5 s of reading the close, which it reads once it has drawn what came before the
// drop; each drop's timeline and the console's figures are kept),
// nothing errors, the sermon is kept, and memory and DOM stay flat (the memory the program has written, and
// the console's script heap, which may grow by what the sermon it holds grew, no more; each sample
// also records every engine process's private memory and each page's script heap; --heap-snapshots writes the pages'
// heap snapshots beside the figures). Then it takes the exits of the end
// of a service, each in the middle of a sermon too long for a beacon: "Reset & relaunch" from the
// settings, closing "main" by its close button with both display windows open, and closing it a
// second time while the program is ending; after each, the sermon's last line must be at the service.
//
//   node soak.mjs --bundle DIR --out DIR [--verses 2000] [--rate 10] [--drops 50] [--outages 5]
//                 [--outage-seconds 40] [--theme-every 100] [--heap-snapshots] [--smaps]
// Needs DISPLAY with a window manager and a private network (port 8000 is the service's): run it
// through scripts/soak.sh. Writes soak.json (figures) and soak.xml (one JUnit case per end condition).
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { attach, loadPlaywright, repoRoot, sleep, waitFor } from '../../shell/tests/e2e/shell.mjs';

const { values: opt } = parseArgs({
  options: {
    bundle: { type: 'string' },
    out: { type: 'string' },
    verses: { type: 'string', default: '2000' },
    rate: { type: 'string', default: '10' },
    drops: { type: 'string', default: '50' },
    outages: { type: 'string', default: '5' },
    'outage-seconds': { type: 'string', default: '40' },
    'theme-every': { type: 'string', default: '100' },
    // Writes a heap snapshot of each window at each sample (DIR/heap-<window>-<verse>.heapsnapshot).
    'heap-snapshots': { type: 'boolean', default: false },
    // Copies each engine process's memory map at each sample (DIR/smaps-<verse>-<kind>-<pid>.txt):
    // which regions hold memory outside the script heap.
    smaps: { type: 'boolean', default: false },
  },
});
const VERSES = Number(opt.verses);
const RATE = Number(opt.rate);
const DROPS = Number(opt.drops);
const OUTAGES = Number(opt.outages);
const OUTAGE_MS = Number(opt['outage-seconds']) * 1000;
const THEME_EVERY = Number(opt['theme-every']);
const SETTLE_MS = 6000; // verses sent this long after the service is back must reach every window
// The console's socket after a drop: back within this long after its page has read the close. Its
// page reads the close only once it has drawn the verses queued before it; until it has, it is given
// the time to draw them (see consoleBound).
const CONSOLE_REOPEN_MS = 1500;
const WAIT_AFTER_DROP_MS = 60_000; // how long the soak waits for the sockets at most; not a judgement
const SERVICE = 'http://127.0.0.1:8000';
const OUTAGE_KINDS = ['SIGTERM', 'SIGKILL', 'clean-close'];

const out = opt.out ?? mkdtempSync(join(tmpdir(), 'veltrane-soak-'));
mkdirSync(out, { recursive: true });
const log = (...a) => console.log(`[soak ${new Date().toISOString().slice(11, 23)}]`, ...a);
const screenshot = (name) => {
  try {
    execFileSync('import', ['-window', 'root', join(out, name)]);
  } catch {
    /* no screenshot */
  }
};

// ---- the program under test ----------------------------------------------------------------------
const home = mkdtempSync(join(tmpdir(), 'veltrane-soak-home-'));
const stateFile = join(home, 'standin-state.json');
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: join(home, 'data'),
  XDG_STATE_HOME: join(home, 'state'),
  XDG_RUNTIME_DIR: home,
  QTWEBENGINE_DISABLE_SANDBOX: '1',
  QTWEBENGINE_REMOTE_DEBUGGING: '127.0.0.1:9555',
  QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream',
  VELTRANE_LOG: 'info',
  VELTRANE_TEST_HOOKS: '1',
  VELTRANE_STANDIN_STATE_FILE: stateFile,
};
delete env.VELTRANE_SKIP_SIDECAR;

const PROGRAM = join(opt.bundle, 'veltrane');
let shellOutput = '';
// The running instance: one the soak started, or the one a restart started (an instance inherits
// the output pipes of the one before).
let program = null;
function startProgram() {
  const child = spawn(PROGRAM, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => (shellOutput += d));
  child.stderr.on('data', (d) => (shellOutput += d));
  program = { pid: child.pid, child };
  return program;
}

// The /proc fields after the command name, or null when the process is gone.
function procStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}
const alive = (pid) => !['Z', 'X', undefined].includes(procStat(pid)?.[0]);
const allPids = () => readdirSync('/proc').filter((p) => /^\d+$/.test(p)).map(Number);
function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
}
// Instances of the program (the soak's namespace holds no other).
const programPids = () => allPids().filter((pid) => commandLine(pid)[0] === PROGRAM && alive(pid));
const ended = (pid, timeoutMs) => waitFor('the program to end', () => !alive(pid), timeoutMs, 100).then(() => true, () => false);

let standin = null; // the stand-in the soak started itself after an outage
function startStandin() {
  const child = spawn('/usr/bin/python3', ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', '8000'], {
    cwd: join(repoRoot, 'testing/service'),
    env: { ...env, VELTRANE_DATA_DIR: join(home, 'data', 'xyz.tindervex.veltrane') },
    stdio: 'ignore',
  });
  standin = child;
  return child;
}

// ---- service calls -------------------------------------------------------------------------------
async function call(method, path, body) {
  const res = await fetch(SERVICE + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(5000),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status}`);
  return res.status === 204 ? null : res.json();
}
const healthy = () => call('GET', '/health').then((b) => b.status === 'healthy', () => false);

const servicePid = () => allPids().find((pid) => alive(pid) && commandLine(pid).includes('app.main:app')) ?? null;

// ---- pages ---------------------------------------------------------------------------------------
// Records every verse text a page ever shows (all text nodes matching the soak's marker).
const RECORDER = `(() => {
  if (window.__soakSeen) return;
  const seen = window.__soakSeen = new Set();
  // Where a reconnect's time goes: when each socket is made, opens and closes, and how late the
  // page's main thread runs a 100 ms timer (a late timer is work queued ahead of everything else).
  const links = window.__soakLinks = [];
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      const kind = /\\/ws\\/display\\//.test(String(args[0])) ? 'display' : 'stream';
      const at = (what) => { links.push([what, Date.now(), kind]); if (links.length > 400) links.shift(); };
      at('new');
      this.addEventListener('open', () => at('open'));
      this.addEventListener('close', () => at('close'));
    }
  };
  const lags = window.__soakLag = [];
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    const lag = Math.round(now - last - 100);
    last = now;
    if (lag >= 50) { lags.push([Date.now(), lag]); if (lags.length > 400) lags.shift(); }
  }, 100);
  // When each verse was first drawn (the newest 400): the rate at which the page draws them.
  const drawn = window.__soakDrawn = [];
  const scan = (node) => {
    const text = node.textContent || '';
    for (const m of text.matchAll(/Soak verse (\\d+)\\b/g)) {
      const n = Number(m[1]);
      if (seen.has(n)) continue;
      seen.add(n);
      drawn.push([n, Date.now()]);
      if (drawn.length > 400) drawn.shift();
    }
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'characterData') scan(r.target);
      for (const n of r.addedNodes) scan(n);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
  scan(document);
})()`;

const pageErrors = [];
function watchPage(page, name) {
  page.on('pageerror', (e) => pageErrors.push(`${name}: uncaught ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && consoleError(name, m.text()));
}

function consoleError(name, text) {
  // Network failures while the service is down are expected; anything else is an error of the page.
  // The socket's own error event is logged by design ("WebSocket error:") and follows every drop.
  if (/net::ERR_|WebSocket connection to|WebSocket error:|Failed to load resource|status of 5\d\d/.test(text)) return;
  pageErrors.push(`${name}: console.error ${text.slice(0, 300)}`);
}

async function instrument(context, page, name) {
  watchPage(page, name);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: RECORDER });
  await page.evaluate(RECORDER);
  return { page, name, cdp, url: page.url() };
}

// A window of the program driven over a plain debugger connection, for the part of the soak whose
// memory is measured: the test driver's own connection records the network, and in doing so makes
// the console's renderer keep tens of MiB over a long service (each save of the growing sermon),
// memory the program itself does not hold. Gives what `instrument` gives: { name, url, page:
// { evaluate(fn, arg) }, cdp: { send, on, off }, end() }. Needs the WebSocket client (node
// --experimental-websocket before Node 22).
async function plainWindow(url, name) {
  const target = (await fetch('http://127.0.0.1:9555/json').then((r) => r.json())).find((t) => t.type === 'page' && t.url === url);
  if (!target) throw new Error(`no page at ${url}`);
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    ws.addEventListener('open', resolve);
    ws.addEventListener('error', () => reject(new Error(`no debugger connection to ${url}`)));
  });
  let id = 0;
  const waiting = new Map();
  const listeners = new Map();
  ws.addEventListener('message', (e) => {
    const m = JSON.parse(e.data);
    if (m.id === undefined) return [...(listeners.get(m.method) ?? [])].forEach((f) => f(m.params));
    const w = waiting.get(m.id);
    waiting.delete(m.id);
    if (m.error) w?.reject(new Error(`${m.error.message} (${w.method})`));
    else w?.resolve(m.result);
  });
  ws.addEventListener('close', () => [...waiting.values()].forEach((w) => w.reject(new Error('the page closed'))));
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      waiting.set(++id, { resolve, reject, method });
      ws.send(JSON.stringify({ id, method, params }));
    });
  const on = (method, f) => listeners.set(method, new Set([...(listeners.get(method) ?? []), f]));
  const off = (method, f) => listeners.get(method)?.delete(f);
  const evaluate = async (fn, arg) => {
    const expression = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;
    const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    return r.result.value;
  };
  on('Runtime.exceptionThrown', (e) => pageErrors.push(`${name}: uncaught ${e.exceptionDetails.exception?.description ?? e.exceptionDetails.text}`));
  on('Runtime.consoleAPICalled', (e) => e.type === 'error' && consoleError(name, e.args.map((a) => a.value ?? a.description ?? '').join(' ')));
  await send('Runtime.enable');
  await send('Page.addScriptToEvaluateOnNewDocument', { source: RECORDER });
  await evaluate(`() => ${RECORDER}`);
  return { name, url, page: { evaluate }, cdp: { send, on, off }, end: () => ws.close() };
}

// Presses the first visible button whose text or label matches (Chromium 102 cannot run Playwright's
// locators in every world, so the page does it); gives whether there was one. The press comes after
// the answer, so a press that ends the page cannot leave the question unanswered; a page that is
// already going away counts as having none.
function pressButton(page, pattern) {
  const press = page.evaluate((source) => {
    const re = new RegExp(source, 'i');
    const button = [...document.querySelectorAll('button')].find(
      (b) => (re.test(b.textContent ?? '') || re.test(b.getAttribute('aria-label') ?? '')) && b.getClientRects().length > 0 && !b.disabled,
    );
    if (button) setTimeout(() => button.click(), 0);
    return !!button;
  }, pattern.source);
  return Promise.race([press, sleep(20_000).then(() => false)]);
}

async function domCounters(target) {
  // Counted after collections, so nodes and listeners that are merely not yet collected do not count.
  // The engine's listener count flips between two values from one read to the next, even on an idle
  // page (on "main" 1102 and 1730 at the same moment), so the least of ten reads is taken; a leak
  // raises that one too.
  let least = null;
  for (let i = 0; i < 10; i++) {
    if (i) await sleep(250);
    await target.cdp.send('HeapProfiler.collectGarbage');
    const c = await target.cdp.send('Memory.getDOMCounters');
    const now = { nodes: c.nodes, listeners: c.jsEventListeners, documents: c.documents };
    least = least ? Object.fromEntries(Object.keys(now).map((k) => [k, Math.min(least[k], now[k])])) : now;
  }
  return least;
}

// Memory of the shell and its engine as the program holds it: each read follows a collection and a
// memory-pressure purge in every page (the engine's caches, freed pages of the script heap and the
// allocators' empty spans go back), and the least of three reads 2 s apart counts. A single plain
// read swings by tens of MiB within seconds on a listening console (renderer scratch memory and
// caches between collections), more than the row allows.
async function settledMemory(windows) {
  let best = null;
  const reads = [];
  for (let i = 0; i < 3; i++) {
    if (i) await sleep(2000);
    for (const w of windows) {
      await w.cdp.send('HeapProfiler.collectGarbage').catch(() => undefined);
      await w.cdp.send('Memory.simulatePressureNotification', { level: 'critical' }).catch(() => undefined);
    }
    await sleep(500);
    const processes = [];
    const memory = shellMemory(processes);
    reads.push(memory.own);
    if (!best || memory.own < best.memory.own) best = { memory, processes };
  }
  return { ...best, reads };
}

/**
 * What one detection adds to the sermon the console holds, in bytes: the verse record and the
 * transcript line as text (one byte a character), and its row as the page holds it, 1 KiB: the
 * history entry and the verse object with their fields and strings, the line again in the
 * transcript's pieces and their elements, and the verse's words in the fit's measures (the console
 * benchmark's heap grows about 0.7 KiB a verse). A leak of the earlier kind (a copy of the
 * transcript for every piece of it, some 6 KiB a verse by verse 2,000) stands far above it.
 */
const SERMON_ROW_BYTES = 1024;
const sermonHolds = (verse, line) => JSON.stringify(verse).length + line.length + 1 + SERMON_ROW_BYTES;

// The page's JavaScript heap after a collection, in MiB.
async function jsHeap(target) {
  await target.cdp.send('HeapProfiler.collectGarbage');
  const { usedSize, totalSize } = await target.cdp.send('Runtime.getHeapUsage');
  return { used: Math.round(usedSize / 1048576 * 10) / 10, total: Math.round(totalSize / 1048576 * 10) / 10 };
}

async function heapSnapshot(target, file) {
  const chunks = [];
  const take = (e) => chunks.push(e.chunk);
  target.cdp.on('HeapProfiler.addHeapSnapshotChunk', take);
  try {
    await target.cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  } finally {
    target.cdp.off('HeapProfiler.addHeapSnapshotChunk', take);
  }
  writeFileSync(file, chunks.join(''));
}

// PSS, private memory (USS) and the memory written (private dirty pages) of the shell and its engine
// processes (the service and launcher excluded), in MiB. What the program holds is what it has
// written: its heaps and its libraries' data. PSS and USS also count clean pages of its libraries'
// files, and those count as private only while no other process on the machine maps the same
// pages: another program of the same engine starting or ending moves tens of MiB between private
// and shared (the shell's own 39 MiB at verse 500, 3 MiB at verse 1,000, with nothing written).
function shellMemory(byProcess = null) {
  const children = new Map();
  for (const pid of allPids()) {
    const stat = procStat(pid);
    if (!stat) continue;
    const ppid = Number(stat[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  let kib = 0;
  let privateKib = 0;
  let ownKib = 0;
  const visit = (pid, parentKind = '') => {
    let comm = '';
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      return;
    }
    if (pid !== program.pid && !/QtWebEngine/.test(comm)) return;
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
    kib += field('Pss');
    privateKib += field('Private_Clean') + field('Private_Dirty');
    ownKib += field('Private_Dirty');
    // A renderer is forked from the zygote and keeps its command line.
    let kind = pid === program.pid ? 'shell' : (commandLine(pid).find((a) => a.startsWith('--type='))?.slice(7) ?? comm);
    if (kind === 'zygote' && parentKind === 'zygote') kind = 'renderer';
    if (byProcess) {
      const sub = commandLine(pid).find((a) => a.startsWith('--utility-sub-type='))?.slice(19);
      byProcess.push({
        pid,
        kind: sub ? `${kind}:${sub}` : kind,
        own_mib: Math.round(field('Private_Dirty') / 1024),
        private_mib: Math.round((field('Private_Clean') + field('Private_Dirty')) / 1024),
      });
    }
    for (const c of children.get(pid) ?? []) visit(c, kind);
  };
  visit(program.pid);
  return { pss: Math.round(kib / 1024), private: Math.round(privateKib / 1024), own: Math.round(ownKib / 1024) };
}

// ---- the console's reconnect after a drop ------------------------------------------------------------
// Read on the console's page, in ms after the drop: when the page read the close of its socket, when
// the socket it made next opened, and the verses it drew last ([verse, ms]).
function consoleLink(since) {
  const links = (window.__soakLinks ?? []).filter(([, at, kind]) => at >= since && kind === 'stream');
  const close = links.find(([what]) => what === 'close');
  const open = close && links.find(([what, at]) => what === 'open' && at >= close[1]);
  return {
    close_read_ms: close ? close[1] - since : null,
    open_ms: open ? open[1] - since : null,
    drawn: (window.__soakDrawn ?? []).map(([n, at]) => [n, at - since]).filter(([, at]) => at >= -10_000),
  };
}

// How long after a drop the console's page is given to read the close: the console reads it once it
// has drawn the verses queued before it, so it is given the time to draw those it had not drawn when
// first read (`readAtMs` after the drop), at half the rate at which it drew verses in the 10 s before
// the drop (the soak's own rate while it keeps up, its own while it falls behind; the soak's when it
// drew fewer than two), and then the time of a reconnect.
function consoleBound(link, n, readAtMs) {
  const before = link.drawn.filter(([, at]) => at <= 0);
  const drawnUpTo = link.drawn.reduce((most, [v]) => Math.max(most, v), 0);
  const backlog = Math.max(0, n - drawnUpTo);
  const intervalMs = before.length >= 2 ? (before.at(-1)[1] - before[0][1]) / (before.length - 1) : 1000 / RATE;
  return {
    backlog,
    interval_ms: Math.round(intervalMs),
    bound_ms: Math.round(readAtMs + 2 * backlog * intervalMs + CONSOLE_REOPEN_MS),
  };
}

// The console's own reconnect after the drop after verse `n`: back within CONSOLE_REOPEN_MS after its
// page read the close (opened as the page saw it, or as the service did when the page had not yet
// seen it), and the close read within the bound. Keeps the figures in soak.json and gives them.
function judgeConsoleReconnect(n, link, bound, streamBackMs) {
  const row = 'the console reconnects after a drop';
  const closeRead = link?.close_read_ms ?? null;
  const seen = [link?.open_ms, streamBackMs].filter((ms) => ms != null);
  const reopen = seen.length ? Math.min(...seen) : null;
  const figure = {
    after_verse: n,
    close_read_ms: closeRead,
    reopen_ms: reopen,
    reopen_after_close_ms: closeRead !== null && reopen !== null ? reopen - closeRead : null,
    ...bound,
  };
  (figures.console_reconnects ??= []).push(figure);
  if (closeRead === null)
    fail(row, `drop after verse ${n}: its page had not read the close ${bound ? `within ${bound.bound_ms} ms (${bound.backlog} verses to draw, one every ${bound.interval_ms} ms)` : '(the page could not be read)'}`);
  else if (figure.reopen_after_close_ms === null || figure.reopen_after_close_ms > CONSOLE_REOPEN_MS)
    fail(row, `drop after verse ${n}: its page read the close at +${closeRead} ms, its socket ${reopen === null ? 'was not back' : `was back at +${reopen} ms`} (at most ${CONSOLE_REOPEN_MS} ms after)`);
  return figure;
}

// ---- the run -------------------------------------------------------------------------------------
const figures = { verses_sent: 0, verses_checked: 0, drops: 0, outages: [], samples: {}, relistens: 0 };
const failures = {};
let firstSermon = null;
const fail = (condition, text) => (failures[condition] ??= []).push(text);

// Attaches to the running instance once its service answers, starts listening on the console and,
// with `displays`, opens two display windows: the Program output and a channel of its own.
async function goLive(playwright, { displays: withDisplays, label = '' }) {
  await waitFor('the service to answer healthy', healthy, 90_000, 250);
  const { browser, pageFor } = await attach(playwright, { debugPort: 9555 });
  const console_ = await waitFor('the console page', () => pageFor('/control').catch(() => null), 90_000);
  const context = browser.contexts()[0];
  const main = await instrument(context, console_, `${label}main`);
  await console_.waitForLoadState('load');

  // The console's session: the stand-in logs the stream socket's opening once listening starts.
  // A press before the page has settled can be lost: press again until the socket opens.
  const streamSession = async () => {
    const { requests } = await call('GET', '/__test__/requests?path=/ws/stream/*');
    const last = requests.at(-1);
    return last ? last.path.split('/').pop() : null;
  };
  const session = await waitFor('the console stream socket', async () => {
    await pressButton(console_, /^\s*Start Listening/);
    return waitFor('the stream socket', streamSession, 5000, 250).catch(() => null);
  }, 90_000, 500);
  log(`${label}session`, session);

  const displays = [];
  if (withDisplays) {
    const key = (await call('GET', `/api/control/${session}/key`)).api_key;
    const channel = await fetch(`${SERVICE}/api/control/${session}/channels`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-api-key': key },
      body: JSON.stringify({ name: 'Soak stage', type: 'external', enabled: true }),
    }).then((r) => r.json());
    const channelId = channel.channel.id;
    // On a loaded machine the shell may answer that a window's build took too long, and build it all
    // the same: what counts is the two pages below.
    for (const args of [{ session }, { session, channel: channelId }])
      await console_
        .evaluate((a) => window.__VELTRANE_SHELL__.invoke('open_display_window', { ...a, fullscreen: false }), args)
        .catch((e) => log(`${label}open_display_window ${JSON.stringify(args)}: ${String(e).split('\n')[0]}`));
    // A loaded machine can take most of a minute to build a display window's page.
    await waitFor('two display pages', async () => {
      const pages = context.pages().filter((p) => p.url().includes('/display'));
      return pages.length >= 2 ? pages : null;
    }, 90_000);
    for (const [i, p] of context.pages().filter((p) => p.url().includes('/display')).entries())
      displays.push(await instrument(context, p, `${label}display-${i + 1}`));
    await waitFor('both display sockets', async () => (await call('GET', `/__test__/sockets/${session}`)).display >= 2, 90_000, 250);
  }
  return { browser, context, console_, main, session, displays, windows: [main, ...displays] };
}

async function main(playwright) {
  const live = await goLive(playwright, { displays: true });
  const { session } = live;
  // From here on the windows are driven without the test driver (see `plainWindow`).
  await live.browser.close().catch(() => undefined);
  const windows = [];
  for (const w of live.windows) windows.push(await plainWindow(w.url, w.name));
  const console_ = windows[0].page;

  // What is sent when; a verse counts once the service has been back for SETTLE_MS.
  let serviceBackAt = Date.now(); // pages just connected: give them the same settling time
  let serviceUp = true;
  const sent = []; // { n, at, checked }
  const outageAt = new Set(Array.from({ length: OUTAGES }, (_, i) => Math.round(((i + 1) * VERSES) / (OUTAGES + 1))));
  const dropAt = new Set(Array.from({ length: DROPS }, (_, i) => Math.round(((i + 0.5) * VERSES) / DROPS)));
  const sampleAt = new Set([500, 1000, 2000].filter((n) => n <= VERSES).concat(VERSES >= 500 ? [] : [Math.round(VERSES / 2), VERSES]));
  let outageIndex = 0;
  let sermonBytes = 0; // what the sermon holds so far (see sermonHolds)

  const sample = async (n) => {
    // Sampled after a quiet moment, so the short-lived notices of the last verses have gone.
    await sleep(6000);
    const doms = {};
    const heaps = {};
    for (const w of windows) {
      doms[w.name] = await domCounters(w).catch((e) => ({ error: String(e) }));
      heaps[w.name] = await jsHeap(w).catch((e) => ({ error: String(e) }));
    }
    const { memory, processes, reads } = await settledMemory(windows);
    if (opt.smaps)
      for (const p of processes)
        try {
          writeFileSync(join(out, `smaps-${n}-${p.kind.replace(/\W+/g, '_')}-${p.pid}.txt`), readFileSync(`/proc/${p.pid}/smaps`));
        } catch (e) {
          log('smaps', p.pid, String(e));
        }
    // After the reads: taking a snapshot costs the page memory of its own.
    if (opt['heap-snapshots'])
      for (const w of windows) await heapSnapshot(w, join(out, `heap-${w.name}-${n}.heapsnapshot`)).catch((e) => log('heap snapshot', w.name, String(e)));
    figures.samples[n] = { own_mib: memory.own, own_reads_mib: reads, private_mib: memory.private, pss_mib: memory.pss, dom: doms, js_heap_mib: heaps, sermon_mib: Math.round((sermonBytes / 1048576) * 100) / 100, processes };
    log('sample', n, JSON.stringify(figures.samples[n]));
  };

  const relistenIfStopped = async () => {
    if (await pressButton(console_, /^\s*Start Listening/).catch(() => false)) {
      figures.relistens++;
      await waitFor('the console listening again', async () => (await call('GET', `/__test__/sockets/${session}`)).stream >= 1, 30_000, 250)
        .catch((e) => fail('console listens again after the operator presses Start Listening', String(e)));
    }
  };

  for (let n = 1; n <= VERSES; n++) {
    const t0 = Date.now();
    if (n % THEME_EVERY === 0) {
      const hue = (n / THEME_EVERY) * 47 % 360;
      await call('POST', `/api/scripture/theme/${session}`, {
        id: `preset-soak-${n}`, name: `Soak ${n}`, background: { type: 'color', color: `hsl(${hue} 40% 20%)` },
      }).catch((e) => fail('no errors', `theme ${n}: ${e}`));
    }
    const text = `Soak verse ${n} ${'and the word was heard '.repeat(1 + (n % 4))}`.trim();
    const verse = { reference: `John 1:${(n % 50) + 1}`, canonical: `JHN:1:${(n % 50) + 1}`, book: 'John', chapter: 1, verse: (n % 50) + 1, text, confidence: 0.97, match_kind: 'direct' };
    const line = `Transcript line ${n} of the soak sermon.`;
    await call('POST', `/__test__/push/${session}`, {
      target: 'all',
      message: { type: 'scripture', verses: [verse], transcript: line, timestamp: Date.now() / 1000, detection_latency_ms: 120 },
    }).then(() => {
      sermonBytes += sermonHolds(verse, line);
      figures.verses_sent++;
      sent.push({ n, at: Date.now(), checked: serviceUp && Date.now() - serviceBackAt >= SETTLE_MS });
    }, (e) => fail('no errors', `push ${n}: ${e}`));

    if (dropAt.has(n)) {
      // Timed from the request: the pages may read the close before its answer is back here.
      const dropped = Date.now();
      await call('POST', `/__test__/drop/${session}`, { target: 'all' }).then(() => figures.drops++, (e) => fail('no errors', `drop ${n}: ${e}`));
      // Verses sent while a socket is down are lost to it; checking goes on once all are back.
      serviceUp = false;
      // The displays are judged against the settling time. The console learns of the drop only once
      // it has drawn the verses that came before it, and is judged on its own reconnect from there
      // (see consoleBound).
      let displaysBack = null;
      let streamBack = null;
      let link = null;
      let bound = null;
      const readLink = () => Promise.race([console_.evaluate(consoleLink, dropped), sleep(2000).then(() => null)]).catch(() => null);
      await waitFor('the sockets after a drop', async () => {
        const c = await call('GET', `/__test__/sockets/${session}`);
        if (c.display >= 2) displaysBack ??= Date.now() - dropped;
        if (c.stream >= 1) streamBack ??= Date.now() - dropped;
        link = (await readLink()) ?? link;
        if (link) bound ??= consoleBound(link, n, Date.now() - dropped);
        // Once the page has read the close, the wait goes on until the socket is back, however late,
        // so that the figure is kept; until then, no longer than the bound.
        const consoleJudged =
          link?.open_ms != null ||
          (link?.close_read_ms != null ? streamBack !== null : bound !== null && Date.now() - dropped > bound.bound_ms);
        return displaysBack !== null && consoleJudged;
      }, WAIT_AFTER_DROP_MS, 50).catch(() => null);
      (figures.drop_reconnect_ms ??= []).push(streamBack);
      (figures.drop_display_reconnect_ms ??= []).push(displaysBack);
      const consoleBack = judgeConsoleReconnect(n, link, bound, streamBack);
      const timeline = {};
      for (const w of windows) {
        const t = await w.page
          .evaluate((since) => ({
            links: (window.__soakLinks ?? []).filter(([, at]) => at >= since).map(([what, at, kind]) => `${kind} ${what} +${at - since}`),
            lag_ms: (window.__soakLag ?? []).filter(([at]) => at >= since).map(([at, lag]) => `+${at - since}:${lag}`),
          }), dropped)
          .catch((e) => ({ error: String(e) }));
        timeline[w.name] = t;
      }
      const entry = { after_verse: n, back_ms: streamBack, console: consoleBack, ...timeline };
      (figures.drop_timelines ??= []).push(entry);
      log('drop timeline', JSON.stringify(entry));
      if (displaysBack === null || displaysBack > SETTLE_MS)
        fail('displays reconnect within 6 s', `drop after verse ${n}: ${displaysBack === null ? 'not back within a minute' : `back after ${displaysBack} ms`}`);
      serviceUp = true;
      serviceBackAt = Date.now() - SETTLE_MS;
    }
    if (sampleAt.has(n)) await sample(n);
    if (n % 20 === 0) await relistenIfStopped();

    if (outageAt.has(n)) {
      if (!firstSermon) {
        // The console saves a live sermon periodically: one must be stored before the first outage.
        firstSermon = await waitFor('a sermon auto-saved while live', async () => {
          const mine = (await call('GET', '/api/sermons')).sermons.filter((x) => !x.id.startsWith('SEED'));
          return mine.length ? call('GET', `/api/sermons/${mine[0].id}`) : null;
        }, 45_000, 1000).catch((e) => (fail('sermons kept', String(e)), null));
        log('sermon saved before the first outage:', firstSermon?.id, firstSermon?.transcript.length, 'chars');
      }
      const kind = OUTAGE_KINDS[outageIndex++ % OUTAGE_KINDS.length];
      const pid = servicePid();
      log(`outage ${outageIndex} (${kind}) after verse ${n}, service pid ${pid}`);
      serviceUp = false;
      if (kind === 'clean-close') {
        await call('POST', `/__test__/close/${session}`, { target: 'all', code: 1001 }).catch((e) => fail('no errors', `clean close: ${e}`));
        process.kill(pid, 'SIGTERM');
      } else {
        process.kill(pid, kind);
      }
      await waitFor('the service to be gone', async () => !(await healthy()), 15_000, 100);
      await sleep(OUTAGE_MS);
      if (standin && standin.exitCode === null && standin.signalCode === null) {
        // A stand-in that hangs in its own shutdown is ended, as a supervisor would.
        const gone = new Promise((r) => standin.once('exit', r));
        if ((await Promise.race([gone.then(() => true), sleep(10_000).then(() => false)])) === false) {
          standin.kill('SIGKILL');
          await gone;
        }
      }
      startStandin();
      await waitFor('the restarted service', healthy, 30_000, 50);
      const answering = Date.now();
      const reconnect = await waitFor('the displays to reconnect', async () => {
        const c = await call('GET', `/__test__/sockets/${session}`);
        return c.display >= 2 ? Date.now() - answering : null;
      }, 30_000, 50).catch(() => null);
      figures.outages.push({ after_verse: n, kind, display_reconnect_ms: reconnect });
      if (reconnect === null || reconnect > SETTLE_MS) fail('displays reconnect within 6 s', `outage ${outageIndex}: ${reconnect ?? 'never'}`);
      serviceUp = true;
      serviceBackAt = answering;
      await relistenIfStopped();
    }
    const wait = 1000 / RATE - (Date.now() - t0);
    if (wait > 0) await sleep(wait);
  }
  await sleep(2000);

  // Every window shows every verse sent once the service had been back for a while.
  const checked = sent.filter((s) => s.checked);
  figures.verses_checked = checked.length;
  for (const w of windows) {
    const seen = new Set(await w.page.evaluate(() => [...window.__soakSeen]));
    const missing = checked.filter((s) => !seen.has(s.n)).map((s) => s.n);
    figures[`missing_${w.name}`] = missing.length;
    if (missing.length) fail('every window shows every verse', `${w.name} missed ${missing.length}: ${missing.slice(0, 20).join(', ')}`);
  }

  // Memory and DOM stay flat between the first and the last sample.
  const keys = Object.keys(figures.samples).map(Number).sort((a, b) => a - b);
  if (keys.length >= 2) {
    const a = figures.samples[keys[0]];
    const b = figures.samples[keys.at(-1)];
    // Memory is judged from verse 500 on: a shorter run still warms up its caches and compiled code.
    figures.memory_judged = keys[0] >= 500;
    if (figures.memory_judged && b.own_mib > a.own_mib * 1.1)
      fail(
        'memory stays flat',
        `memory written ${a.own_mib} MiB at ${keys[0]} → ${b.own_mib} MiB at ${keys.at(-1)} (private ${a.private_mib} → ${b.private_mib}, PSS ${a.pss_mib} → ${b.pss_mib})`,
      );
    // The console keeps the sermon (its transcript and its rows): its script heap may grow by what
    // the sermon took on between the samples, and by nothing more.
    const heapA = a.js_heap_mib?.[windows[0].name]?.used;
    const heapB = b.js_heap_mib?.[windows[0].name]?.used;
    if (figures.memory_judged && typeof heapA === 'number' && typeof heapB === 'number') {
      const grew = heapB - heapA;
      const held = b.sermon_mib - a.sermon_mib;
      figures.console_heap = { from_mib: heapA, to_mib: heapB, grew_mib: Math.round(grew * 100) / 100, sermon_grew_mib: Math.round(held * 100) / 100 };
      if (grew > held)
        fail('memory stays flat', `the console's script heap ${heapA} MiB at ${keys[0]} → ${heapB} MiB at ${keys.at(-1)}: +${grew.toFixed(2)} MiB, more than the ${held.toFixed(2)} MiB the sermon took on`);
    }
    for (const w of windows) {
      const x = a.dom[w.name];
      const y = b.dom[w.name];
      if (!x || !y || x.error || y.error) continue;
      if (y.nodes > x.nodes * 1.1 + 100) fail('DOM stays flat', `${w.name}: nodes ${x.nodes} → ${y.nodes}`);
      if (y.listeners > x.listeners * 1.1 + 10) fail('DOM stays flat', `${w.name}: listeners ${x.listeners} → ${y.listeners}`);
    }
  }
  for (const w of windows) w.end();
}

// After the program ended: the sermon saved before the first outage is still there (not overwritten
// by another), and the last save holds the transcript up to the last 30 s.
// The sermons the service stored, by id, from its state file (read once the service has ended).
function storedSermons() {
  return JSON.parse(readFileSync(stateFile, 'utf8')).sermons ?? {};
}

function checkSermons() {
  let stored = {};
  try {
    stored = storedSermons();
  } catch (e) {
    fail('sermons kept', `no state file of the service: ${e}`);
    return;
  }
  const mine = Object.values(stored).filter((x) => !String(x.id).startsWith('SEED'));
  figures.sermons = mine.map((x) => ({ id: x.id, auto_saved: x.auto_saved, transcript_chars: (x.transcript ?? '').length }));
  if (firstSermon) {
    const now = stored[firstSermon.id];
    if (!now) fail('sermons kept', `the sermon ${firstSermon.id} saved before the first outage is gone`);
    else if (!String(now.transcript ?? '').startsWith(firstSermon.transcript.slice(0, 500)))
      fail('sermons kept', `the sermon ${firstSermon.id} saved before the first outage was overwritten`);
  }
  const lateLine = `Transcript line ${Math.max(1, VERSES - RATE * 30)} `;
  if (!mine.some((x) => String(x.transcript ?? '').includes(lateLine)))
    fail('sermons kept', `no stored sermon holds "${lateLine.trim()}" (the last 30 s may be lost, not more)`);
}

function shellLogErrors() {
  const dir = join(home, 'state', 'xyz.tindervex.veltrane', 'logs');
  if (!existsSync(dir)) return [];
  const lines = readdirSync(dir).flatMap((f) => readFileSync(join(dir, f), 'utf8').split('\n'));
  // The sidecar ending during an outage is caused on purpose and logged as such.
  const expected = /sidecar|backend|service|launcher|health|terminated|exited|connection refused|runtime\.json/i;
  return lines.filter((l) => /\bERROR\b/.test(l) && !expected.test(l));
}

// ---- the exits at the end of a service ---------------------------------------------------------
const EXIT_RESET = '"Reset & relaunch" in the middle of a sermon keeps the sermon';
const EXIT_CLOSE = 'closing "main" with both display windows open keeps the sermon to its last line';
const EXIT_SECOND_CLOSE = 'a second close while the program ends keeps the sermon to its last line';
const exitFigures = (figures.exits = {});

// A sermon under way: five verses and a transcript well past what a beacon carries (64 KiB), then
// lines at the soak's rate for a few seconds, then (after `beforeLast`) its last line, taken by the
// console before the exit. A console that stopped listening meanwhile (a loaded machine can make its
// socket miss its pings) is started again as an operator would, with a sermon of its own. Gives the
// last line.
async function sermonToItsEnd(live, label, beforeLast = async () => {}) {
  const verses = [1, 2, 3, 4, 5].map((v) => ({
    reference: `Romans 8:${v}`, canonical: `ROM:8:${v}`, book: 'Romans', chapter: 8, verse: v,
    text: `${label}: Romans 8:${v}.`, confidence: 0.97, match_kind: 'direct',
  }));
  const opening = `${label} opens. ${'And the word went out to every corner of the land. '.repeat(3000)}`.trim();
  const last = `${label}: the last words.`;
  for (let attempt = 1; attempt <= 3; attempt++) {
    if (await pressButton(live.console_, /^\s*Start Listening/)) {
      log(`${label}: the console had stopped listening; started again`);
      await waitFor('the console listening again', async () => (await call('GET', `/__test__/sockets/${live.session}`)).stream >= 1, 30_000, 250);
    }
    await call('POST', `/__test__/push/${live.session}`, {
      target: 'all',
      message: { type: 'scripture', verses, transcript: opening, timestamp: Date.now() / 1000, detection_latency_ms: 120 },
    });
    let line = '';
    for (let i = 1; i <= 3 * RATE; i++) {
      line = await sermonLine(live, `${label}, line ${i} of its words.`);
      await sleep(1000 / RATE);
    }
    if (!(await consoleShows(live, line))) continue;
    await beforeLast();
    await sermonLine(live, last);
    if (await consoleShows(live, last)) return last;
  }
  throw new Error(`the console did not take the sermon "${label}" in three tries`);
}

// Waits for the console's next periodic save while the sermon goes on (a saved sermon with nothing new
// is not saved again). The next one is then 30 s away, so a last line pushed right after reaches the
// service only through the exit's own save.
async function periodicSave(live) {
  const saves = async () => (await call('GET', '/__test__/requests?path=/api/sermons/*')).requests.filter((r) => r.method === 'POST').length;
  const before = await saves();
  let n = 0;
  await waitFor('a periodic save', async () => (await saves()) > before || void (await sermonLine(live, `Still speaking, line ${++n}.`)), 90_000, 1000);
}

const sermonLine = (live, text) =>
  call('POST', `/__test__/push/${live.session}`, { target: 'stream', message: { type: 'transcript', text, timestamp: Date.now() / 1000 } }).then(() => text);

// Whether the console shows a line within a minute (a loaded machine can take a while over a long transcript).
const consoleShows = (live, text) =>
  waitFor(`the console to show "${text}"`, () => live.console_.evaluate((t) => document.body.textContent.includes(t), text), 60_000, 250).then(
    () => true,
    () => false,
  );

const holding = (sermons, line) => Object.values(sermons).find((x) => String(x.transcript ?? '').includes(line));

// What the service holds while it runs, by id.
async function sermonsAtService() {
  const stored = {};
  for (const { id } of (await call('GET', '/api/sermons')).sermons) stored[id] = await call('GET', `/api/sermons/${encodeURIComponent(id)}`);
  return stored;
}

// Ends whatever is left of an instance and its service, so the next part starts clean.
async function endLeftovers() {
  for (const pid of programPids()) process.kill(pid, 'SIGKILL');
  if (standin && standin.exitCode === null && standin.signalCode === null) standin.kill('SIGKILL');
  const service = servicePid();
  if (service) process.kill(service, 'SIGKILL');
  await waitFor('the program and its service to be gone', () => !programPids().length && !servicePid(), 10_000, 100).catch(() => undefined);
}

// The operator presses "main"'s close button; waits for the program to end.
// With `again`, presses it a second time 0.3 s later, then runs `again`.
async function closeMain(live, row, { again } = {}) {
  const pid = program.pid;
  const started = Date.now();
  if (!(await pressButton(live.console_, /^Close window$/))) throw new Error('no close button on "main"');
  if (again) {
    await sleep(300);
    // The page is still there while the program ends; a page already gone leaves nothing to press.
    exitFigures.second_close_pressed = await pressButton(live.console_, /^Close window$/).catch(() => false);
    await again();
  }
  const gone = await ended(pid, 20_000);
  await live.browser.close().catch(() => undefined);
  if (!gone) fail(row, `the program did not end within 20 s of closing "main"`);
  return Date.now() - started;
}

// The sermon's last line must be in what the service stored once the program has ended.
function checkStored(row, last) {
  let stored = {};
  try {
    stored = storedSermons();
  } catch (e) {
    fail(row, `no state file of the service: ${e}`);
    return;
  }
  if (!holding(stored, last)) fail(row, `no stored sermon holds its last line "${last}"`);
}

// Each exit is checked on its own: one that cannot be taken fails its row, and the next starts afresh.
async function exit(name, row, body) {
  try {
    await body();
  } catch (e) {
    screenshot(`exit-${name}.png`);
    fail(row, `could not be taken: ${e.stack ?? e}`);
    await endLeftovers();
  }
}

async function exits(playwright) {
  // "Reset & relaunch" from the settings while the sermon is live, with both display windows open.
  await exit('reset', EXIT_RESET, async () => {
    startProgram();
    const live = await goLive(playwright, { displays: true, label: 'reset ' });
    // The operator opens the reset while the sermon goes on; its last line comes just before the press.
    const last = await sermonToItsEnd(live, 'The sermon before the reset', async () => {
      for (const step of [/^Settings$/, /^\s*Data & Reset\s*$/, /^\s*Reset Veltrane/])
        await waitFor(`the button ${step}`, () => pressButton(live.console_, step), 30_000, 250);
      await waitFor('the button "Reset & relaunch"', () => live.console_.evaluate(() => [...document.querySelectorAll('button')].some((b) => /Reset & relaunch/.test(b.textContent ?? ''))), 30_000, 250);
      await periodicSave(live);
    });
    const old = program.pid;
    const pressed = Date.now();
    if (!(await pressButton(live.console_, /^\s*Reset & relaunch\s*$/))) throw new Error('no "Reset & relaunch" button');
    if (!(await ended(old, 30_000))) throw new Error('the program did not end within 30 s of "Reset & relaunch"');
    await live.browser.close().catch(() => undefined);
    program = { pid: await waitFor('the relaunched program', () => programPids()[0], 30_000, 100) };
    await waitFor('the relaunched service to answer healthy', healthy, 90_000, 250);
    exitFigures.reset_to_relaunch_ms = Date.now() - pressed;
    // Kept or saved: a console that opens sends what the one before it kept.
    const kept = await waitFor('the sermon at the service', async () => holding(await sermonsAtService(), last), 30_000, 500).catch(() => null);
    if (!kept) fail(EXIT_RESET, `30 s after the relaunch no sermon at the service holds its last line "${last}"`);
  });

  // Closing "main" by its close button while both display windows are open (in the relaunched program).
  await exit('close', EXIT_CLOSE, async () => {
    if (!programPids().length) startProgram();
    const live = await goLive(playwright, { displays: true, label: 'close ' });
    const last = await sermonToItsEnd(live, 'The sermon before the close', () => periodicSave(live));
    const open = (await call('GET', `/__test__/sockets/${live.session}`)).display;
    if (open < 2) fail(EXIT_CLOSE, `${open} display socket(s) open at the close, not 2`);
    exitFigures.close_ms = await closeMain(live, EXIT_CLOSE);
    await endLeftovers();
    checkStored(EXIT_CLOSE, last);
  });

  // Closing it a second time 0.3 s into the end, while the service holds the periodic save that came
  // just before the last line: the page's last save waits for that one, so it has not gone out when
  // the second close comes. The service lets the held save go once the second close has taken effect
  // (the page gone) or 1 s after it. No display window is open here, so only the second close can
  // lose the sermon.
  await exit('second-close', EXIT_SECOND_CLOSE, async () => {
    startProgram();
    const live = await goLive(playwright, { displays: false, label: 'second close ' });
    const last = await sermonToItsEnd(live, 'The sermon before two closes', async () => {
      await call('DELETE', '/__test__/slow');
      await call('POST', '/__test__/slow', { path: '/api/sermons/*', method: 'POST', seconds: 60, times: 1 });
      await periodicSave(live);
    });
    const pageGone = new Promise((r) => live.console_.once('close', r));
    exitFigures.second_close_ms = await closeMain(live, EXIT_SECOND_CLOSE, {
      again: async () => {
        await Promise.race([pageGone, sleep(1000)]);
        await call('DELETE', '/__test__/slow').catch(() => undefined); // a service already stopped holds nothing
      },
    });
    await endLeftovers();
    checkStored(EXIT_SECOND_CLOSE, last);
  });
}

function junit() {
  const conditions = [
    'every window shows every verse',
    'displays reconnect within 6 s',
    'the console reconnects after a drop',
    'console listens again after the operator presses Start Listening',
    'no errors',
    'sermons kept',
    'memory stays flat',
    'DOM stays flat',
    EXIT_RESET,
    EXIT_CLOSE,
    EXIT_SECOND_CLOSE,
  ];
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  const cases = conditions.map((c) => {
    const f = failures[c];
    const skipped = c === 'memory stays flat' && !figures.memory_judged && !f ? '<skipped message="judged from verse 500 on"/>' : '';
    return `  <testcase classname="soak" name="${esc(c)}">${f ? `<failure message="${esc(f[0])}">${esc(f.join('\n'))}</failure>` : skipped}</testcase>`;
  });
  const failed = conditions.filter((c) => failures[c]).length;
  return `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="soak" tests="${conditions.length}" failures="${failed}">\n${cases.join('\n')}\n</testsuite>\n`;
}

const playwright = loadPlaywright();
if (!playwright) throw new Error('playwright-core is missing (run npm ci in frontend/)');
const first = startProgram();
let crashed = null;
try {
  await main(playwright);
} catch (e) {
  crashed = e;
  screenshot('crash.png');
  fail('no errors', `the soak could not go on: ${e.stack ?? e}`);
}
if (!alive(first.pid)) fail('no errors', `the shell ended during the soak (${first.child.exitCode ?? first.child.signalCode})`);

// An orderly end, as at logout: the pages get to finish their last save.
const sigterm = Date.now();
if (alive(first.pid)) process.kill(first.pid, 'SIGTERM');
if (!(await ended(first.pid, 10_000))) {
  fail('no errors', 'the shell did not end within 10 s of SIGTERM');
  process.kill(first.pid, 'SIGKILL');
}
figures.exit_ms = Date.now() - sigterm;
if (standin) {
  standin.kill('SIGTERM');
  await Promise.race([new Promise((r) => (standin.exitCode !== null || standin.signalCode ? r() : standin.once('exit', r))), sleep(5000)]);
}
await endLeftovers();
if (!crashed) checkSermons();

await exits(playwright);
for (const e of pageErrors) fail('no errors', e);
for (const l of shellLogErrors()) fail('no errors', `shell log: ${l}`);

figures.failures = failures;
writeFileSync(join(out, 'soak.json'), JSON.stringify(figures, null, 2));
writeFileSync(join(out, 'soak.xml'), junit());
writeFileSync(join(out, 'shell-output.txt'), shellOutput);
log('figures', JSON.stringify({ ...figures, samples: undefined }));
log('samples', JSON.stringify(figures.samples));
const memory = Object.entries(figures.samples).map(([n, x]) => `${x.own_mib} written / ${x.private_mib} private / ${x.pss_mib} PSS at ${n}`);
log('memory of the shell and its engine (MiB):', memory.join(', '));
const failedConditions = Object.keys(failures);
log(failedConditions.length ? `FAILED: ${failedConditions.join('; ')}` : 'all end conditions hold');
if (crashed) console.error(crashed);
process.exit(failedConditions.length ? 1 : 0);
