#!/usr/bin/env node
// Message-to-pixels benchmark of the display page, against a floor page in the same run.
//
// Clock: starts when a "scripture" message arrives in the page (a listener the benchmark adds to
// the page's WebSocket before the page's own handler), and stops at the frame that first shows
// the new text: the first animation frame in which the text is in the page and visible (opacity
// above 0 all the way up) is the frame that paints it, and the clock stops at the start of the
// animation frame after it (double requestAnimationFrame). The same end point for every page.
// Frames are counted from the arrival to that end point.
//
// Cases, interleaved round by round in a shuffled order so machine load hits them alike:
//   display none   the display page, theme with a background image, animation "none"
//   display fade   the same with the default entrance (a fade from opacity 0)
//   floor          a page on the same socket, viewport, text and font size that only sets a div's text
//   floor fade     the floor page re-creating its div with the default entrance's fade
// Messages alternate a long verse (the display page's shrink-to-fit search) and a short one.
//
// Where:
//   node bench/display-latency.mjs                 Chromium (Debian's, headless)
//   node bench/display-latency.mjs --shell         inside the desktop shell (display windows) against
//                                                  the bare engine program build/shell/bench/floor-engine/floor-engine;
//                                                  needs Xvfb and openbox; the shell takes port 8000, so run it in a private network namespace (unshare --net --pid --fork --mount-proc, then "ip link set lo up")
//   --shell --baseline-shell PROGRAM               also another build's shell (for example one made before a
//                                                  change): its display windows are two more cases, "baseline
//                                                  none" and "baseline fade", in the same rounds against the same floors
// Options: --rounds N (default 60, each case gets N messages), --port P (stand-in service port).
// Needs a build in out/ ("npm run build"); --shell also the CMake build. Prints; asserts nothing.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { OUT, ROOT, child, connectShell as connect, pagesOf, post, serveOut, shellEnv, sleep, startService as startStandIn, startX, stop, waitForPage, waitForSocket } from './standin.mjs';

const SHELL = process.env.VELTRANE_SHELL_PROGRAM ?? join(ROOT, 'build', 'shell', 'veltrane');
const FLOOR_ENGINE = join(ROOT, 'build', 'shell', 'bench', 'floor-engine', 'floor-engine');
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const ROUNDS = arg('rounds', 60);
const PORT = arg('port', 8368);
const IN_SHELL = process.argv.includes('--shell');
const BASELINE_SHELL = process.argv.includes('--baseline-shell') ? resolve(process.argv[process.argv.indexOf('--baseline-shell') + 1] ?? '') : null;
const TRACE = process.argv.includes('--trace');

const LONG =
  "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto Ethiopia, an hundred twenty and seven provinces, unto every province according to the writing thereof, and unto every people after their language, and to the Jews according to their writing, and according to their language.";
const SHORT = 'Jesus wept.';

if (!existsSync(join(OUT, 'display', 'index.html'))) {
  console.error('no build in out/: run "npm run build" first');
  process.exit(1);
}
if (BASELINE_SHELL && (!IN_SHELL || !existsSync(BASELINE_SHELL))) {
  console.error('--baseline-shell needs --shell and an existing shell program');
  process.exit(1);
}
if (IN_SHELL && (!existsSync(SHELL) || !existsSync(FLOOR_ENGINE))) {
  console.error(`--shell needs ${SHELL} and ${FLOOR_ENGINE}: run scripts/build.sh first`);
  process.exit(1);
}

// ---- the floor page: sets a div's text on each message, optionally with the entrance's fade ----
const FLOOR_HTML = `<!doctype html><meta charset="utf-8"><title>floor</title>
<style>
html,body{margin:0;height:100%;overflow:hidden;background:#101319;color:#fafafa}
#t{position:absolute;left:6%;right:6%;top:50%;transform:translateY(-50%);font-family:Georgia,serif;line-height:1.25;text-align:center}
@keyframes floor-enter{from{opacity:0;transform:translateY(calc(-50% + 8px)) scale(1.02)}to{opacity:1;transform:translateY(-50%)}}
.fade{animation:floor-enter .5s cubic-bezier(.2,.8,.2,1) both}
</style>
<div id="t" data-floor></div>
<script>
const q = new URLSearchParams(location.search);
const fade = q.has('fade');
const ws = new WebSocket(q.get('ws'));
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (m.type !== 'scripture') return;
  const text = m.verses[0].text;
  let el = document.getElementById('t');
  if (fade) { const n = el.cloneNode(false); n.className = 'fade'; el.replaceWith(n); el = n; }
  el.style.fontSize = q.get(text.length > 100 ? 'long' : 'short') + 'px';
  el.textContent = text;
};
</script>`;

