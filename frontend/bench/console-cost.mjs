#!/usr/bin/env node
// What a detected verse costs the operator's console, against what an audience display page spends
// drawing the same verse (the floor), and what a listening console costs with nothing arriving.
//
// One headless Chromium (Debian's) with a fake microphone, the stand-in service, and two pages of one
// session: the console (/control/, 1440x900, listening: the stand-in's streaming engine, the fake
// microphone's signal on the level meter) and an audience display page (/display/, 1920x1080).
// Every "scripture" message goes to both pages' sockets at once. First a sermon's worth of
// detections (--warmup, 300; the last 40 at the rounds' pace), then --rounds rounds (3) of --verses
// messages (200) one every --interval ms (250): three of four verses strong (they go on air), every
// fourth weaker (On Deck), each with a line of transcript.
//
// Figures: each page's main-thread task time (the engine's TaskDuration metric, so script, style,
// layout, paint and everything else the page's main thread ran) over a round, per verse of the round;
// the console's over the display's is the ratio; medians of the rounds. Then the listening console
// with nothing arriving: its main-thread time per second of wall time (percent of one core), median
// of three windows of 5 s. Then the top of a CPU profile of the console, once over an extra round of
// detections and once while idle (JS self time by function; "(program)" is the engine's own work:
// style, layout, paint). Prints; asserts nothing.
//
// The stricter measure (--strict): every detection a strong verse that goes on air (texts of 40-160
// characters, a transcript line with each), the display page on a session of its own that receives
// the same message at the same moment; each page's main-thread task time counted in the thread's CPU
// time (TaskDuration in the engine's thread ticks), from just before a round's first push until both
// pages are idle again, per verse of the round, and the same less each page's idle cost (its idle
// rate, measured before the rounds, over the round's time). With --rounds 9 the run reaches verse
// 2,100 (300 first, then 9 rounds of 200).
// Every round also gives, after a collection, the console's script heap and DOM nodes, the display
// page's script heap, and the machine's load average (the rounds' first and last are compared);
// the console's style passes and layouts per verse (the engine's counts: they do not change with the
// machine's speed); and the machine: a fixed piece of work timed just before the round (the
// yardstick), the cores busy on average over the round and the share the host stole.
// With --calls, the console's scripts' execution counts (every function's calls and every block's
// runs, as the engine counts them) over the first round and the last, and the blocks whose runs per
// verse changed most between the two: what a verse walks that grows with the sermon; and from the
// engine's traces of those rounds, the elements it restyled, the objects it laid out and the paints
// per verse. The scripts then run without the engine's optimising compilers (code they inline counts
// no calls), so that run's times are not comparable with another's.
// With --trace-rounds, the engine's traces of the first round and the last (scripts optimised as usual):
// the console's main-thread self time per verse by event (script, style, layout, paint, the collectors
// of both heaps), first round against the last, the events that changed most first.
//
// Where: Debian's Chromium, headless (default); --shell: inside the desktop shell (its engine, Qt
// WebEngine), the console in "main" and the display page in a display window, under an X server of
// its own (Xvfb and openbox; the shell takes port 8000: run it in a private network namespace).
//
// Options: --rounds N, --verses N, --interval MS, --warmup N, --warmup-paced N (of those, the last N
// at the rounds' pace; 40), --port P (stand-in service),
// --out DIR (an export other than out/, e.g. an unminified build for readable profile names),
// --busy N (N busy processes per core beside the run, ended with it), --top N (profile lines),
// --trace (also engine traces of the console, over detections and idle: its main thread's events
// by name), --strict, --shell, --heap-snapshots DIR (the console's heap snapshot after the first and
// the last round, to compare what stays), --profiles DIR (the CPU profiles as .cpuprofile files, and with --trace the traces).
// Needs a build in out/ ("npm run build"); --shell also the CMake build.
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { OUT, ROOT, child, connectShell, pagesOf, post, serveOut, shellEnv, sleep, startService, startX, stop, waitForPage, waitForSocket } from './standin.mjs';

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : dflt;
};
const ROUNDS = Number(arg('rounds', 3));
const VERSES = Number(arg('verses', 200));
const INTERVAL = Number(arg('interval', 250));
const WARMUP = Number(arg('warmup', 300));
const WARMUP_PACED = Number(arg('warmup-paced', 40));
const PORT = Number(arg('port', 8371));
const BUSY = Number(arg('busy', 0));
const TOP = Number(arg('top', 12));
const PAGES = resolve(arg('out', OUT));
const TRACE = process.argv.includes('--trace');
const TRACE_ROUNDS = process.argv.includes('--trace-rounds');
const STRICT = process.argv.includes('--strict');
const IN_SHELL = process.argv.includes('--shell');
const HEAP_SNAPSHOTS = arg('heap-snapshots', null);
const PROFILES = arg('profiles', null);
const CALLS = process.argv.includes('--calls');
const SHELL = process.env.VELTRANE_SHELL_PROGRAM ?? join(ROOT, 'build', 'shell', 'veltrane');
const SESSION = 'BCOST1';
// The stricter measure's display page follows a session of its own.
const DISPLAY_SESSION = STRICT ? 'BCOST2' : SESSION;
const IDLE_WINDOWS = 3;
const IDLE_WINDOW_MS = 5000;
/** How often the end of a round looks whether the pages are idle again, and how long they must be. */
const IDLE_POLL_MS = 250;
const IDLE_QUIET_MS = 750;
const IDLE_WAIT_MAX_MS = 20_000;

