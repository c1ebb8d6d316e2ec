#!/usr/bin/env node
// Measures the display page: time from a "scripture" socket message to the next painted frame
// (median and p95 over 200 messages, headless Chromium), and the gzip size of the JavaScript the
// page loads. Needs a build in out/ ("npm run build"). Prints; asserts nothing.
//
//   node bench/display-latency.mjs [--count 200] [--port 8368]
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const here = import.meta.dirname;
const OUT = resolve(here, '..', 'out');
const SERVICE_DIR = resolve(here, '..', '..', 'testing', 'service');
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const COUNT = arg('count', 200);
const PORT = arg('port', 8368);
const SESSION = 'BENCH2';

if (!existsSync(join(OUT, 'display', 'index.html'))) {
  console.error('no build in out/: run "npm run build" first');
  process.exit(1);
}

// Shipped JavaScript of the display page: its entry script and module preloads.
function displayScriptSize() {
  const html = readFileSync(join(OUT, 'display', 'index.html'), 'utf8');
  const files = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  let raw = 0;
  let gz = 0;
  const each = [];
  for (const f of files) {
    const bytes = readFileSync(join(OUT, f));
    const z = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gz += z;
    each.push(`${f.replace('/assets/', '')} ${(z / 1024).toFixed(1)} KiB`);
  }
  return { files: each, raw, gz };
}

// A plain static server over out/: "/display" → "/display/index.html".
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf', '.svg': 'image/svg+xml' };
function serve() {
  const server = createServer((req, res) => {
    let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const candidates = [path, `${path}.html`, join(path, 'index.html')];
    for (const c of candidates) {
      const file = normalize(join(OUT, c));
      if (!file.startsWith(OUT + sep)) break;
      if (existsSync(file) && statSync(file).isFile()) {
        res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
        res.end(readFileSync(file));
        return;
      }
    }
    res.writeHead(404).end();
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

async function startService() {
  const dataDir = mkdtempSync(join(tmpdir(), 'veltrane-bench-'));
  const child = spawn('/usr/bin/python3', ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(PORT)], {
    cwd: SERVICE_DIR,
    env: { ...process.env, VELTRANE_DATA_DIR: dataDir, VELTRANE_TEST_HOOKS: '1' },
    stdio: 'ignore',
  });
  const url = `http://127.0.0.1:${PORT}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(`${url}/health`)).ok) break;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    url,
    stop() {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

const post = (url, body) =>
  fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

// In the page: note when each "scripture" frame arrives (before the page's own handler runs)
// and the time of the first animation frame after the verse body shows its text.
function instrument() {
  const Native = window.WebSocket;
  window.__bench = { arrived: new Map(), painted: new Map() };
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        if (typeof e.data === 'string' && e.data.includes('"scripture"')) {
          const id = /"canonical":\s*"(B\d+)"/.exec(e.data)?.[1];
          if (id) window.__bench.arrived.set(id, performance.now());
        }
      });
    }
  };
  new MutationObserver(() => {
    const body = document.querySelector('[data-verse-body]');
    const id = body?.textContent?.match(/^(B\d+) /)?.[1];
    if (id && !window.__bench.painted.has(id)) {
      window.__bench.painted.set(id, -1);
      requestAnimationFrame((t) => window.__bench.painted.set(id, t));
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

const service = await startService();
const server = await serve();
const browser = await chromium.launch({
  executablePath: process.env.VELTRANE_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, reducedMotion: 'no-preference' });
  await context.addInitScript((url) => (window.__VELTRANE_BACKEND_URL__ = url), service.url);
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/display?session=${SESSION}`);
  for (let i = 0; i < 100; i++) {
    const s = await (await fetch(`${service.url}/__test__/sockets/${SESSION}`)).json();
    if (s.display > 0) break;
    await new Promise((r) => setTimeout(r, 50));
  }

  const latencies = [];
  for (let i = 0; i < COUNT; i++) {
    const id = `B${i}`;
    const text = `${id} For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.`;
    await post(`${service.url}/__test__/push/${SESSION}`, {
      target: 'display',
      message: { type: 'scripture', verses: [{ reference: `John 3:${i}`, canonical: id, book: 'John', chapter: 3, verse: i, text }] },
    });
    const ms = await page.waitForFunction(
      (id) => {
        const b = window.__bench;
        const painted = b.painted.get(id);
        return painted > 0 && b.arrived.has(id) ? painted - b.arrived.get(id) : false;
      },
      id,
      { polling: 'raf', timeout: 10_000 },
    );
    latencies.push(await ms.jsonValue());
  }
  latencies.sort((a, b) => a - b);
  const size = displayScriptSize();
  console.log(`display page, ${COUNT} "scripture" messages, message → next frame:`);
  console.log(`  median ${pct(latencies, 50).toFixed(1)} ms, p95 ${pct(latencies, 95).toFixed(1)} ms, max ${latencies.at(-1).toFixed(1)} ms`);
  console.log(`display page JavaScript: ${(size.raw / 1024).toFixed(1)} KiB, ${(size.gz / 1024).toFixed(1)} KiB gzip`);
  console.log(`  gzip per file: ${size.files.join(', ')}`);
} finally {
  await browser.close();
  server.close();
  service.stop();
}