// ---- in every measured page, before its own scripts ----
function instrument() {
  const B = (window.__bench = { frame: 0, results: [], pending: null, deltas: [], last: 0, loaf: [] });
  // Frames of 50 ms or more, with where the main thread spent them (where the engine reports them).
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        B.loaf.push({ start: e.startTime, end: e.startTime + e.duration, script: e.scripts.reduce((a, x) => a + x.duration, 0), styleLayout: e.startTime + e.duration - (e.styleAndLayoutStart || e.startTime + e.duration) });
      }
      if (B.loaf.length > 500) B.loaf.splice(0, 250);
    }).observe({ type: 'long-animation-frame' });
  } catch {
    // not reported by this engine
  }
  const visible = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) === 0) return false;
    }
    return true;
  };
  const tick = (t) => {
    B.frame++;
    if (B.last) B.deltas.push(t - B.last);
    if (B.deltas.length > 2000) B.deltas.splice(0, 1000);
    B.last = t;
    const p = B.pending;
    if (p) {
      if (p.shownFrame === null) {
        const el = document.querySelector('[data-verse-body], [data-floor]');
        if (el && el.textContent === p.text && visible(el)) {
          p.shownFrame = B.frame;
          p.shownAt = t;
        }
      } else {
        B.results.push({
          ms: t - p.t0,
          frames: B.frame - p.f0,
          long: p.text.length > 100,
          t0: p.t0,
          end: t,
          // arrival → the text in the page (the page's own script), → the start of the frame that
          // shows it, → the start of the next frame (that frame's style, layout, paint and raster).
          commit: (p.commit ?? p.t0) - p.t0,
          toFrame: Math.max(0, p.shownAt - (p.commit ?? p.t0)),
          frame: t - Math.max(p.shownAt, p.commit ?? p.t0),
        });
        B.pending = null;
      }
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new MutationObserver(() => {
    const p = B.pending;
    if (!p || p.commit !== undefined) return;
    const el = document.querySelector('[data-verse-body], [data-floor]');
    if (el && el.textContent === p.text) p.commit = performance.now();
  }).observe(document, { subtree: true, childList: true, characterData: true });
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        if (typeof e.data !== 'string' || !e.data.includes('"scripture"')) return;
        const text = JSON.parse(e.data).verses?.[0]?.text;
        if (text) B.pending = { text, t0: performance.now(), f0: B.frame, shownFrame: null };
      });
    }
  };
}

// ---- the stand-in service and a static server over out/ ----
const startService = () => startStandIn(PORT);
const serve = () => serveOut(OUT, { '/floor.html': FLOOR_HTML });

/** Uploads a 1920×1080 picture to the service and gives its address. */
async function uploadBackground(service, dir) {
  const file = join(dir, 'background.png');
  execFileSync('convert', ['-size', '1920x1080', 'gradient:#203040-#8090b0', file]);
  const form = new FormData();
  form.append('file', new Blob([readFileSync(file)], { type: 'image/png' }), 'background.png');
  const res = await (await fetch(`${service.url}/api/assets/upload`, { method: 'POST', body: form })).json();
  return `${service.url}${res.url}`;
}

const verseMessage = (text, i) => ({
  type: 'scripture',
  verses: [{ reference: `Bench ${i}`, canonical: `BEN:1:${i}`, book: 'Bench', chapter: 1, verse: i, text }],
});

/** One message to one case; gives its result once the page has measured it. */
async function measureOne(service, c, text, i) {
  const before = await c.page.evaluate(() => window.__bench.results.length);
  await post(`${service.url}/__test__/push/${c.session}`, { target: 'display', message: verseMessage(text, i) });
  const handle = await c.page.waitForFunction((n) => window.__bench.results.length > n && window.__bench.results[n], before, {
    polling: 50,
    timeout: 20_000,
  });
  return handle.jsonValue();
}

