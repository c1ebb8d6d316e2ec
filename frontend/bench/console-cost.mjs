#!/usr/bin/env node
// What a detected verse costs the operator's console, against what an audience display page spends
// drawing the same verse (the floor), and what a listening console costs with nothing arriving.
//
// One headless Chromium (Debian's) with a fake microphone, the stand-in service, and two pages of one
// session: the console (/control/, 1440x900, listening: the stand-in's streaming engine, the fake
// microphone's signal on the level meter) and an audience display page (/display/, 1920x1080).
// Every "scripture" message goes to both pages' sockets at once. First a sermon's worth of
// detections (--warmup, 300), then --rounds rounds (3) of --verses messages (200) one every
// --interval ms (250): three of four verses strong (they go on air), every fourth weaker (On Deck),
// each with a line of transcript.
//
// Figures: each page's main-thread task time (the engine's TaskDuration metric, so script, style,
// layout, paint and everything else the page's main thread ran) over a round, per verse of the round;
// the console's over the display's is the ratio; medians of the rounds. Then the listening console
// with nothing arriving: its main-thread time per second of wall time (percent of one core), median
// of three windows of 5 s. Then the top of a CPU profile of the console, once over an extra round of
// detections and once while idle (JS self time by function; "(program)" is the engine's own work:
// style, layout, paint). Prints; asserts nothing.
//
// Options: --rounds N, --verses N, --interval MS, --warmup N, --port P (stand-in service),
// --out DIR (an export other than out/, e.g. an unminified build for readable profile names),
// --busy N (N busy processes per core beside the run, ended with it), --top N (profile lines),
// --trace (also engine traces of the console, over detections and idle: its main thread's events
// by name).
// Needs a build in out/ ("npm run build").
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { OUT, child, post, serveOut, sleep, startService, waitForSocket } from './standin.mjs';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : dflt;
};
const ROUNDS = Number(arg('rounds', 3));
const VERSES = Number(arg('verses', 200));
const INTERVAL = Number(arg('interval', 250));
const WARMUP = Number(arg('warmup', 300));
const PORT = Number(arg('port', 8371));
const BUSY = Number(arg('busy', 0));
const TOP = Number(arg('top', 12));
const PAGES = resolve(arg('out', OUT));
const TRACE = process.argv.includes('--trace');
const SESSION = 'BCOST1';
const IDLE_WINDOWS = 3;
const IDLE_WINDOW_MS = 5000;

if (!existsSync(resolve(PAGES, 'control', 'index.html'))) {
  console.error(`no build in ${PAGES}: run "npm run build" first`);
  process.exit(1);
}

const TEXTS = [
  'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.',
  'Jesus wept.',
  'And we know that all things work together for good to them that love God, to them who are the called according to his purpose.',
  "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto Ethiopia.",
];
const LINES = ['and so the apostle reminds us this morning', 'listen to what the scripture says about it', 'turn with me if you would to the passage', 'we read it together and we hear it again'];

/** The n-th detection: a verse of its own (so each one changes what is on air) and a line of transcript. */
function detection(n) {
  const strong = n % 4 !== 3;
  return {
    type: 'scripture',
    verses: [{ reference: `Bench ${n}:1`, canonical: `BEN:${n}:1`, book: 'Bench', chapter: n, verse: 1, text: TEXTS[n % TEXTS.length], confidence: strong ? 0.92 : 0.75, match_kind: 'direct' }],
    transcript: `${LINES[n % LINES.length]} (${n}).`,
    timestamp: n * (INTERVAL / 1000),
    detection_latency_ms: 120,
  };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** The page's main-thread metrics in ms (task, script, style, layout). */
async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(list.map((x) => [x.name, x.value]));
  return { task: m.TaskDuration * 1000, script: m.ScriptDuration * 1000, style: m.RecalcStyleDuration * 1000, layout: m.LayoutDuration * 1000 };
}
const minus = (a, b) => Object.fromEntries(Object.keys(a).map((k) => [k, a[k] - b[k]]));

/** Pushes messages `from`..`from + count - 1`, one every INTERVAL ms (by the clock, not after each answer). */
async function pushPaced(service, from, count, interval = INTERVAL) {
  const t0 = Date.now();
  for (let i = 0; i < count; i++) {
    const wait = t0 + i * interval - Date.now();
    if (wait > 0) await sleep(wait);
    await post(`${service.url}/__test__/push/${SESSION}`, { target: 'all', message: detection(from + i) });
  }
  const rest = t0 + count * interval - Date.now();
  if (rest > 0) await sleep(rest);
}