if (!existsSync(resolve(PAGES, 'control', 'index.html'))) {
  console.error(`no build in ${PAGES}: run "npm run build" first`);
  process.exit(1);
}
if (IN_SHELL && !existsSync(SHELL)) {
  console.error(`--shell needs ${SHELL}: run scripts/build.sh first`);
  process.exit(1);
}

const TEXTS = [
  'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.',
  'Jesus wept.',
  'And we know that all things work together for good to them that love God, to them who are the called according to his purpose.',
  "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto Ethiopia.",
];
const LINES = ['and so the apostle reminds us this morning', 'listen to what the scripture says about it', 'turn with me if you would to the passage', 'we read it together and we hear it again'];
const WORDS = (
  'and the lord said unto him behold I am with thee and will keep thee in all places whither thou goest for I will not leave thee ' +
  'until I have done that which I have spoken to thee of blessed are the poor in spirit for theirs is the kingdom of heaven ' +
  'in the beginning was the word and the word was with God and the word was God the same was in the beginning with God'
).split(' ');

/** A verse text of 40 to 160 characters, a different length and start for each n. */
function strictText(n) {
  const length = 40 + ((n * 53) % 121);
  let text = '';
  for (let i = (n * 7) % WORDS.length; text.length < length; i++) text += (text ? ' ' : '') + WORDS[i % WORDS.length];
  text = text.slice(0, length - 1).trimEnd();
  return `${text[0].toUpperCase()}${text.slice(1)}.`;
}

/**
 * The n-th detection: a verse of its own (so each one changes what is on air) and a line of
 * transcript. Three of four strong, every fourth weaker (On Deck); with --strict every one strong.
 */
function detection(n) {
  const strong = STRICT || n % 4 !== 3;
  return {
    type: 'scripture',
    verses: [{ reference: `Bench ${n}:1`, canonical: `BEN:${n}:1`, book: 'Bench', chapter: n, verse: 1, text: STRICT ? strictText(n) : TEXTS[n % TEXTS.length], confidence: strong ? 0.92 : 0.75, match_kind: 'direct' }],
    transcript: `${LINES[n % LINES.length]} (${n}).`,
    timestamp: n * (INTERVAL / 1000),
    detection_latency_ms: 120,
  };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** The page's main-thread metrics in ms (task, script, style, layout) and when they were read (ms). */
async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(list.map((x) => [x.name, x.value]));
  return {
    task: m.TaskDuration * 1000,
    script: m.ScriptDuration * 1000,
    style: m.RecalcStyleDuration * 1000,
    layout: m.LayoutDuration * 1000,
    layouts: m.LayoutCount,
    restyles: m.RecalcStyleCount,
    at: performance.now(),
  };
}

/**
 * The machine's own counters (/proc/stat, in clock ticks): every core's busy and stolen time, so a
 * round can say how much else ran and how much the host took away while it ran.
 */
function machineTicks() {
  try {
    const cpu = readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).slice(1).map(Number);
    const [user, nice, system, idle, iowait, irq, softirq, steal] = cpu;
    return { busy: user + nice + system + irq + softirq, idle: idle + iowait, steal: steal ?? 0 };
  } catch {
    return null;
  }
}

/** Of the ticks between two readings: the cores busy on average, and the share stolen by the host (%). */
function machineUse(a, b) {
  if (!a || !b) return null;
  const all = b.busy + b.idle + b.steal - (a.busy + a.idle + a.steal);
  if (!(all > 0)) return null;
  return { cores: (availableParallelism() * (b.busy - a.busy)) / all, steal: (100 * (b.steal - a.steal)) / all };
}

let walked = null;
/** Where the yardstick's results go, so the engine cannot leave its work out. */
let yardstickSink = 0;
/**
 * A fixed piece of work timed in this process (ms, the least of three): a loop of arithmetic and a
 * walk over 64 MiB, one cache line at a time. It does the same every time, so a change from round
 * to round is the machine's (the host's other guests, its clock), not the pages'.
 */
