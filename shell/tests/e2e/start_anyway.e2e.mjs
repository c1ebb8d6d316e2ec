// What nothing stray may stop: a start with an update journal it cannot read, a start after a
// repair with the toolkit's own options and no display, a start whose login runtime folder is
// unusable, launches of one user on one data folder whatever else their environments hold ending in
// one instance, and a second launch of a user with a long home, whatever another user put in the
// shared temporary folder, handing its deep link over.
//   node start_anyway.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { attach, deepLinksOf, loadPlaywright, recordDeepLinks, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'veltrane-start-e2e-'));
const env = { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9' };
const started = (shell) => waitFor('the splash', () => /Page loaded \(label=splash\)/.test(shell.output), 30000);

// A later launch with the first one's folders and `changes` to its environment (undefined
// removes a variable); resolves with its exit code.
const launchWith = (shell, changes, args = []) =>
  new Promise((resolve) => {
    const launchEnv = { ...shell.env, ...changes };
    delete launchEnv.QTWEBENGINE_REMOTE_DEBUGGING;
    for (const [key, value] of Object.entries(changes)) if (value === undefined) delete launchEnv[key];
    const p = spawn(shell.binary, [...(shell.args ?? []), ...args], { env: launchEnv, stdio: 'ignore' });
    const timer = setTimeout(() => p.kill('SIGKILL'), 30000);
    p.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? `signal ${signal}`);
    });
  });

