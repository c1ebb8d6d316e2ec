// A fault soak of a whole live service: the real shell (bundle: shell, launcher, stand-in service),
// "main" listening on a fake microphone and two display windows, with verses pushed as the service
// pushes detections, themes changing, unclean socket drops and service outages of three kinds.
// It checks what an operator would: every window keeps showing the verses, displays reconnect,
// nothing errors, the sermon is kept, and memory and DOM stay flat.
//
//   node soak.mjs --bundle DIR --out DIR [--verses 2000] [--rate 10] [--drops 50] [--outages 5]
//                 [--outage-seconds 40] [--theme-every 100]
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
  },
});
const VERSES = Number(opt.verses);
const RATE = Number(opt.rate);
const DROPS = Number(opt.drops);
const OUTAGES = Number(opt.outages);
const OUTAGE_MS = Number(opt['outage-seconds']) * 1000;
const THEME_EVERY = Number(opt['theme-every']);
const SETTLE_MS = 6000; // verses sent this long after the service is back must reach every window
const SERVICE = 'http://127.0.0.1:8000';
const OUTAGE_KINDS = ['SIGTERM', 'SIGKILL', 'clean-close'];

const out = opt.out ?? mkdtempSync(join(tmpdir(), 'veltrane-soak-'));
mkdirSync(out, { recursive: true });
const log = (...a) => console.log(`[soak ${new Date().toISOString().slice(11, 23)}]`, ...a);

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

const shell = spawn(join(opt.bundle, 'veltrane'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
let shellOutput = '';
shell.stdout.on('data', (d) => (shellOutput += d));
shell.stderr.on('data', (d) => (shellOutput += d));
let shellEnded = null;
shell.on('exit', (code, signal) => (shellEnded = code ?? signal));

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

function servicePid() {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmd.includes('app.main:app')) return Number(pid);
    } catch {
      /* gone */
    }
  }
  return null;
}