function yardstick() {
  walked ??= new Float64Array(8 << 20).fill(1);
  let best = Infinity;
  let sink = 0;
  for (let run = 0; run < 3; run++) {
    const t0 = performance.now();
    let x = 2463534242;
    for (let i = 0; i < 20_000_000; i++) {
      x ^= x << 13;
      x ^= x >>> 17;
      x ^= x << 5;
    }
    for (let pass = 0; pass < 2; pass++) for (let i = 0; i < walked.length; i += 8) sink += walked[i];
    best = Math.min(best, performance.now() - t0);
    sink += x & 1;
  }
  yardstickSink += sink;
  return best;
}
const minus = (a, b) => Object.fromEntries(Object.keys(a).map((k) => [k, a[k] - b[k]]));

/** Pushes messages `from`..`from + count - 1`, one every INTERVAL ms (by the clock, not after each answer). */
async function pushPaced(service, from, count, interval = INTERVAL) {
  const t0 = Date.now();
  for (let i = 0; i < count; i++) {
    const wait = t0 + i * interval - Date.now();
    if (wait > 0) await sleep(wait);
    const message = detection(from + i);
    // The console's session and the display page's (one and the same but with --strict) at once.
    await Promise.all([...new Set([SESSION, DISPLAY_SESSION])].map((s) => post(`${service.url}/__test__/push/${s}`, { target: 'all', message })));
  }
  const rest = t0 + count * interval - Date.now();
  if (rest > 0) await sleep(rest);
}

/**
 * Waits until every page's main thread has run no more than its idle rate (ms per s) allows for
 * IDLE_QUIET_MS (plus a little), and gives each page's metrics as they were when it went quiet.
 */
async function untilIdle(pages, idleRates) {
  const start = performance.now();
  const history = await Promise.all(pages.map(async (p) => [await metrics(p.cdp)]));
  const quietAt = pages.map(() => null);
  for (;;) {
    await sleep(IDLE_POLL_MS);
    for (let i = 0; i < pages.length; i++) {
      const now = await metrics(pages[i].cdp);
      history[i].push(now);
      // The reading IDLE_QUIET_MS ago: quiet when no more ran since than idle allows.
      const back = history[i].findLast((m) => now.at - m.at >= IDLE_QUIET_MS);
      const quiet = back && now.task - back.task <= (idleRates[i] * (now.at - back.at)) / 1000 + 2;
      quietAt[i] = quiet ? (quietAt[i] ?? back) : null;
    }
    if (quietAt.every(Boolean)) return quietAt;
    if (performance.now() - start > IDLE_WAIT_MAX_MS) return history.map((h) => h.at(-1));
  }
}

/** Whether each page shows the verse of detection n (the console on its Live Display monitor when n went on air). */
async function shows(page, n, selector) {
  return page.evaluate(([sel, text]) => [...document.querySelectorAll(sel)].some((e) => e.textContent.includes(text)), [selector, `Bench ${n}:1`]);
}

/** Script heap after a collection (MiB) and DOM nodes. */
async function memory(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  const { nodes } = await cdp.send('Memory.getDOMCounters');
  return { heap: usedSize / 2 ** 20, nodes };
}

