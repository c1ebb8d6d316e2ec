// Keys through the real shell under a virtual display: a key let go and pressed again while the
// shell's process was stopped (a busy machine, far behind) reaches the page as two presses and two
// releases, and a key held down with the server's auto-repeat is still one press and its repeats.
//   node keys.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { SKIP, attach, loadPlaywright, run, shellWindows, sleep, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

const xdotool = (...args) => run('xdotool', ...args);
const shell = startShell({ binary, env: { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9' } });
let failed = false;
try {
  const { browser, pageFor } = await attach(playwright, shell);
  const splash = await pageFor('app://localhost/splash.html');
  await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
  await splash.evaluate(() => {
    window.__keys = [];
    for (const type of ['keydown', 'keyup'])
      document.addEventListener(type, (e) => window.__keys.push(`${e.repeat ? 'repeat ' : ''}${type}${e.code === 'Space' ? '' : ` ${e.code}`}`), true);
  });
  const keys = () => splash.evaluate(() => window.__keys);
  const presses = (list) => list.filter((k) => !k.startsWith('repeat'));
  const splashWindow = await waitFor('the splash window', () => shellWindows().find((w) => w.width === 480 && w.height === 320));
  xdotool('windowactivate', '--sync', splashWindow.id);
  xdotool('windowfocus', '--sync', splashWindow.id);
  await splash.evaluate(() => window.focus());
  await waitFor('the page to have the focus', () => splash.evaluate(() => document.hasFocus()));
  // A key the page sees tells that the keyboard reaches it.
  await waitFor('a key to reach the page', async () => {
    xdotool('key', 'a');
    await sleep(300);
    return (await keys()).length > 0;
  });
  await splash.evaluate(() => (window.__keys = []));

  // Let go and pressed again while the shell is stopped; auto-repeat off, so every transition is the user's.
  run('xset', 'r', 'off');
  xdotool('keydown', 'space');
  await waitFor('the first press', async () => (await keys()).length === 1);
  process.kill(shell.child.pid, 'SIGSTOP');
  try {
    await sleep(100);
    xdotool('keyup', 'space');
    await sleep(100);
    xdotool('keydown', 'space');
    await sleep(300);
  } finally {
    process.kill(shell.child.pid, 'SIGCONT');
  }
  await waitFor('the second press', async () => presses(await keys()).length >= 3, 10000).catch(() => {});
  xdotool('keyup', 'space');
  await waitFor('the last release', async () => (await keys()).at(-1) === 'keyup', 10000).catch(() => {});
  await sleep(300);
  assert.deepEqual(await keys(), ['keydown', 'keyup', 'keydown', 'keyup'], 'let go and pressed again while stopped');
  console.log('ok: a key let go and pressed again while the shell was stopped is two presses');

  // Held with auto-repeat: one press, its repeats, one release.
  run('xset', 'r', 'on', 'r', 'rate', '200', '30');
  await splash.evaluate(() => (window.__keys = []));
  xdotool('keydown', 'space', 'sleep', '1', 'keyup', 'space');
  await waitFor('the release', async () => (await keys()).at(-1) === 'keyup', 10000).catch(() => {});
  await sleep(300);
  const held = await keys();
  assert.deepEqual(presses(held), ['keydown', 'keyup'], `held with auto-repeat: ${held}`);
  assert.ok(held.filter((k) => k === 'repeat keydown').length > 3, `the held key repeated: ${held}`);
  console.log('ok: a key held with auto-repeat is one press');
  await browser.close().catch(() => {});
  console.log('PASS keys end-to-end');
} catch (e) {
  failed = true;
  console.error('FAIL keys end-to-end:', e);
  console.error('--- shell output ---\n' + shell.output);
} finally {
  await shell.stop();
}
process.exit(failed ? 1 : 0);
