// Restart from a page: the running instance ends with 0 and lets go of its single-instance
// server first, so the new instance comes up as the running one instead of handing over to it.
//   node restart.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { SKIP, attach, loadPlaywright, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

// Processes of this program (whatever its arguments) that run in the given private folders.
const instancesOf = (path, stateHome) => {
  let pids = [];
  try {
    const program = path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    pids = execFileSync('pgrep', ['-f', `^${program}( |$)`]).toString().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
  return pids.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`XDG_STATE_HOME=${stateHome}`);
    } catch {
      return false;
    }
  });
};

// Once as started from a desktop, once with the toolkit's own options and no display: the new
// instance gets the arguments the old one was given.
const starts = [
  { name: 'on the display', args: [], env: {} },
  { name: 'with -platform offscreen and no display', args: ['-platform', 'offscreen'], env: { DISPLAY: undefined, QT_QPA_PLATFORM: undefined } },
];
let failed = false;
// Whether a process has ended (gone, or a zombie whose sockets are closed).
const ended = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'latin1').replace(/^.*\) /, '').startsWith('Z');
  } catch {
    return true;
  }
};
for (const start of starts) {
  const shell = startShell({ binary, args: start.args, env: { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9', ...start.env } });
  let successor = [];
  try {
    const { pageFor } = await attach(playwright, shell);
    const splash = await pageFor('app://localhost/splash.html');
    await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
    // Sent a moment later, so this evaluation has returned before the page goes away.
    await splash.evaluate(() => {
      setTimeout(() => window.__VELTRANE_SHELL__.invoke('process|restart'), 200);
    });
    assert.equal(await shell.exited, 0, 'the old instance ends with 0');
    // The new instance writes to the same output; its splash loads once it runs as the only instance.
    await waitFor('the new instance', () => (shell.output.match(/Page loaded \(label=splash\)/g) || []).length === 2, 60000);
    successor = instancesOf(binary, shell.env.XDG_STATE_HOME).filter((pid) => pid !== shell.child.pid);
    assert.equal(successor.length, 1, `exactly one new instance runs (found ${successor})`);
    assert.doesNotMatch(shell.output, /secondary launch/, 'the new instance did not hand over to the old one');
    console.log(`ok: restart ${start.name}`);
  } catch (e) {
    failed = true;
    console.error(`FAIL restart ${start.name}:`, e);
    console.error('--- shell output ---\n' + shell.output);
  } finally {
    for (const pid of successor) process.kill(pid, 'SIGKILL');
    await waitFor('the new instance to end', () => successor.every(ended), 60000).catch((e) => console.error(String(e)));
    await shell.stop();
  }
}
console.log(failed ? 'FAIL restart end-to-end' : 'PASS restart end-to-end');
process.exit(failed ? 1 : 0);