async function heapSnapshot(cdp, file) {
  const chunks = [];
  const take = ({ chunk }) => chunks.push(chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', take);
  try {
    await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  } finally {
    cdp.off('HeapProfiler.addHeapSnapshotChunk', take);
  }
  writeFileSync(file, chunks.join(''));
}

/**
 * The console's scripts' execution counts since the last call (the engine's precise coverage: calls
 * of every function and runs of every block), by script, function and source range.
 */
async function executionCounts(cdp) {
  const { result } = await cdp.send('Profiler.takePreciseCoverage');
  const counts = new Map();
  for (const script of result) {
    if (!script.url.startsWith('http')) continue;
    for (const fn of script.functions) {
      for (const r of fn.ranges) {
        const key = `${script.url}|${r.startOffset}|${r.endOffset}`;
        const was = counts.get(key);
        counts.set(key, { url: script.url, name: fn.functionName, start: r.startOffset, end: r.endOffset, count: r.count + (was?.count ?? 0) });
      }
    }
  }
  return counts;
}

/** Per verse in the first round (a) and the last (b), of every key of either, the most changed first. */
function mostChanged(first, last, value) {
  const keys = new Set([...first.keys(), ...last.keys()]);
  const rows = [...keys].map((key) => ({ key, a: (first.has(key) ? value(first.get(key)) : 0) / VERSES, b: (last.has(key) ? value(last.get(key)) : 0) / VERSES }));
  return rows.sort((x, y) => Math.abs(y.b - y.a) - Math.abs(x.b - x.a));
}

/**
 * What the console's scripts ran per verse in the first round and in the last: the total of block
 * runs, and the blocks whose runs per verse changed the most (a loop over the sermon shows there as
 * runs that grow with it). Counts, not times: the machine's speed does not change them.
 */
async function printCalls(first, last) {
  const total = (c) => [...c.values()].reduce((a, r) => a + r.count, 0) / VERSES;
  const [a, b] = [total(first), total(last)];
  console.log(`console's block runs per verse (the engine's execution counts): first round ${a.toFixed(0)}, last round ${b.toFixed(0)} (${b >= a ? '+' : ''}${((100 * (b - a)) / a).toFixed(1)} %); the most changed:`);
  const sources = new Map();
  const snippet = async (url, start, end) => {
    if (!sources.has(url)) sources.set(url, await fetch(url).then((r) => r.text()).catch(() => ''));
    return sources.get(url).slice(start, Math.min(end, start + 90)).replace(/\s+/g, ' ');
  };
  for (const { key, a: was, b: is } of mostChanged(first, last, (r) => r.count).slice(0, TOP)) {
    if (Math.abs(is - was) < 1) break;
    const c = last.get(key) ?? first.get(key);
    console.log(`  ${was.toFixed(1).padStart(9)} -> ${is.toFixed(1).padStart(9)}  ${c.name || '(anonymous)'} ${basename(c.url)}@${c.start}: ${await snippet(c.url, c.start, c.end)}`);
  }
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

async function profiled(cdp, during, name) {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await during();
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.send('Profiler.disable');
  if (PROFILES) {
    mkdirSync(PROFILES, { recursive: true });
    writeFileSync(join(PROFILES, `${name}.cpuprofile`), JSON.stringify(profile));
  }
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
  await browser.startTracing(page, { path: file, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.stack', 'blink', 'cc', 'v8', 'blink_gc'] });
  await during();
  await browser.stopTracing();
  const events = JSON.parse(readFileSync(file, 'utf8')).traceEvents;
  if (PROFILES) {
    mkdirSync(PROFILES, { recursive: true });
    writeFileSync(join(PROFILES, `console-trace-${Date.now()}.json`), readFileSync(file));
  }
  rmSync(file, { force: true });
  return events;
}

/** The console's main thread in a trace ("pid:tid"): the browser traces every renderer, and the console's is the process of the frame at /control/. */
function consoleMainThread(events) {
  const pids = new Set();
  for (const e of events) for (const f of e.args?.data?.frames ?? []) if (String(f.url).includes('/control/')) pids.add(f.processId);
  return new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain' && pids.has(e.pid)).map((e) => `${e.pid}:${e.tid}`));
}

/** What the console's engine did in a trace: elements restyled, objects laid out (dirty ones), paints. */
function engineWork(events) {
  const main = consoleMainThread(events);
  const work = { restyled: 0, laidOut: 0, paints: 0 };
  for (const e of events) {
    if (e.ph !== 'X' || !main.has(`${e.pid}:${e.tid}`)) continue;
    if (e.name === 'UpdateLayoutTree') work.restyled += e.args?.elementCount ?? 0;
    else if (e.name === 'Layout') work.laidOut += e.args?.beginData?.dirtyObjects ?? 0;
    else if (e.name === 'Paint') work.paints++;
  }
  return work;
}

/** Self time by event name on the console's main thread (each event less the events nested in it), ms of the thread's CPU time. */
function selfByEvent(events, main = consoleMainThread(events)) {
  const ms = (e) => (e.tdur ?? e.dur ?? 0) / 1000;
  const own = new Map();
  const stack = [];
  const mainEvents = events.filter((e) => e.ph === 'X' && e.dur && main.has(`${e.pid}:${e.tid}`)).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  for (const e of mainEvents) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    if (stack.length) own.set(stack.at(-1).name, (own.get(stack.at(-1).name) ?? 0) - ms(e));
    own.set(e.name, (own.get(e.name) ?? 0) + ms(e));
    stack.push(e);
  }
  return own;
}

/** Self time per verse by event, first round against the last, the events that changed most first. */
function printSelfChange(first, last) {
  const rows = mostChanged(first, last, (ms) => ms);
  const sum = (k) => rows.reduce((t, r) => t + r[k], 0);
  console.log(`console's main thread per verse by event, self time (from its traces; ms of its CPU time): first round ${sum('a').toFixed(2)}, last round ${sum('b').toFixed(2)}; the most changed:`);
  for (const r of rows.slice(0, TOP)) console.log(`  ${r.a.toFixed(3).padStart(8)} -> ${r.b.toFixed(3).padStart(8)}  ${r.key}`);
}

/** The console's main thread's complete events by name, ms and times per `unit` (nested events count in their parents too). */
function printTrace(title, events, per, unit) {
  const main = consoleMainThread(events);
  const sums = new Map();
  const counts = new Map();
  // The thread's own time where the engine gives it (a busy machine does not inflate it).
  const ms = (e) => (e.tdur ?? e.dur ?? 0) / 1000;
  let restyled = 0;
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur || !main.has(`${e.pid}:${e.tid}`)) continue;
    sums.set(e.name, (sums.get(e.name) ?? 0) + ms(e));
    counts.set(e.name, (counts.get(e.name) ?? 0) + 1);
    if (e.name === 'UpdateLayoutTree') restyled += e.args?.elementCount ?? 0;
  }
  console.log(`${title}, main thread (ms of its CPU time ${unit}, times ${unit}; ${(restyled / per).toFixed(0)} elements restyled ${unit}):`);
  for (const [name, ms] of [...sums].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(`  ${(ms / per).toFixed(2).padStart(7)}  ${(counts.get(name) / per).toFixed(1).padStart(6)}  ${name}`);
  }
  console.log(`  self time by event (ms ${unit}):`);
  for (const [name, t] of [...selfByEvent(events, main)].sort((a, b) => b[1] - a[1]).slice(0, TOP)) console.log(`  ${(t / per).toFixed(2).padStart(7)}  ${name}`);
  // Style and layout a script forced (the engine records the script's stack with them), by the
  // functions that asked.
  const forced = new Map();
  for (const e of events) {
    const stack = e.args?.beginData?.stackTrace ?? e.args?.data?.stackTrace;
    if (e.ph !== 'X' || !main.has(`${e.pid}:${e.tid}`) || !['Layout', 'UpdateLayoutTree'].includes(e.name) || !stack?.length) continue;
    const key = stack.slice(0, 3).map((f) => `${f.functionName || '(anonymous)'} ${basename(f.url ?? '')}:${f.lineNumber + 1}:${f.columnNumber + 1}`).join(' < ');
    const x = forced.get(key) ?? { ms: 0, times: 0 };
    x.ms += ms(e);
    x.times++;
    forced.set(key, x);
  }
  if (forced.size === 0) return;
  console.log(`  forced by script (ms ${unit}, times ${unit}; style and layout apart):`);
  for (const [key, x] of [...forced].sort((a, b) => b[1].ms - a[1].ms).slice(0, TOP)) {
    console.log(`  ${(x.ms / per).toFixed(2).padStart(7)}  ${(x.times / per).toFixed(1).padStart(6)}  ${key}`);
  }
}

/** Both pages in headless Chromium: each in a context of its own. */
async function openInChromium(service, teardown) {
  const server = await serveOut(PAGES);
  teardown.push(() => server.close());
  const pages = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: process.env.VELTRANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // Both pages are drawn as if in front (a page that is not the last opened is throttled otherwise).
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows', '--disable-background-timer-throttling',
      '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      // Counted, the scripts run without the optimising compilers: code they inline counts no calls.
      ...(CALLS ? ['--js-flags=--no-opt --no-maglev'] : [])],
  });
  teardown.push(() => browser.close().catch(() => {}));
  const open = async (path, viewport) => {
    const context = await browser.newContext({ viewport, reducedMotion: 'no-preference' });
    await context.addInitScript((url) => (window.__VELTRANE_BACKEND_URL__ = url), service.url);
    const page = await context.newPage();
    await page.goto(`${pages}${path}`);
    return { page, cdp: await context.newCDPSession(page) };
  };
  const consolePage = await open(`/control/?session=${SESSION}`, { width: 1440, height: 900 });
  const display = await open(`/display/?session=${DISPLAY_SESSION}`, { width: 1920, height: 1080 });
  return { consolePage, display, engine: `headless Chromium ${browser.version()}`, traceable: true };
}

