// Arguments that are not UTF-8 (a command line is any bytes) through the real shell: a second launch
// with such a deep link hands it over, and a first launch with one answers the pages and stays up.
// Each byte that is not UTF-8 reads as U+FFFD.
//   node arguments.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { SKIP, attach, deepLinksOf, loadPlaywright, recordDeepLinks, sleep, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

// A program run through sh so that its argument holds the byte 0xFF, which a Node string cannot.
const LINK = 'veltrane://session/AB\\377';
const withRawLink = (program) => ({ binary: '/bin/sh', args: ['-c', `exec "$0" "$(printf '${LINK}')"`, program] });

const env = { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9' };
let failed = false;
const check = async (name, body) => {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (e) {
    failed = true;
    console.error(`FAIL ${name}:`, e);
  }
};

{
  const shell = startShell({ binary, env });
  await check('a second launch with a link that is not UTF-8 hands it over', async () => {
    try {
      const { browser, pageFor } = await attach(playwright, shell);
      const splash = await pageFor('app://localhost/splash.html');
      await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
      await recordDeepLinks(splash);
      const second = withRawLink(binary);
      const secondExit = await new Promise((r) => {
        const e = { ...shell.env };
        delete e.QTWEBENGINE_REMOTE_DEBUGGING;
        spawn(second.binary, second.args, { env: e, stdio: 'ignore' }).on('exit', (code, signal) => r(code ?? `signal ${signal}`));
      });
      assert.equal(secondExit, 0, 'the second launch ends with 0');
      const links = await deepLinksOf(splash);
      assert.deepEqual(links, [{ kind: 'session', session_id: 'AB%EF%BF%BD' }]);
      await sleep(500);
      assert.equal(shell.exitCode, undefined, 'the first instance still runs');
      await browser.close().catch(() => {});
    } catch (e) {
      console.error('--- shell output ---\n' + shell.output);
      throw e;
    } finally {
      await shell.stop();
    }
  });
}

{
  const first = withRawLink(binary);
  const shell = startShell({ binary: first.binary, args: first.args, env });
  await check('a first launch with a link that is not UTF-8 answers deep_link|get_current and stays up', async () => {
    try {
      const { browser, pageFor } = await attach(playwright, shell);
      const splash = await pageFor('app://localhost/splash.html');
      await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
      const current = await splash.evaluate(() =>
        Promise.race([
          window.__VELTRANE_SHELL__.invoke('deep_link|get_current').then((v) => v, (e) => `error ${e}`),
          new Promise((r) => setTimeout(() => r('no answer'), 10000)),
        ]),
      );
      assert.deepEqual(current, ['veltrane://session/AB\uFFFD']);
      await sleep(500);
      assert.equal(shell.exitCode, undefined, 'the instance still runs');
      assert.equal(await splash.evaluate(() => window.__VELTRANE_SHELL__.invoke('app|version')), '2.3.0');
      await browser.close().catch(() => {});
    } catch (e) {
      console.error('--- shell output ---\n' + shell.output);
      throw e;
    } finally {
      await shell.stop();
    }
  });
}

console.log(failed ? 'FAIL arguments end-to-end' : 'PASS arguments end-to-end');
process.exit(failed ? 1 : 0);