/** Whether each page shows the verse of detection n (the console on its Live Display monitor when n went on air). */
async function shows(page, n, selector) {
  return page.evaluate(([sel, text]) => [...document.querySelectorAll(sel)].some((e) => e.textContent.includes(text)), [selector, `Bench ${n}:1`]);
}

/** Self time per function of a CPU profile, largest first: [name, ms]. */
function selfTimes(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const sums = new Map();
  for (let i = 0; i < profile.samples.length - 1; i++) {
    const f = nodes.get(profile.samples[i]).callFrame;
    const where = f.url ? ` ${basename(f.url)}:${f.lineNumber + 1}:${f.columnNumber + 1}` : '';
    const key = `${f.functionName || '(anonymous)'}${where}`;
    sums.set(key, (sums.get(key) ?? 0) + profile.timeDeltas[i + 1] / 1000);
  }
  return [...sums].sort((a, b) => b[1] - a[1]);
}

async function profiled(cdp, during) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await during();
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.send('Profiler.disable');
  return selfTimes(profile);
}

function printProfile(title, times, per, unit) {
  const busy = times.filter(([k]) => k !== '(idle)').reduce((a, [, ms]) => a + ms, 0);
  console.log(`${title}: ${(busy / per).toFixed(1)} ms busy ${unit}; top self time:`);
  for (const [k, ms] of times.filter(([name]) => name !== '(idle)').slice(0, TOP)) {
    console.log(`  ${(ms / per).toFixed(2).padStart(7)} ms ${unit}  ${((100 * ms) / busy).toFixed(1).padStart(5)} %  ${k}`);
  }
}

/** The engine's trace events over `during` (the page's renderer). */
async function traced(page, during) {
  const browser = page.context().browser();
  const file = join(tmpdir(), `veltrane-console-cost-${process.pid}.json`);
  await browser.startTracing(page, { path: file, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc'] });
  await during();
  await browser.stopTracing();
  const events = JSON.parse(readFileSync(file, 'utf8')).traceEvents;
  rmSync(file, { force: true });
  return events;
}

/** The console's main thread's complete events by name, ms and times per `unit` (nested events count in their parents too). */
function printTrace(title, events, per, unit) {
  // The browser traces every renderer: only the console's (the process of the frame at /control/).
  const pids = new Set();
  for (const e of events) for (const f of e.args?.data?.frames ?? []) if (String(f.url).includes('/control/')) pids.add(f.processId);
  const main = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain' && pids.has(e.pid)).map((e) => `${e.pid}:${e.tid}`));
  const sums = new Map();
  const counts = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || !main.has(`${e.pid}:${e.tid}`)) continue;
    sums.set(e.name, (sums.get(e.name) ?? 0) + e.dur / 1000);
    counts.set(e.name, (counts.get(e.name) ?? 0) + 1);
  }
  console.log(`${title}, main thread (ms ${unit}, times ${unit}):`);
  for (const [name, ms] of [...sums].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(`  ${(ms / per).toFixed(2).padStart(7)}  ${(counts.get(name) / per).toFixed(1).padStart(6)}  ${name}`);
  }
}

