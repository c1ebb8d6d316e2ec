// What nothing stray may stop: a start with an update journal it cannot read, a start whose
// login runtime folder is unusable, and two launches of one user on one data folder, one with a
// runtime folder and one without, ending in one instance.
//   node start_anyway.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'veltrane-start-e2e-'));
const env = { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9' };
const started = (shell) => waitFor('the splash', () => /Page loaded \(label=splash\)/.test(shell.output), 30000);

// A later launch with the first one's folders and `changes` to its environment (undefined
// removes a variable); resolves with its exit code.
const launchWith = (shell, changes) =>
  new Promise((resolve) => {
    const launchEnv = { ...shell.env, ...changes };
    delete launchEnv.QTWEBENGINE_REMOTE_DEBUGGING;
    for (const [key, value] of Object.entries(changes)) if (value === undefined) delete launchEnv[key];
    const p = spawn(shell.binary, [], { env: launchEnv, stdio: 'ignore' });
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
      await waitFor('both launches handed over', () => (shell.output.match(/secondary launch/g) || []).length === 2);
      assert.equal(shell.exitCode, undefined, 'the instance runs on');
    } finally {
      await shell.stop();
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