/** The display page's fitted font size for each text, in page pixels, for the floor to use. */
async function fittedSizes(service, c) {
  const out = {};
  for (const [kind, text] of [['long', LONG], ['short', SHORT]]) {
    await measureOne(service, c, text, 0);
    out[kind] = await c.page.evaluate(() => {
      const body = document.querySelector('[data-verse-body]');
      const scale = body.getBoundingClientRect().width / body.offsetWidth || 1;
      return Math.round(parseFloat(getComputedStyle(body).fontSize) * scale * 10) / 10;
    });
  }
  return out;
}

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
function summary(results) {
  const ms = results.map((r) => r.ms).sort((a, b) => a - b);
  const fr = results.map((r) => r.frames).sort((a, b) => a - b);
  return { p50: pct(ms, 50), p95: pct(ms, 95), f50: pct(fr, 50), f95: pct(fr, 95), n: ms.length };
}
/** Milliseconds as display frames at the measured frame interval. */
function vsync(ms, frameMs) {
  return Math.ceil(ms / frameMs - 0.05);
}

async function run() {
  const tmp = mkdtempSync(join(tmpdir(), 'veltrane-bench-run-'));
  const service = await startService();
  const server = await serve();
  const staticUrl = `http://127.0.0.1:${server.address().port}`;
  const image = await uploadBackground(service, tmp);
  const wsUrl = (session) => `ws://127.0.0.1:${PORT}/ws/display/${session}`;
  const theme = (animation) => ({
    id: `bench-${animation ?? 'default'}`,
    name: 'Bench',
    background: '#101319',
    background_image: image,
    text_color: '#fafafa',
    font_family: 'Georgia, serif',
    verse_fit: 'shrink',
    ...(animation ? { animation } : {}),
  });
  const cases = [
    { name: 'display none', session: 'BNONE1', kind: 'display', animation: 'none', floor: 'floor' },
    { name: 'display fade', session: 'BFADE1', kind: 'display', animation: null, floor: 'floor fade' },
    { name: 'floor', session: 'BFLOOR', kind: 'floor' },
    { name: 'floor fade', session: 'BFLFAD', kind: 'floor', fade: true },
    ...(BASELINE_SHELL
      ? [
          { name: 'baseline none', session: 'BBNON1', kind: 'display', animation: 'none', floor: 'floor', baseline: true },
          { name: 'baseline fade', session: 'BBFAD1', kind: 'display', animation: null, floor: 'floor fade', baseline: true },
        ]
      : []),
  ];
  const teardown = [];
  try {
    const displayCases = cases.filter((c) => c.kind === 'display');
    const floorCases = cases.filter((c) => c.kind === 'floor');
    let engine = 'Chromium (headless)';
    let floorUrl;
    if (!IN_SHELL) {
      const browser = await chromium.launch({
        executablePath: process.env.VELTRANE_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        // Every page is drawn as if in front: without these a page that is not the last opened
        // gets its frames throttled.
        args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
          '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows', '--disable-background-timer-throttling'],
      });
      teardown.push(() => browser.close());
      const newPage = async () => {
        const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, reducedMotion: 'no-preference' });
        await context.addInitScript((url) => (window.__VELTRANE_BACKEND_URL__ = url), service.url);
        await context.addInitScript(instrument);
        return context.newPage();
      };
      for (const c of displayCases) {
        c.page = await newPage();
        await c.page.goto(`${staticUrl}/display?session=${c.session}`);
      }
      for (const c of floorCases) c.page = await newPage();
      floorUrl = (c, sizes) => `${staticUrl}/floor.html?ws=${encodeURIComponent(wsUrl(c.session))}&long=${sizes.long}&short=${sizes.short}${c.fade ? '&fade' : ''}`;
    } else {
      engine = `Qt WebEngine: the shell${BASELINE_SHELL ? ` and the baseline shell ${BASELINE_SHELL}` : ''} against the bare engine program`;
      const x = await startX(tmp);
      // Each shell has a home of its own (its own data folder, so its own single-instance lock).
      const shells = [{ program: SHELL, home: tmp, port: 9368, log: 'veltrane-bench-shell.log', cases: displayCases.filter((c) => !c.baseline) }];
      if (BASELINE_SHELL) shells.push({ program: BASELINE_SHELL, home: join(tmp, 'baseline'), port: 9370, log: 'veltrane-bench-baseline-shell.log', cases: displayCases.filter((c) => c.baseline) });
      for (const s of shells) {
        mkdirSync(s.home, { recursive: true });
        const shellLog = openSync(join(tmpdir(), s.log), 'w');
        const shell = child(s.program, [], { env: shellEnv(s.home, x, s.port, { VELTRANE_SKIP_SIDECAR: '', VELTRANE_DEV_BACKEND_URL: service.url }), stdio: ['ignore', shellLog, shellLog] });
        teardown.push(() => stop(shell));
        const shellBrowser = await connect(s.port, '/control/');
        teardown.push(() => shellBrowser.close().catch(() => {}));
        const main = pagesOf(shellBrowser).find((p) => p.url().includes('/control/'));
        for (const c of s.cases) {
          await main.evaluate((session) => window.__VELTRANE_SHELL__.invoke('open_display_window', { session, fullscreen: false }), c.session);
          c.page = await waitForPage(shellBrowser, `session=${c.session}`);
          await c.page.addInitScript(instrument);
          await c.page.reload();
        }
      }
      const viewport = await displayCases[0].page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
      writeFileSync(join(tmp, 'floor.html'), FLOOR_HTML);
      floorUrl = (c, sizes) => `app://localhost/floor.html?ws=${encodeURIComponent(wsUrl(c.session))}&long=${sizes.long}&short=${sizes.short}${c.fade ? '&fade' : ''}`;
      // The floor pages' addresses need the fitted sizes: measure them first, then start the program.
      for (const c of displayCases) {
        await waitForSocket(service, c.session);
        await post(`${service.url}/__test__/push/${c.session}`, { target: 'display', message: { type: 'theme', theme: theme(c.animation) } });
      }
      const sizes = await fittedSizes(service, displayCases[0]);
      const floorProgram = child(
        FLOOR_ENGINE,
        ['--devtools', '9369', '--profile', join(tmp, 'floor-profile'), '--root', tmp, '--size', `${viewport.width}x${viewport.height}`, floorUrl(floorCases[0], sizes), floorUrl(floorCases[1], sizes)],
        { env: shellEnv(tmp, x, null, {}) },
      );
      teardown.push(() => stop(floorProgram));
      const floorBrowser = await connect(9369, 'floor.html');
      teardown.push(() => floorBrowser.close().catch(() => {}));
      for (const c of floorCases) {
        c.page = await waitForPage(floorBrowser, c.session);
        await c.page.addInitScript(instrument);
        await c.page.reload();
      }
      floorUrl = null;
    }

    for (const c of displayCases) {
      await waitForSocket(service, c.session);
      await post(`${service.url}/__test__/push/${c.session}`, { target: 'display', message: { type: 'theme', theme: theme(c.animation) } });
    }
    if (floorUrl) {
      const sizes = await fittedSizes(service, displayCases[0]);
      for (const c of floorCases) await c.page.goto(floorUrl(c, sizes));
    }
    for (const c of floorCases) await waitForSocket(service, c.session);
    // Warm-up: a few messages each, not counted.
    for (let i = 0; i < 4; i++) for (const c of cases) await measureOne(service, c, i % 2 ? LONG : SHORT, i);
    await sleep(600);

    for (const c of cases) c.results = [];
    // --trace: where the time of the display page's frames goes, per message (Chromium only).
    const traced = TRACE && !IN_SHELL ? cases[0] : null;
    if (traced) await traced.page.context().browser().startTracing(traced.page, { path: join(tmp, 'trace.json'), categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'viz'] });
    for (let r = 0; r < ROUNDS; r++) {
      const order = [...cases].sort(() => Math.random() - 0.5);
      for (const c of order) {
        c.results.push(await measureOne(service, c, r % 2 ? LONG : SHORT, r + 10));
        await sleep(60);
      }
    }

    if (traced) {
      await traced.page.context().browser().stopTracing();
      printTrace(JSON.parse(readFileSync(join(tmp, 'trace.json'), 'utf8')).traceEvents, ROUNDS, traced.name);
    }
    // The main thread's share of each measured interval, from the engine's long-frame reports.
    for (const c of cases) {
      const loaf = await c.page.evaluate(() => window.__bench.loaf);
      for (const r of c.results) {
        const frames = loaf.filter((f) => f.end > r.t0 && f.start < r.end);
        const clip = (f) => Math.min(f.end, r.end) - Math.max(f.start, r.t0);
        r.busy = frames.reduce((a, f) => a + clip(f), 0);
        r.script = frames.reduce((a, f) => a + Math.min(f.script, clip(f)), 0);
        r.styleLayout = frames.reduce((a, f) => a + Math.min(f.styleLayout, clip(f)), 0);
      }
    }
    const frameMs = [];
    for (const c of cases) {
      const d = await c.page.evaluate(() => window.__bench.deltas.slice(-600));
      frameMs.push(...d);
    }
    frameMs.sort((a, b) => a - b);
    const stats = Object.fromEntries(cases.map((c) => [c.name, summary(c.results)]));
    console.log(`${engine}: ${ROUNDS} messages per case (long and short verse alternating), viewport ${await cases[0].page.evaluate(() => `${innerWidth}x${innerHeight}`)}, frame ${pct(frameMs, 50).toFixed(1)} ms`);
    const frame = pct(frameMs, 50);
    console.log('fr: animation frames the page ran from arrival to the end point; vsync: the time in frame intervals');
    console.log('case            p50 ms   p95 ms   p50 fr  p95 fr  p95 vsync   p95 / floor  vsync vs floor (p95)');
    for (const c of cases) {
      const s = stats[c.name];
      const floor = c.floor ? stats[c.floor] : null;
      const ratio = floor ? `${(s.p95 / floor.p95).toFixed(2)} × ${c.floor}`.padEnd(20) : ''.padEnd(20);
      const d = floor ? vsync(s.p95, frame) - vsync(floor.p95, frame) : null;
      const frames = floor ? `${d >= 0 ? '+' : ''}${d}` : '';
      console.log(`${c.name.padEnd(14)} ${s.p50.toFixed(1).padStart(7)} ${s.p95.toFixed(1).padStart(8)} ${String(s.f50).padStart(8)} ${String(s.f95).padStart(7)} ${String(vsync(s.p95, frame)).padStart(10)}   ${ratio} ${frames}`);
    }
    const med = (list, k) => pct(list.map((r) => r[k] ?? 0).sort((a, b) => a - b), 50);
    const loafSeen = cases.some((c) => c.results.some((r) => r.busy > 0));
    console.log('where the time goes (medians, ms): the page\'s script until the text is in the page | until the frame that shows it begins | that frame until the next begins');
    for (const c of cases) {
      const line = `  ${c.name.padEnd(14)} ${med(c.results, 'commit').toFixed(1).padStart(6)} | ${med(c.results, 'toFrame').toFixed(1).padStart(6)} | ${med(c.results, 'frame').toFixed(1).padStart(6)}`;
      const loaf = loafSeen ? `   main thread in frames of 50 ms or more: ${med(c.results, 'busy').toFixed(1)} (script ${med(c.results, 'script').toFixed(1)}, style and layout ${med(c.results, 'styleLayout').toFixed(1)})` : '';
      console.log(line + loaf);
    }
    for (const c of cases) {
      const long = summary(c.results.filter((r) => r.long));
      const short = summary(c.results.filter((r) => !r.long));
      const script = (list) => med(list, 'commit').toFixed(1);
      console.log(`  ${c.name.padEnd(14)} long p95 ${long.p95.toFixed(1)} ms / ${long.f95} fr, script p50 ${script(c.results.filter((r) => r.long))} ms; short p95 ${short.p95.toFixed(1)} ms / ${short.f95} fr, script p50 ${script(c.results.filter((r) => !r.long))} ms`);
    }
  } finally {
    for (const t of teardown.reverse()) await t();
    server.close();
    rmSync(tmp, { recursive: true, force: true });
    rmSync(service.dataDir, { recursive: true, force: true });
  }
}

// Sums the complete events of each thread by name: the main thread's work per message (script,
// style, layout, paint) and the compositor and raster threads' (raster, image decode).
function printTrace(events, messages, name) {
  const threads = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  const sums = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur) continue;
    const thread = threads.get(`${e.pid}:${e.tid}`) ?? '?';
    if (!/CrRendererMain|Compositor|Raster|VizCompositor|CrGpuMain/.test(thread)) continue;
    const key = `${thread.replace(/\d+$/, '')} ${e.name}`;
    sums.set(key, (sums.get(key) ?? 0) + e.dur / 1000);
  }
  const top = [...sums].sort((a, b) => b[1] - a[1]).slice(0, 18);
  console.log(`trace of "${name}", ms per message (nested events are counted in their parents too):`);
  for (const [k, ms] of top) console.log(`  ${(ms / messages).toFixed(2).padStart(8)}  ${k}`);
}

await run();
process.exit(0);