async function run() {
  const busy = [];
  for (let i = 0; i < BUSY * availableParallelism(); i++) busy.push(child('/bin/sh', ['-c', 'while :; do :; done']));
  const service = await startService(PORT);
  const server = await serveOut(PAGES);
  const pages = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: process.env.VELTRANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // Both pages are drawn as if in front (a page that is not the last opened is throttled otherwise).
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows', '--disable-background-timer-throttling',
      '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
  });
  try {
    const open = async (path, viewport) => {
      const context = await browser.newContext({ viewport, reducedMotion: 'no-preference' });
      await context.addInitScript((url) => (window.__VELTRANE_BACKEND_URL__ = url), service.url);
      const page = await context.newPage();
      await page.goto(`${pages}${path}`);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      return { page, cdp };
    };
    const consolePage = await open(`/control/?session=${SESSION}`, { width: 1440, height: 900 });
    const display = await open(`/display/?session=${SESSION}`, { width: 1920, height: 1080 });
    await waitForSocket(service, SESSION, 'display');

    // Start listening (the engine list may still be on its way: click again until it takes).
    for (let attempt = 0; ; attempt++) {
      await consolePage.page.locator('#go-live-button', { hasText: 'Start Listening' }).click();
      try {
        await consolePage.page.locator('#go-live-button', { hasText: 'Stop Listening' }).waitFor({ timeout: 5000 });
        break;
      } catch (err) {
        if (attempt === 5) throw err;
      }
    }
    await waitForSocket(service, SESSION, 'stream');
    await consolePage.page.locator('[role="meter"][aria-label="Input level"]').waitFor({ timeout: 10_000 });

    // A sermon's worth of detections before anything is measured.
    let n = 1;
    await pushPaced(service, n, WARMUP, 20);
    n += WARMUP;
    await sleep(3000);

    const rounds = [];
    for (let r = 0; r < ROUNDS; r++) {
      const c0 = await metrics(consolePage.cdp);
      const d0 = await metrics(display.cdp);
      await pushPaced(service, n, VERSES);
      const c1 = await metrics(consolePage.cdp);
      const d1 = await metrics(display.cdp);
      // The last verse of the round (strong or not, the display draws it).
      const last = n + VERSES - 1;
      const lastStrong = last % 4 === 3 ? last - 1 : last;
      const behind = !(await shows(consolePage.page, lastStrong, '[data-monitor="live"]')) || !(await shows(display.page, last, 'body'));
      n += VERSES;
      const c = minus(c1, c0);
      const d = minus(d1, d0);
      rounds.push({ console: c.task / VERSES, display: d.task / VERSES, ratio: c.task / d.task, parts: c, behind });
      await sleep(1000);
    }

    // Idle: nothing arriving, the toasts gone; the level meter still moves.
    await sleep(6000);
    const idle = [];
    const displayIdle = [];
    for (let w = 0; w < IDLE_WINDOWS; w++) {
      const c0 = await metrics(consolePage.cdp);
      const d0 = await metrics(display.cdp);
      const t0 = performance.now();
      await sleep(IDLE_WINDOW_MS);
      const wall = performance.now() - t0;
      idle.push((100 * ((await metrics(consolePage.cdp)).task - c0.task)) / wall);
      displayIdle.push((100 * ((await metrics(display.cdp)).task - d0.task)) / wall);
    }

    const idleProfile = await profiled(consolePage.cdp, () => sleep(IDLE_WINDOW_MS));
    const idleTrace = TRACE ? await traced(consolePage.page, () => sleep(IDLE_WINDOW_MS)) : null;
    const profileVerses = Math.max(20, Math.round(VERSES / 2));
    const detectionProfile = await profiled(consolePage.cdp, () => pushPaced(service, n, profileVerses));
    n += profileVerses;
    const detectionTrace = TRACE ? await traced(consolePage.page, () => pushPaced(service, n, profileVerses)) : null;

    const load = BUSY > 0 ? `, beside ${BUSY} busy processes per core (${BUSY * availableParallelism()})` : '';
    console.log(`console-cost: headless Chromium, console 1440x900 listening (fake microphone) and a display page 1920x1080 of one session${load}`);
    console.log(`${WARMUP} detections first, then ${ROUNDS} rounds of ${VERSES} "scripture" messages one every ${INTERVAL} ms to both pages`);
    console.log('main-thread task time per detected verse (ms): console | display (the floor) | ratio   [console: script, style, layout, other]');
    rounds.forEach((r, i) => {
      const p = r.parts;
      const per = (v) => (v / VERSES).toFixed(1);
      console.log(
        `  round ${i + 1}: ${r.console.toFixed(1).padStart(6)} | ${r.display.toFixed(1).padStart(6)} | ${r.ratio.toFixed(2).padStart(5)}   [${per(p.script)}, ${per(p.style)}, ${per(p.layout)}, ${per(p.task - p.script - p.style - p.layout)}]${r.behind ? '  (a page had not drawn the round\'s last verse by its end)' : ''}`,
      );
    });
    const ratio = median(rounds.map((r) => r.ratio));
    console.log(`  median:  ${median(rounds.map((r) => r.console)).toFixed(1).padStart(6)} | ${median(rounds.map((r) => r.display)).toFixed(1).padStart(6)} | ${ratio.toFixed(2).padStart(5)}   (target: ratio <= 3)`);
    const idleMedian = median(idle);
    console.log(`listening console, nothing arriving: ${idleMedian.toFixed(1)} % of a core (windows: ${idle.map((x) => x.toFixed(1)).join(', ')}; target <= 5); display page idle: ${median(displayIdle).toFixed(1)} %`);
    printProfile(`CPU profile of the console over ${profileVerses} detections`, detectionProfile, profileVerses, 'per verse');
    printProfile(`CPU profile of the idle listening console over ${IDLE_WINDOW_MS / 1000} s`, idleProfile, IDLE_WINDOW_MS / 1000, 'per s');
    if (detectionTrace) printTrace(`trace of the console over ${profileVerses} detections`, detectionTrace, profileVerses, 'per verse');
    if (idleTrace) printTrace('trace of the idle listening console', idleTrace, IDLE_WINDOW_MS / 1000, 'per s');
  } finally {
    await browser.close().catch(() => {});
    server.close();
    rmSync(service.dataDir, { recursive: true, force: true });
    for (const b of busy) b.kill('SIGKILL');
  }
}

await run();
process.exit(0);
