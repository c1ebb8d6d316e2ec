// A new user's first start through the real shell: an ordinary user (not root) whose umask is 002
// (a private group's default) and whose home holds nothing yet. The program becomes the instance,
// makes its folders the user's alone, and a second launch hands its deep link over. A FIFO at the
// lock's name is shown in the fatal start-up dialog and left where it is; the program ends with 101
// once the dialog is dismissed.
//   node home.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SKIP, attach, deepLinksOf, launchAgain, loadPlaywright, recordDeepLinks, sleep, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

// As root the program runs as a user of its own, with no entry in the user database beyond its ids.
const asRoot = process.getuid() === 0;
const uid = asRoot ? 61350 : process.getuid();
const gid = asRoot ? 61350 : process.getgid();
const asUser = (args) =>
  asRoot
    ? ['setpriv', [`--reuid=${uid}`, `--regid=${gid}`, '--clear-groups', '--', 'sh', '-c', 'umask 002; exec "$0" "$@"', binary, ...args]]
    : ['sh', ['-c', 'umask 002; exec "$0" "$@"', binary, ...args]];

// A home of the user's own (0755, empty) in a folder others may pass through.
const newHome = () => {
  const place = mkdtempSync(join(tmpdir(), 'veltrane-e2e-newuser-'));
  chmodSync(place, 0o755);
  const home = join(place, 'home');
  const run = join(place, 'run');
  mkdirSync(home, { mode: 0o755 });
  mkdirSync(run, { mode: 0o700 });
  for (const folder of [home, run]) chownSync(folder, uid, gid);
  return { place, home, run };
};

// The environment of a start from the desktop: the defaults under the home, nothing else set.
const userEnv = ({ home, run }) => ({
  HOME: home,
  XDG_DATA_HOME: undefined,
  XDG_STATE_HOME: undefined,
  XDG_CONFIG_HOME: undefined,
  XDG_CACHE_HOME: undefined,
  XDG_RUNTIME_DIR: run,
  VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9',
  // Not root: the engine's own sandbox works (it needs turning off only for root).
  QTWEBENGINE_DISABLE_SANDBOX: undefined,
});

const mode = (path) => (statSync(path).mode & 0o7777).toString(8).padStart(4, '0');

let failed = false;
// Runs one case against its shell; a failure shows the shell's output. The shell is stopped and the
// home removed whatever the outcome.
const check = async (name, { shell, folders }, body) => {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (e) {
    failed = true;
    console.error(`FAIL ${name}:`, e);
    console.error('--- shell output ---\n' + shell.output);
  } finally {
    await shell.stop();
    rmSync(folders.place, { recursive: true, force: true });
  }
};

{
  const folders = newHome();
  const [program, args] = asUser([]);
  const shell = startShell({ binary: program, args, env: userEnv(folders) });
  await check('a fresh home under umask 002 becomes the instance, and a second launch hands its deep link over', { shell, folders }, async () => {
    const { browser, pageFor } = await attach(playwright, shell);
    const splash = await pageFor('app://localhost/splash.html');
    await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
    await recordDeepLinks(splash);
    const local = join(folders.home, '.local');
    for (const folder of ['', '/share', '/state', '/state/xyz.tindervex.veltrane'])
      assert.equal(mode(local + folder), '0700', `${local + folder} is the user's alone`);

    assert.equal(await launchAgain(shell, asUser(['veltrane://session/AB12CD'])[1]), 0, 'the second launch ends with 0');
    const links = await deepLinksOf(splash);
    assert.deepEqual(links, [{ kind: 'session', session_id: 'AB12CD' }]);
    await sleep(500);
    assert.equal(shell.exitCode, undefined, 'the first instance still runs');
    await browser.close().catch(() => {});
  });
}

{
  const folders = newHome();
  const share = join(folders.home, '.local', 'share');
  mkdirSync(share, { recursive: true, mode: 0o700 });
  const fifo = join(share, '.xyz.tindervex.veltrane.lock');
  execFileSync('mkfifo', ['-m', '0600', fifo]);
  for (const path of [join(folders.home, '.local'), share, fifo]) chownSync(path, uid, gid);
  const [program, args] = asUser([]);
  const shell = startShell({ binary: program, args, env: userEnv(folders) });
  await check('a FIFO at the lock\'s name is shown in the fatal start-up dialog and left there', { shell, folders }, async () => {
    const xdotool = (...a) => execFileSync('xdotool', a).toString().trim();
    const dialog = await waitFor(
      'the fatal start-up dialog',
      () => {
        try {
          return xdotool('search', '--onlyvisible', '--name', "^Veltrane couldn't start$").split(/\s+/)[0];
        } catch {
          return null;
        }
      },
      60_000,
    );
    assert.equal(shell.exitCode, undefined, 'the program waits for the dialog to be dismissed');
    assert.match(shell.output, new RegExp(`cannot use the single-instance lock ${fifo.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: what is at its name is a FIFO`));
    await waitFor(
      'the program to end once the dialog is dismissed',
      () => {
        if (shell.exitCode !== undefined) return true;
        execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return'], { stdio: 'ignore' });
        return false;
      },
      20_000,
      500,
    );
    assert.equal(await shell.exited, 101);
    assert.ok(existsSync(fifo) && statSync(fifo).isFIFO(), 'the FIFO is still there');
  });
}

console.log(failed ? 'FAIL new user end-to-end' : 'PASS new user end-to-end');
process.exit(failed ? 1 : 0);
