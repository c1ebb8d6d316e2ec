// An update killed part-way through its placement, in the real program (a test build that kills
// itself at a chosen step): after the next start the program folder holds the old program or the
// new one, whole, and nothing of the install is left behind.
//   node update_install.e2e.mjs <veltrane-update-test binary>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { SKIP, attach, loadPlaywright, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

const work = mkdtempSync(join(tmpdir(), 'veltrane-update-e2e-'));
const write = (path, text) => {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, text);
};

// Every file and folder of the program folder but the program itself, with its content.
const snapshot = (dir) => {
  const out = {};
  const walk = (d) => {
    for (const name of readdirSync(d).sort()) {
      const path = join(d, name);
      const key = relative(dir, path);
      if (key === 'veltrane') continue;
      if (statSync(path).isDirectory()) {
        out[key] = '<folder>';
        walk(path);
      } else out[key] = readFileSync(path, 'utf8');
    }
  };
  walk(dir);
  return out;
};

const OLD = { 'a.txt': 'old a', data: '<folder>', 'data/b.txt': 'old b' };
const NEW = {
  'a.txt': 'new a',
  data: '<folder>',
  'data/b.txt': 'new b',
  'data/c.txt': 'new c',
  newdir: '<folder>',
  'newdir/d.txt': 'new d',
};

// The signed update and the manifest that offers it.
execFileSync('minisign', ['-G', '-W', '-p', join(work, 'pub.key'), '-s', join(work, 'sec.key')], { stdio: 'ignore' });
const publicKey = readFileSync(join(work, 'pub.key')).toString('base64');
for (const [key, text] of Object.entries(NEW)) if (text !== '<folder>') write(join(work, 'new', key), text);
// The update brings a program of its own, placed last (names go in sorted order).
copyFileSync(binary, join(work, 'new', 'veltrane'));
const artifact = join(work, 'update.tar.gz');
execFileSync('tar', ['-czf', artifact, '-C', join(work, 'new'), '.']);
execFileSync('minisign', ['-S', '-s', join(work, 'sec.key'), '-m', artifact, '-t', 'release 9.9.9'], { stdio: 'ignore' });
const signature = readFileSync(`${artifact}.minisig`).toString('base64');
const server = createServer((req, res) => {
  if (req.url === '/update.tar.gz') return res.writeHead(200).end(readFileSync(artifact));
  if (req.url !== '/latest.json') return res.writeHead(404).end();
  const url = `http://127.0.0.1:${server.address().port}/update.tar.gz`;
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ version: '9.9.9', notes: 'n', platforms: { 'linux-x86_64': { url, signature } } }));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const endpoint = `http://127.0.0.1:${server.address().port}/latest.json`;

// A program folder with the old program.
const freshBundle = (name) => {
  const dir = join(work, name);
  for (const [key, text] of Object.entries(OLD)) if (text !== '<folder>') write(join(dir, key), text);
  copyFileSync(binary, join(dir, 'veltrane'));
  execFileSync('chmod', ['+x', join(dir, 'veltrane')]);
  return dir;
};

// The program's temporary files in the work folder: the download an install killed part-way
// leaves behind goes with it.
mkdirSync(join(work, 'tmp'));
const env = { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9', VELTRANE_UPDATE_ENDPOINT: endpoint, VELTRANE_TEST_UPDATER_PUBKEY: publicKey, TMPDIR: join(work, 'tmp') };

// The step numbers: the moves of a.txt (1-4), data/b.txt (5-8), data/c.txt (9-10), the folder
// newdir (11-12), newdir/d.txt (13-14), the program veltrane (15-18), and the install's last record
// (19, written before 20). Killed at 19, the next start is the new program, which puts the old one
// back and must then run it.
const cases = [
  [1, OLD],
  [6, OLD],
  [10, OLD],
  [15, OLD],
  [19, OLD],
  [20, NEW],
];

let failed = false;
try {
  for (const [step, expected] of cases) {
    const bundle = freshBundle(`bundle-${step}`);
    const shell = startShell({ binary: join(bundle, 'veltrane'), env: { ...env, VELTRANE_TEST_KILL_AT_STEP: String(step) } });
    try {
      const { browser, pageFor } = await attach(playwright, shell);
      const splash = await pageFor('app://localhost/splash.html');
      await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
      const offer = await splash.evaluate(() => window.__VELTRANE_SHELL__.invoke('updater|check'));
      assert.equal(offer?.version, '9.9.9');
      await splash.evaluate(() => {
        window.__VELTRANE_SHELL__.invoke('updater|download_and_install').catch(() => {});
      });
      assert.equal(await shell.exited, 'signal SIGKILL', `killed at step ${step}`);
      await browser.close().catch(() => {});
    } finally {
      await shell.stop();
    }

    // The next start puts the folder right before anything else runs.
    const next = startShell({ binary: join(bundle, 'veltrane'), env });
    try {
      await waitFor('the next start', () => /Page loaded \(label=splash\)/.test(next.output), 30000);
      // What runs is the program in the folder, not one taken out of it.
      assert.equal(readlinkSync(`/proc/${next.child.pid}/exe`), join(bundle, 'veltrane'), `killed at step ${step}: the program that runs`);
    } finally {
      await next.stop();
    }
    assert.deepEqual(snapshot(bundle), expected, `killed at step ${step}: the folder is not the ${expected === OLD ? 'old' : 'new'} program whole\n${next.output}`);
    assert.match(next.output, /update: an install was ended/, `the next start after step ${step} says what it did`);
    console.log(`step ${step}: ${expected === OLD ? 'old' : 'new'} program whole`);
  }
  console.log('PASS update install end-to-end');
} catch (e) {
  failed = true;
  console.error('FAIL update install end-to-end:', e);
} finally {
  server.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