const cases = {
  'a mistyped update journal': async () => {
    // A program folder of its own: the journal lies beside the program.
    const bundle = join(work, 'bundle');
    mkdirSync(bundle);
    copyFileSync(binary, join(bundle, 'veltrane'));
    chmodSync(join(bundle, 'veltrane'), 0o755);
    writeFileSync(join(bundle, '.veltrane-install-journal'), '{"staging":".veltrane-update-Ab12Cd"}\n{"done":1}\n');
    const shell = startShell({ binary: join(bundle, 'veltrane'), env });
    try {
      await started(shell);
      assert.equal(shell.exitCode, undefined, 'the program runs');
      assert.match(shell.output, /install journal .* cannot be read; it is set aside/);
      assert.ok(existsSync(join(bundle, '.veltrane-install-journal.unreadable')), 'the journal is kept for a look');
      assert.ok(!existsSync(join(bundle, '.veltrane-install-journal')));
    } finally {
      await shell.stop();
    }
  },
  'a start after a repair, with -platform offscreen and no display': async () => {
    // An install cut off after it moved a.txt aside: the start puts it back, then runs the program
    // now in place with the arguments it was given.
    const bundle = join(work, 'repaired');
    const staging = '.veltrane-update-Ab12Cd';
    mkdirSync(join(bundle, staging, 'old'), { recursive: true });
    copyFileSync(binary, join(bundle, 'veltrane'));
    chmodSync(join(bundle, 'veltrane'), 0o755);
    writeFileSync(join(bundle, staging, 'old', '0'), 'old a');
    writeFileSync(join(bundle, '.veltrane-install-journal'), `{"staging":"${staging}"}\n{"aside":"a.txt","to":"${staging}/old/0"}\n`);
    const shell = startShell({
      binary: join(bundle, 'veltrane'),
      args: ['-platform', 'offscreen'],
      env: { ...env, DISPLAY: undefined, WAYLAND_DISPLAY: undefined, QT_QPA_PLATFORM: undefined },
    });
    try {
      await started(shell);
      assert.equal(shell.exitCode, undefined, 'the program runs');
      assert.match(shell.output, /update: starting the program now in place/);
      assert.equal(readFileSync(join(bundle, 'a.txt'), 'utf8'), 'old a', 'the previous program is back');
    } finally {
      await shell.stop();
    }
  },
  'an unusable runtime folder': async () => {
    for (const runtime of ['/nonexistent/run', '/proc']) {
      const shell = startShell({ binary, env: { ...env, XDG_RUNTIME_DIR: runtime } });
      try {
        await started(shell);
        assert.equal(shell.exitCode, undefined, `the program runs with XDG_RUNTIME_DIR=${runtime}`);
      } finally {
        await shell.stop();
      }
    }
  },
  'launches with and without a runtime folder': async () => {
    const shell = startShell({ binary, env });
    try {
      await started(shell);
      assert.equal(await launchWith(shell, { XDG_RUNTIME_DIR: undefined }), 0, 'the launch without one ends at once');
      assert.equal(await launchWith(shell, { XDG_RUNTIME_DIR: '/nonexistent/run' }), 0, 'so does one with a stale one');
      // What an instance guards is its data folder: a launch on it with another state folder, or
      // with none named (the home's), is the same program.
      assert.equal(await launchWith(shell, { XDG_STATE_HOME: join(shell.home, 'other-state') }), 0, 'a launch with another state folder ends');
      assert.equal(await launchWith(shell, { XDG_STATE_HOME: undefined, HOME: shell.home }), 0, 'so does one without a state folder named');
      await waitFor('every launch handed over', () => (shell.output.match(/secondary launch/g) || []).length === 4);
      assert.equal(shell.exitCode, undefined, 'the instance runs on');
    } finally {
      await shell.stop();
    }
  },
  'a second launch of a user with a long home': async () => {
    const playwright = loadPlaywright();
    if (!playwright || process.getuid?.() !== 0) return console.log('skipped: needs playwright-core and root to act as two users');
    // A user of its own, whose home lies deep enough that a socket path in it would pass the
    // system's limit, and another user who made every name of the shared temporary folder that
    // this user's launches might look for.
    const uid = 4242;
    const base = join(work, 'long-home');
    const home = join(base, 'h'.repeat(40), 'o'.repeat(40), 'm'.repeat(40));
    mkdirSync(home, { recursive: true });
    for (let dir = home; dir.startsWith(base); dir = join(dir, '..')) chownSync(dir, uid, uid);
    chmodSync(work, 0o755);
    // A copy of the program the user can reach wherever the build lies.
    const program = join(base, 'veltrane');
    copyFileSync(binary, program);
    chmodSync(program, 0o755);
    const shared = `/tmp/veltrane-${uid}`;
    rmSync(shared, { recursive: true, force: true });
    mkdirSync(shared, { mode: 0o700 });
    chownSync(shared, 65534, 65534);
    const asUser = ['--reuid', String(uid), '--regid', String(uid), '--clear-groups', program];
    const userEnv = { ...env, HOME: home, XDG_DATA_HOME: undefined, XDG_STATE_HOME: undefined, XDG_RUNTIME_DIR: undefined };
    const shell = startShell({ binary: 'setpriv', args: asUser, env: userEnv });
    try {
      const { browser, pageFor } = await attach(playwright, shell);
      const splash = await pageFor('app://localhost/splash.html');
      await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.listen === 'function'));
      await recordDeepLinks(splash);
      const asked = Date.now();
      assert.equal(await launchWith(shell, {}, ['veltrane://session/AB12CD']), 0, 'the second launch ends with 0');
      const links = await deepLinksOf(splash, 5000);
      assert.deepEqual(links, [{ kind: 'session', session_id: 'AB12CD' }]);
      assert.ok(Date.now() - asked < 8000, 'the launch was taken at once, not given up on');
      assert.equal(shell.exitCode, undefined, 'the first instance still runs');
      await browser.close().catch(() => {});
    } finally {
      await shell.stop();
      rmSync(shared, { recursive: true, force: true });
    }
  },
};

let failed = false;
try {
  for (const [name, run] of Object.entries(cases)) {
    try {
      await run();
      console.log(`ok: ${name}`);
    } catch (e) {
      failed = true;
      console.error(`FAIL ${name}:`, e);
    }
  }
  console.log(failed ? 'FAIL start end-to-end' : 'PASS start end-to-end');
} finally {
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