/** Both pages in the desktop shell: the console in "main", the display page in a display window. */
async function openInShell(service, teardown) {
  const home = mkdtempSync(join(tmpdir(), 'veltrane-console-cost-'));
  teardown.push(() => rmSync(home, { recursive: true, force: true }));
  const x = await startX(home);
  const log = openSync(join(home, 'shell.log'), 'w');
  const shell = child(SHELL, [], {
    env: shellEnv(home, x, 9371, {
      VELTRANE_SKIP_SIDECAR: '',
      VELTRANE_DEV_BACKEND_URL: service.url,
      QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream --use-fake-ui-for-media-stream',
    }),
    stdio: ['ignore', log, log],
  });
  teardown.push(() => stop(shell));
  const browser = await connectShell(9371, '/control/');
  teardown.push(() => browser.close().catch(() => {}));
  const main = pagesOf(browser).find((p) => p.url().includes('/control/'));
  await main.goto(`${main.url().replace(/[?#].*$/, '')}?session=${SESSION}`);
  await main.evaluate((session) => window.__VELTRANE_SHELL__.invoke('open_display_window', { session, fullscreen: false }), DISPLAY_SESSION);
  const displayPage = await waitForPage(browser, `session=${DISPLAY_SESSION}`);
  const cdpOf = async (page) => page.context().newCDPSession(page);
  const size = await displayPage.evaluate(() => `${innerWidth}x${innerHeight}`);
  const consoleSize = await main.evaluate(() => `${innerWidth}x${innerHeight}`);
  return {
    consolePage: { page: main, cdp: await cdpOf(main) },
    display: { page: displayPage, cdp: await cdpOf(displayPage) },
    engine: `the desktop shell's engine (Qt WebEngine), console ${consoleSize}, display window ${size}`,
    traceable: false,
  };
}

