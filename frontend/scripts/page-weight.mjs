#!/usr/bin/env node
// Page weight of the built export (frontend/out): for every page, the JavaScript and CSS its HTML
// makes the engine fetch before the first paint (entry script, module preloads, stylesheets and
// the static imports of those scripts), raw and gzip. Chunks that are only imported dynamically
// (dialogs, export libraries) are listed apart: they load on first use.
//   node scripts/page-weight.mjs [OUT_DIR] [--json]
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const args = process.argv.slice(2);
const json = args.includes('--json');
const out = resolve(args.find((a) => !a.startsWith('--')) ?? join(import.meta.dirname, '..', 'out'));
if (!existsSync(out)) {
  console.error(`page-weight: ${out} does not exist; build the frontend first (npm run build)`);
  process.exit(1);
}

const sizes = new Map();
function weigh(file) {
  if (!sizes.has(file)) {
    const data = readFileSync(file);
    sizes.set(file, { raw: data.length, gzip: gzipSync(data, { level: 9 }).length });
  }
  return sizes.get(file);
}

function htmlPages(dir) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'assets') found.push(...htmlPages(path));
    } else if (name.endsWith('.html')) found.push(path);
  }
  return found;
}

const urlToFile = (page, url) => (url.startsWith('/') ? join(out, url) : resolve(dirname(page), url));

/** Static imports of a built module (`import … from "./x.js"`, `import "./x.js"`): they load with it. */
function staticImports(file) {
  const code = readFileSync(file, 'utf8');
  const deps = new Set();
  for (const m of code.matchAll(/(?:^|[;\n}])\s*import\s*(?:[\w*{}\s,$]+from\s*)?["']([^"']+\.js)["']/g)) {
    deps.add(resolve(dirname(file), m[1]));
  }
  return deps;
}

function dynamicImports(file) {
  const code = readFileSync(file, 'utf8');
  const deps = new Set();
  for (const m of code.matchAll(/["'](?:\.\.?\/|assets\/)[^"']+\.js["']/g)) {
    const spec = m[0].slice(1, -1);
    const path = spec.startsWith('assets/') ? join(out, spec) : resolve(dirname(file), spec);
    if (existsSync(path)) deps.add(path);
  }
  return deps;
}

const rows = [];
for (const page of htmlPages(out).sort()) {
  const html = readFileSync(page, 'utf8');
  const js = new Set();
  const css = new Set();
  for (const m of html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)) js.add(urlToFile(page, m[1]));
  for (const m of html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g)) js.add(urlToFile(page, m[1]));
  for (const m of html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)) css.add(urlToFile(page, m[1]));
  const queue = [...js];
  while (queue.length) {
    for (const dep of staticImports(queue.pop())) {
      if (!js.has(dep) && existsSync(dep)) {
        js.add(dep);
        queue.push(dep);
      }
    }
  }
  const later = new Set();
  for (const file of js) for (const dep of dynamicImports(file)) if (!js.has(dep)) later.add(dep);
  const sum = (files) =>
    [...files].filter(existsSync).reduce(
      (acc, f) => {
        const s = weigh(f);
        return { raw: acc.raw + s.raw, gzip: acc.gzip + s.gzip };
      },
      { raw: 0, gzip: 0 },
    );
  rows.push({
    page: relative(out, page),
    js: sum(js),
    css: sum(css),
    onFirstUse: sum(later),
    files: [...js, ...css].map((f) => relative(out, f)).sort(),
  });
}

if (json) {
  console.log(JSON.stringify(rows, null, 2));
} else {
  const kib = (n) => (n / 1024).toFixed(1).padStart(7);
  console.log('KiB loaded before first paint (gzip level 9; raw in brackets); "later" = dynamic chunks it can load on use');
  console.log(`${'page'.padEnd(22)}${'JS gz'.padStart(8)}${'(raw)'.padStart(10)}${'CSS gz'.padStart(8)}${'(raw)'.padStart(10)}${'later gz'.padStart(10)}`);
  for (const r of rows) {
    console.log(
      `${r.page.padEnd(22)}${kib(r.js.gzip)} (${kib(r.js.raw)})${kib(r.css.gzip)} (${kib(r.css.raw)})${kib(r.onFirstUse.gzip).padStart(10)}`,
    );
  }
}
