// A new user's first start through the real shell: an ordinary user (not root) whose umask is 002
// (a private group's default) and whose home holds nothing yet. The program becomes the instance,
// makes its folders the user's alone, and a second launch hands its deep link over. What the program
// cannot use is shown in the fatal start-up dialog, with its line on standard error kept, and left
// where it is: a FIFO at the lock's name (the program ends with 101 once the dialog is dismissed), a
// root-owned ~/.local where the state folder would be made, and another user's data folder with a
// runtime.json in a shared data home, whose service is asked nothing (each ends with 1).
//   node home.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { SKIP, attach, deepLinksOf, freePort, launchAgain, loadPlaywright, recordDeepLinks, repoRoot, sleep, startShell, waitFor } from './shell.mjs';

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
// Another user, whose folders the program must not use (made only as root).
const otherUid = 61351;
const asUser = (args, program = binary) =>
  asRoot
    ? ['setpriv', [`--reuid=${uid}`, `--regid=${gid}`, '--clear-groups', '--', 'sh', '-c', 'umask 002; exec "$0" "$@"', program, ...args]]
    : ['sh', ['-c', 'umask 002; exec "$0" "$@"', program, ...args]];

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

// Waits for the fatal start-up dialog and for `reason` on standard error (the two come at about the
// same moment, and the dialog may be found first), checks that the program waits for the dialog,
// dismisses it as a person would and answers the program's exit code.
const dismissFatalDialog = async (shell, reason) => {
  const xdotool = (...a) => execFileSync('xdotool', a, { timeout: 10_000 }).toString().trim();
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
  await waitFor(`${reason} on standard error`, () => reason.test(shell.output), 10_000);
  assert.equal(shell.exitCode, undefined, 'the program waits for the dialog to be dismissed');
  await waitFor(
    'the program to end once the dialog is dismissed',
    () => {
      if (shell.exitCode !== undefined) return true;
      try {
        xdotool('windowactivate', '--sync', dialog, 'key', 'Return');
      } catch {
        // The dialog went between the search and the key, or did not take the focus in time: tried again.
      }
      return false;
    },
    20_000,
    500,
  );
  return shell.exited;
};

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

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
    const reason = new RegExp(`cannot use the single-instance lock ${escaped(fifo)}: what is at its name is a FIFO`);
    assert.equal(await dismissFatalDialog(shell, reason), 101);
    assert.ok(existsSync(fifo) && statSync(fifo).isFIFO(), 'the FIFO is still there');
  });
}

// The cases below need a root-owned folder or another user's: only as root.
if (asRoot) {
  const folders = newHome();
  const local = join(folders.home, '.local');
  mkdirSync(join(local, 'share'), { recursive: true, mode: 0o700 });
  chmodSync(local, 0o755);
  chownSync(join(local, 'share'), uid, gid);
  const [program, args] = asUser([]);
  const shell = startShell({ binary: program, args, env: userEnv(folders) });
  await check('a root-owned ~/.local, where the state folder cannot be made, is shown in the fatal start-up dialog', { shell, folders }, async () => {
    const state = join(local, 'state');
    const reason = new RegExp(
      `Failed to setup app: cannot use the state folder ${escaped(join(state, 'xyz.tindervex.veltrane'))}: the folder that holds it, ` +
        `${escaped(state)}, cannot be made: Permission denied. Have ${escaped(local)} made yours \\(sudo chown ${uid} ${escaped(local)}\\) ` +
        'or set XDG_STATE_HOME to a folder of your own',
    );
    assert.equal(await dismissFatalDialog(shell, reason), 1);
    assert.ok(!existsSync(state), 'nothing was made in the root-owned folder');
  });
}

if (asRoot) {
  // A bundle the user can run: the shell with the launcher and the stand-in service beside it.
  const bundle = mkdtempSync(join(tmpdir(), 'veltrane-e2e-newuser-bundle-'));
  chmodSync(bundle, 0o755);
  execFileSync(join(repoRoot, 'scripts/make-bundle.sh'), [dirname(dirname(binary)), bundle], { stdio: 'ignore' });
  // Another user's service, which answers healthy and notes every request it gets.
  const asked = [];
  const bobs = createServer((request, response) => {
    asked.push(request.url);
    response.setHeader('content-type', 'application/json');
    response.end(JSON.stringify({ status: 'healthy' }));
  });
  const port = await freePort();
  await new Promise((r) => bobs.listen(port, '127.0.0.1', r));

  const folders = newHome();
  const shared = join(folders.place, 'shared');
  mkdirSync(shared, { mode: 0o755 });
  chmodSync(shared, 0o1777);
  const theirs = join(shared, 'xyz.tindervex.veltrane');
  mkdirSync(theirs, { mode: 0o755 });
  writeFileSync(join(theirs, 'runtime.json'), JSON.stringify({ port, host: '127.0.0.1' }));
  for (const path of [theirs, join(theirs, 'runtime.json')]) chownSync(path, otherUid, otherUid);
  const [program, args] = asUser([], join(bundle, 'veltrane'));
  const shell = startShell({ binary: program, args, env: { ...userEnv(folders), XDG_DATA_HOME: shared, VELTRANE_SKIP_SIDECAR: undefined } });
  await check("another user's data folder with a runtime.json in a shared data home is refused, and their service is asked nothing", { shell, folders }, async () => {
    const reason = new RegExp(
      `Failed to setup app: cannot trust the data folder ${escaped(theirs)}: it belongs to another user \\(uid ${otherUid}\\)\\. ` +
        'Set XDG_DATA_HOME to a folder of your own, then start the program again.',
    );
    assert.equal(await dismissFatalDialog(shell, reason), 1);
    assert.deepEqual(asked, [], "the other user's service was asked");
    assert.deepEqual(execFileSync('ls', ['-A', theirs]).toString().split('\n').filter(Boolean), ['runtime.json'], 'nothing was seeded into their folder');
  });
  bobs.close();
  rmSync(bundle, { recursive: true, force: true });
}

console.log(failed ? 'FAIL new user end-to-end' : 'PASS new user end-to-end');
process.exit(failed ? 1 : 0);