async function run() {
  const teardown = [];
  const busy = [];
  for (let i = 0; i < BUSY * availableParallelism(); i++) busy.push(child('/bin/sh', ['-c', 'while :; do :; done']));
  const service = await startService(PORT);
  teardown.push(() => rmSync(service.dataDir, { recursive: true, force: true }));
  try {
    const { consolePage, display, engine, traceable } = IN_SHELL ? await openInShell(service, teardown) : await openInChromium(service, teardown);
    // With --strict durations are the main thread's CPU time (thread ticks), else its wall time.
    for (const p of [consolePage, display]) await p.cdp.send('Performance.enable', STRICT ? { timeDomain: 'threadTicks' } : {});
    await waitForSocket(service, DISPLAY_SESSION, 'display');

    // Start listening (the engine list may still be on its way: press again until it takes).
    const pressed = (label) => consolePage.page.evaluate((l) => document.querySelector('#go-live-button')?.textContent?.includes(l) ?? false, label);
    for (let attempt = 0; !(await pressed('Stop Listening')); attempt++) {
      if (attempt === 25) throw new Error('the console did not start listening');
      if (await pressed('Start Listening')) await consolePage.page.evaluate(() => document.querySelector('#go-live-button').click());
      await sleep(1000);
    }
    await waitForSocket(service, SESSION, 'stream');
    // (Looked for by script: the shell's engine lacks what the test driver's visibility checks use.)
    for (let i = 0; !(await consolePage.page.evaluate(() => !!document.querySelector('[role="meter"][aria-label="Input level"]'))); i++) {
      if (i === 100) throw new Error('the console shows no input level');
      await sleep(100);
    }

    // A sermon's worth of detections before anything is measured: quickly, then the last of them at
    // the rounds' pace, so what only a paced verse runs (a transition that completes, the engine's
    // first optimisation of that path) is not first done inside the first round.
    let n = 1;
    const paced = Math.min(WARMUP, WARMUP_PACED);
    await pushPaced(service, n, WARMUP - paced, 20);
    await pushPaced(service, n + WARMUP - paced, paced);
    n += WARMUP;
    await sleep(6000);

    // Each page's idle rate (ms of main thread per s), for the stricter measure: the least of a few
    // windows (the last detections' work may still run into the first).
    const idleRates = [Infinity, Infinity];
    if (STRICT) {
      // Windows of 2 s until the last three each come within a quarter of the least (at most 20).
      const windows = [];
      const settled = () => windows.length >= 3 && windows.slice(-3).every((w) => w.every((rate, i) => rate <= idleRates[i] * 1.25 + 2));
      while (!settled() && windows.length < 20) {
        const a = await Promise.all([consolePage, display].map((p) => metrics(p.cdp)));
        await sleep(2000);
        const b = await Promise.all([consolePage, display].map((p) => metrics(p.cdp)));
        const w = [0, 1].map((i) => (1000 * (b[i].task - a[i].task)) / (b[i].at - a[i].at));
        windows.push(w);
        w.forEach((rate, i) => (idleRates[i] = Math.min(idleRates[i], rate)));
      }
    }

    const rounds = [];
    const calls = [];
    const work = [];
    const eventTimes = [];
    if (CALLS) await consolePage.cdp.send('Profiler.enable');
    for (let r = 0; r < ROUNDS; r++) {
      const ends = r === 0 || r === ROUNDS - 1;
      const counted = CALLS && ends;
      if (counted) await consolePage.cdp.send('Profiler.startPreciseCoverage', { callCount: true, detailed: true });
      const load = loadavg()[0];
      const gauge = yardstick();
      const m0 = machineTicks();
      const c0 = await metrics(consolePage.cdp);
      const d0 = await metrics(display.cdp);
      let c1, d1;
      const pushRound = async () => {
        await pushPaced(service, n, VERSES);
        [c1, d1] = STRICT ? await untilIdle([consolePage, display], idleRates) : [await metrics(consolePage.cdp), await metrics(display.cdp)];
      };
      if ((counted || (TRACE_ROUNDS && ends)) && traceable) {
        const events = await traced(consolePage.page, pushRound);
        work.push(engineWork(events));
        eventTimes.push(selfByEvent(events));
      } else await pushRound();
      // The last verse of the round (strong or not, the display draws it).
      const last = n + VERSES - 1;
      const lastStrong = STRICT || last % 4 !== 3 ? last : last - 1;
      const behind = !(await shows(consolePage.page, lastStrong, '[data-monitor="live"]')) || !(await shows(display.page, last, 'body'));
      n += VERSES;
      const machine = machineUse(m0, machineTicks());
      if (counted) {
        calls.push(await executionCounts(consolePage.cdp));
        await consolePage.cdp.send('Profiler.stopPreciseCoverage');
      }
      const c = minus(c1, c0);
      const d = minus(d1, d0);
      const round = { console: c.task / VERSES, display: d.task / VERSES, ratio: c.task / d.task, parts: c, behind, load, gauge, machine, upTo: n - 1 };
      if (STRICT) {
        round.consoleNet = (c.task - (idleRates[0] * c.at) / 1000) / VERSES;
        round.displayNet = (d.task - (idleRates[1] * d.at) / 1000) / VERSES;
        round.ratioNet = round.consoleNet / round.displayNet;
        round.seconds = Math.max(c.at, d.at) / 1000;
      }
      round.consoleMemory = await memory(consolePage.cdp);
      round.displayMemory = await memory(display.cdp);
      if (HEAP_SNAPSHOTS && (r === 0 || r === ROUNDS - 1)) {
        mkdirSync(HEAP_SNAPSHOTS, { recursive: true });
        await heapSnapshot(consolePage.cdp, join(HEAP_SNAPSHOTS, `console-${n - 1}.heapsnapshot`));
      }
      rounds.push(round);
      console.error(`round ${r + 1} done (verse ${n - 1})`);
      await sleep(1000);
    }

    if (CALLS) await consolePage.cdp.send('Profiler.disable');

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

    const idleProfile = await profiled(consolePage.cdp, () => sleep(IDLE_WINDOW_MS), 'console-idle');
    const idleTrace = TRACE && traceable ? await traced(consolePage.page, () => sleep(IDLE_WINDOW_MS)) : null;
    const profileVerses = Math.max(20, Math.round(VERSES / 2));
    const detectionProfile = await profiled(consolePage.cdp, () => pushPaced(service, n, profileVerses), 'console-detections');
    n += profileVerses;
    const detectionTrace = TRACE && traceable ? await traced(consolePage.page, () => pushPaced(service, n, profileVerses)) : null;

    const load = BUSY > 0 ? `, beside ${BUSY} busy processes per core (${BUSY * availableParallelism()})` : '';
    console.log(`console-cost${STRICT ? ' --strict' : ''}: ${engine}; console listening (fake microphone) and a display page${STRICT ? ' of a session of its own' : ' of one session'}${load}`);
    if (STRICT) {
      console.log(`${WARMUP} detections first (the last ${Math.min(WARMUP, WARMUP_PACED)} at the rounds' pace), then ${ROUNDS} rounds of ${VERSES} strong verses (texts 40-160 characters, a transcript line each) one every ${INTERVAL} ms to both pages`);
      console.log(`main-thread task time (CPU time) per verse, from the round's first push until both pages are idle again (ms): console | display | ratio;`);
      console.log(`  less each page's idle cost (console ${idleRates[0].toFixed(1)}, display ${idleRates[1].toFixed(1)} ms per s): console | display | ratio;  [console: script, style, layout, other];  the round's time; script heap MiB and DOM nodes of the console after the round; load average`);
    } else {
      console.log(`${WARMUP} detections first (the last ${Math.min(WARMUP, WARMUP_PACED)} at the rounds' pace), then ${ROUNDS} rounds of ${VERSES} "scripture" messages one every ${INTERVAL} ms to both pages`);
      console.log('main-thread task time per detected verse (ms): console | display (the floor) | ratio   [console: script, style, layout, other];  script heap MiB and DOM nodes of the console after the round; load average');
    }
    rounds.forEach((r, i) => {
      const p = r.parts;
      const per = (v) => (v / VERSES).toFixed(1);
      const mem = `heap ${r.consoleMemory.heap.toFixed(1)} MiB, ${r.consoleMemory.nodes} nodes (display ${r.displayMemory.heap.toFixed(1)} MiB)`;
      const late = r.behind ? "  (a page had not drawn the round's last verse by its end)" : '';
      const busy = r.machine ? `, ${r.machine.cores.toFixed(1)} cores busy, ${r.machine.steal.toFixed(1)} % stolen` : '';
      const passes = `console ${per(p.restyles)} style passes, ${per(p.layouts)} layouts per verse`;
      const machineLine = `             ${passes};  machine: yardstick ${r.gauge.toFixed(0)} ms${busy}`;
      const head = `  round ${String(i + 1).padStart(2)} (to ${String(r.upTo).padStart(4)}): ${r.console.toFixed(1).padStart(6)} | ${r.display.toFixed(1).padStart(6)} | ${r.ratio.toFixed(2).padStart(5)}`;
      if (STRICT) console.log(`${head};  ${r.consoleNet.toFixed(1).padStart(6)} | ${r.displayNet.toFixed(1).padStart(6)} | ${r.ratioNet.toFixed(2).padStart(5)};  [${per(p.script)}, ${per(p.style)}, ${per(p.layout)}, ${per(p.task - p.script - p.style - p.layout)}];  ${r.seconds.toFixed(1)} s;  ${mem};  load ${r.load.toFixed(1)}${late}`);
      else console.log(`${head}   [${per(p.script)}, ${per(p.style)}, ${per(p.layout)}, ${per(p.task - p.script - p.style - p.layout)}];  ${mem};  load ${r.load.toFixed(1)}${late}`);
      console.log(machineLine);
    });
    const ratio = median(rounds.map((r) => r.ratio));
    const tail = STRICT ? `;  ${median(rounds.map((r) => r.consoleNet)).toFixed(1).padStart(6)} | ${median(rounds.map((r) => r.displayNet)).toFixed(1).padStart(6)} | ${median(rounds.map((r) => r.ratioNet)).toFixed(2).padStart(5)}` : '';
    console.log(`  median:            ${median(rounds.map((r) => r.console)).toFixed(1).padStart(6)} | ${median(rounds.map((r) => r.display)).toFixed(1).padStart(6)} | ${ratio.toFixed(2).padStart(5)}${tail}   (target: ratio <= 3 in every round)`);
    if (rounds.length > 1) {
      const [first, last] = [rounds[0], rounds.at(-1)];
      const change = (a, b) => `${b >= a ? '+' : ''}${((100 * (b - a)) / a).toFixed(1)} %`;
      const net = STRICT ? `, less idle ${change(first.consoleNet, last.consoleNet)} (ratio ${change(first.ratioNet, last.ratioNet)})` : '';
      console.log(`  last round against the first: console per verse ${change(first.console, last.console)} (ratio ${change(first.ratio, last.ratio)})${net}; heap ${change(first.consoleMemory.heap, last.consoleMemory.heap)}, DOM nodes ${last.consoleMemory.nodes - first.consoleMemory.nodes >= 0 ? '+' : ''}${last.consoleMemory.nodes - first.consoleMemory.nodes} (target: within 10 %)`);
      const perVerse = (r, k) => r.parts[k] / VERSES;
      console.log(`  and beside it: the console's style passes per verse ${change(perVerse(first, 'restyles'), perVerse(last, 'restyles'))}, layouts ${change(perVerse(first, 'layouts'), perVerse(last, 'layouts'))}; the machine's yardstick ${change(first.gauge, last.gauge)}`);
    }
    if (calls.length === 2) await printCalls(calls[0], calls[1]);
    if (work.length === 2) {
      const line = (w) => `${(w.restyled / VERSES).toFixed(0)} elements restyled, ${(w.laidOut / VERSES).toFixed(0)} objects laid out, ${(w.paints / VERSES).toFixed(1)} paints`;
      console.log(`console's engine per verse (from its traces): first round ${line(work[0])}; last round ${line(work[1])}`);
    }
    if (eventTimes.length === 2) printSelfChange(eventTimes[0], eventTimes[1]);
    const idleMedian = median(idle);
    console.log(`listening console, nothing arriving: ${idleMedian.toFixed(1)} % of a core (windows: ${idle.map((x) => x.toFixed(1)).join(', ')}; target <= 5); display page idle: ${median(displayIdle).toFixed(1)} %`);
    printProfile(`CPU profile of the console over ${profileVerses} detections`, detectionProfile, profileVerses, 'per verse');
    printProfile(`CPU profile of the idle listening console over ${IDLE_WINDOW_MS / 1000} s`, idleProfile, IDLE_WINDOW_MS / 1000, 'per s');
    if (detectionTrace) printTrace(`trace of the console over ${profileVerses} detections`, detectionTrace, profileVerses, 'per verse');
    if (idleTrace) printTrace('trace of the idle listening console', idleTrace, IDLE_WINDOW_MS / 1000, 'per s');
  } finally {
    for (const t of teardown.reverse()) await t();
    for (const b of busy) b.kill('SIGKILL');
  }
}

await run();
process.exit(0);