// ---- pages ---------------------------------------------------------------------------------------
// Records every verse text a page ever shows (all text nodes matching the soak's marker).
const RECORDER = `(() => {
  if (window.__soakSeen) return;
  const seen = window.__soakSeen = new Set();
  const scan = (node) => {
    const text = node.textContent || '';
    for (const m of text.matchAll(/Soak verse (\\d+)\\b/g)) seen.add(Number(m[1]));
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
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    const text = m.text();
    // Network failures while the service is down are expected; anything else is an error of the page.
    // The socket's own error event is logged by design ("WebSocket error:") and follows every drop.
    if (/net::ERR_|WebSocket connection to|WebSocket error:|Failed to load resource|status of 5\d\d/.test(text)) return;
    pageErrors.push(`${name}: console.error ${text.slice(0, 300)}`);
  });
}

async function instrument(context, page, name) {
  watchPage(page, name);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: RECORDER });
  await page.evaluate(RECORDER);
  return { page, name, cdp };
}

// Presses the first visible button whose text matches (Chromium 102 cannot run Playwright's locators
// in every world, so the page does it); gives whether there was one.
function pressButton(page, pattern) {
  return page.evaluate((source) => {
    const re = new RegExp(source, 'i');
    const button = [...document.querySelectorAll('button')].find((b) => re.test(b.textContent ?? '') && b.getClientRects().length > 0 && !b.disabled);
    button?.click();
    return !!button;
  }, pattern.source);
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

// PSS and private memory (USS) of the shell and its engine processes (the service and launcher
// excluded), in MiB. PSS also moves when other programs sharing the same libraries start or end;
// private memory is what the program itself holds.
function shellMemory() {
  const children = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(pid));
    } catch {
      /* gone */
    }
  }
  let kib = 0;
  let privateKib = 0;
  const visit = (pid) => {
    let comm = '';
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      return;
    }
    if (pid !== shell.pid && !/QtWebEngine/.test(comm)) return;
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
    kib += field('Pss');
    privateKib += field('Private_Clean') + field('Private_Dirty');
    for (const c of children.get(pid) ?? []) visit(c);
  };
  visit(shell.pid);
  return { pss: Math.round(kib / 1024), private: Math.round(privateKib / 1024) };
}

// ---- the run -------------------------------------------------------------------------------------
const figures = { verses_sent: 0, verses_checked: 0, drops: 0, outages: [], samples: {}, relistens: 0 };
const failures = {};
let firstSermon = null;
const fail = (condition, text) => (failures[condition] ??= []).push(text);

async function main() {
  const playwright = loadPlaywright();
  if (!playwright) throw new Error('playwright-core is missing (run npm ci in frontend/)');
  await waitFor('the service to answer healthy', healthy, 90_000, 250);
  const { browser, pageFor } = await attach(playwright, { debugPort: 9555 });
  const console_ = await pageFor('/control');
  const context = browser.contexts()[0];
  const main = await instrument(context, console_, 'main');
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
  log('session', session);

  // Two display windows: the Program output and a channel of its own.
  const key = (await call('GET', `/api/control/${session}/key`)).api_key;
  const channel = await fetch(`${SERVICE}/api/control/${session}/channels`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-api-key': key },
    body: JSON.stringify({ name: 'Soak stage', type: 'external', enabled: true }),
  }).then((r) => r.json());
  const channelId = channel.channel.id;
  for (const args of [{ session }, { session, channel: channelId }])
    await console_.evaluate((a) => window.__VELTRANE_SHELL__.invoke('open_display_window', { ...a, fullscreen: false }), args);
  const displays = [];
  await waitFor('two display pages', async () => {
    const pages = context.pages().filter((p) => p.url().includes('/display'));
    return pages.length >= 2 ? pages : null;
  }, 30_000);
  for (const [i, p] of context.pages().filter((p) => p.url().includes('/display')).entries())
    displays.push(await instrument(context, p, `display-${i + 1}`));
  const windows = [main, ...displays];
  await waitFor('both display sockets', async () => (await call('GET', `/__test__/sockets/${session}`)).display >= 2, 30_000, 250);

  // What is sent when; a verse counts once the service has been back for SETTLE_MS.
  let serviceBackAt = Date.now(); // pages just connected: give them the same settling time
  let serviceUp = true;
  const sent = []; // { n, at, checked }
  const outageAt = new Set(Array.from({ length: OUTAGES }, (_, i) => Math.round(((i + 1) * VERSES) / (OUTAGES + 1))));
  const dropAt = new Set(Array.from({ length: DROPS }, (_, i) => Math.round(((i + 0.5) * VERSES) / DROPS)));
  const sampleAt = new Set([500, 1000, 2000].filter((n) => n <= VERSES).concat(VERSES >= 500 ? [] : [Math.round(VERSES / 2), VERSES]));
  let outageIndex = 0;

  const sample = async (n) => {
    // Sampled after a quiet moment, so the short-lived notices of the last verses have gone.
    await sleep(6000);
    const doms = {};
    for (const w of windows) doms[w.name] = await domCounters(w).catch((e) => ({ error: String(e) }));
    const memory = shellMemory();
    figures.samples[n] = { pss_mib: memory.pss, private_mib: memory.private, dom: doms };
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
    await call('POST', `/__test__/push/${session}`, {
      target: 'all',
      message: { type: 'scripture', verses: [verse], transcript: `Transcript line ${n} of the soak sermon.`, timestamp: Date.now() / 1000, detection_latency_ms: 120 },
    }).then(() => {
      figures.verses_sent++;
      sent.push({ n, at: Date.now(), checked: serviceUp && Date.now() - serviceBackAt >= SETTLE_MS });
    }, (e) => fail('no errors', `push ${n}: ${e}`));

    if (dropAt.has(n)) {
      await call('POST', `/__test__/drop/${session}`, { target: 'all' }).then(() => figures.drops++, (e) => fail('no errors', `drop ${n}: ${e}`));
      // Verses sent while a socket is down are lost to it; checking goes on once all are back.
      serviceUp = false;
      const dropped = Date.now();
      const back = await waitFor('the sockets after a drop', async () => {
        const c = await call('GET', `/__test__/sockets/${session}`);
        return c.display >= 2 && c.stream >= 1 ? Date.now() - dropped : null;
      }, 15_000, 50).catch(() => null);
      (figures.drop_reconnect_ms ??= []).push(back);
      if (back === null) fail('displays reconnect within 6 s', `drop after verse ${n}: not back within 15 s`);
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
    if (figures.memory_judged && b.private_mib > a.private_mib * 1.1)
      fail('memory stays flat', `private memory ${a.private_mib} MiB at ${keys[0]} → ${b.private_mib} MiB at ${keys.at(-1)} (PSS ${a.pss_mib} → ${b.pss_mib})`);
    for (const w of windows) {
      const x = a.dom[w.name];
      const y = b.dom[w.name];
      if (!x || !y || x.error || y.error) continue;
      if (y.nodes > x.nodes * 1.1 + 100) fail('DOM stays flat', `${w.name}: nodes ${x.nodes} → ${y.nodes}`);
      if (y.listeners > x.listeners * 1.1 + 10) fail('DOM stays flat', `${w.name}: listeners ${x.listeners} → ${y.listeners}`);
    }
  }
  await browser.close().catch(() => undefined);
}

// After the program ended: the sermon saved before the first outage is still there (not overwritten
// by another), and the last save holds the transcript up to the last 30 s.
function checkSermons() {
  let stored = {};
  try {
    stored = JSON.parse(readFileSync(stateFile, 'utf8')).sermons ?? {};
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

function junit() {
  const conditions = [
    'every window shows every verse',
    'displays reconnect within 6 s',
    'console listens again after the operator presses Start Listening',
    'no errors',
    'sermons kept',
    'memory stays flat',
    'DOM stays flat',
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

let crashed = null;
try {
  await main();
} catch (e) {
  crashed = e;
  try {
    execFileSync('import', ['-window', 'root', join(out, 'crash.png')]);
  } catch {
    /* no screenshot */
  }
  fail('no errors', `the soak could not go on: ${e.stack ?? e}`);
}
for (const e of pageErrors) fail('no errors', e);
for (const l of shellLogErrors()) fail('no errors', `shell log: ${l}`);
if (shellEnded !== null) fail('no errors', `the shell ended during the soak (${shellEnded})`);

// An orderly end, as at logout: the pages get to finish their last save.
const ended = Date.now();
shell.kill('SIGTERM');
await Promise.race([new Promise((r) => (shell.exitCode !== null || shell.signalCode ? r() : shell.once('exit', r))), sleep(10_000)]);
if (shell.exitCode === null && shell.signalCode === null) {
  fail('no errors', 'the shell did not end within 10 s of SIGTERM');
  shell.kill('SIGKILL');
}
figures.exit_ms = Date.now() - ended;
if (standin) {
  standin.kill('SIGTERM');
  await Promise.race([new Promise((r) => (standin.exitCode !== null || standin.signalCode ? r() : standin.once('exit', r))), sleep(5000)]);
}
const leftover = servicePid();
if (leftover) process.kill(leftover, 'SIGKILL');
if (!crashed) checkSermons();

figures.failures = failures;
writeFileSync(join(out, 'soak.json'), JSON.stringify(figures, null, 2));
writeFileSync(join(out, 'soak.xml'), junit());
writeFileSync(join(out, 'shell-output.txt'), shellOutput);
log('figures', JSON.stringify({ ...figures, samples: undefined }));
log('samples', JSON.stringify(figures.samples));
const failedConditions = Object.keys(failures);
log(failedConditions.length ? `FAILED: ${failedConditions.join('; ')}` : 'all end conditions hold');
if (crashed) console.error(crashed);
process.exit(failedConditions.length ? 1 : 0);
