// The real shell under a virtual display: the splash from the embedded pages, a call through the
// page bridge, the access rules, a second launch with a deep link, and quitting from the tray.
//   node framework.e2e.mjs <veltrane binary> <artifact folder>
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  SKIP, attach, deepLinksOf, drag, launchAgain, loadPlaywright, meanBrightness, recordDeepLinks, screenshot, shellWindows,
  startShell, trayMenu, waitFor,
} from './shell.mjs';

const [binary, artifacts = '.'] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}
mkdirSync(artifacts, { recursive: true });

// The health check aims where nothing answers, so the splash stays up for the whole test.
// A fake capture device lets the pages' media requests reach the permission decision.
const shell = startShell({
  binary,
  env: { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9', QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
});
let failed = false;
try {
  const { browser, pageFor } = await attach(playwright, shell);
  const splash = await pageFor('app://localhost/splash.html');

  // The splash page comes from the embedded pages and fills its window.
  await waitFor('the splash page to render', () => splash.evaluate(() => document.readyState === 'complete'));
  assert.equal(await splash.title(), 'Veltrane');
  await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
  assert.equal(await splash.evaluate(() => window.__VELTRANE_SHELL__.label), 'splash');
  await new Promise((r) => setTimeout(r, 500));
  const shot = screenshot(join(artifacts, 'splash.png'));
  // The splash is centred on the 1920x1080 screen: its card is lit, the desktop around it is not.
  const card = meanBrightness(shot, { x: 760, y: 440, width: 400, height: 60 });
  const desktop = meanBrightness(shot, { x: 0, y: 300, width: 300, height: 300 });
  assert.ok(card > desktop + 0.01, `splash card ${card} vs desktop ${desktop}`);
  console.log(`splash screenshot: ${shot}`);

  // A call through the bridge answers; the access rules and the command table refuse what they must.
  assert.equal(await splash.evaluate(() => window.__VELTRANE_SHELL__.invoke('app|version')), '2.3.0');
  const refused = await splash.evaluate(() =>
    Promise.all([
      window.__VELTRANE_SHELL__.invoke('window|set_fullscreen', { value: true }).then(() => 'allowed', (e) => String(e)),
      window.__VELTRANE_SHELL__.invoke('no_such_command').then(() => 'allowed', (e) => String(e)),
      window.__VELTRANE_SHELL__.invoke('open_external_url', { url: 5 }).then(() => 'allowed', (e) => String(e)),
      window.__VELTRANE_SHELL__.invoke('dialog|open', { multiple: 'yes' }).then(() => 'allowed', (e) => String(e)),
    ]),
  );
  assert.match(refused[0], /not allowed in the window 'splash'/);
  assert.match(refused[1], /unknown command no_such_command/);
  assert.match(refused[2], /argument 'url' must be a string/);
  assert.match(refused[3], /argument 'multiple' must be a boolean/);

  // The program's own pages get the microphone, and nothing else they did not need.
  const media = await splash.evaluate(() => {
    const ask = (constraints) =>
      Promise.race([
        navigator.mediaDevices.getUserMedia(constraints).then((s) => (s.getTracks().forEach((t) => t.stop()), 'granted'), (e) => e.name),
        new Promise((r) => setTimeout(() => r('no answer'), 5000)),
      ]);
    return Promise.all([ask({ audio: true }), ask({ video: true })]);
  });
  assert.deepEqual(media, ['granted', 'NotAllowedError']);

  // The splash moves when dragged anywhere on its page.
  const splashWindow = () => shellWindows().find((w) => w.width === 480 && w.height === 320);
  const before = await waitFor('the splash window', splashWindow);
  drag(before.x + 240, before.y + 160, before.x + 390, before.y + 260);
  const moved = await waitFor('the splash to follow the pointer', () => {
    const w = splashWindow();
    return w && (w.x !== before.x || w.y !== before.y) ? w : null;
  });
  assert.ok(Math.abs(moved.x - before.x - 150) <= 20 && Math.abs(moved.y - before.y - 100) <= 20,
    `moved from ${before.x},${before.y} to ${moved.x},${moved.y}`);

  // A second launch hands its deep link to this instance, which emits "deep-link" to the pages.
  await recordDeepLinks(splash);
  const secondExit = await launchAgain(shell, ['veltrane://session/AB12CD']);
  assert.equal(secondExit, 0, 'the second launch ends with 0');
  const links = await deepLinksOf(splash);
  assert.deepEqual(links, [{ kind: 'session', session_id: 'AB12CD' }]);
  assert.match(shell.output, /Deep link received: Session\("AB12CD"\)/);
  assert.equal(shell.exitCode, undefined, 'the first instance still runs');

  // A page that left the program's own origin may not call the shell.
  await splash.evaluate(() => {
    setTimeout(() => (location.href = 'about:blank'), 100);
  });
  await waitFor('the blank page', async () => (await splash.evaluate(() => location.href)) === 'about:blank');
  const foreign = await splash.evaluate(() =>
    Promise.race([
      window.__VELTRANE_SHELL__.invoke('app|version').then((v) => `answered ${v}`, (e) => String(e)),
      new Promise((r) => setTimeout(() => r('no answer'), 5000)),
    ]),
  );
  assert.equal(foreign, "calls are accepted only from the program's own pages");

  await browser.close().catch(() => {});

  // Quit from the tray menu: the program ends with 0.
  await trayMenu(2);
  const code = await Promise.race([shell.exited, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
  assert.equal(code, 0, 'quit from the tray ends with 0');
  assert.match(shell.output, /exit requested \(code 0\)/);
  console.log('PASS framework end-to-end');
} catch (e) {
  failed = true;
  console.error('FAIL framework end-to-end:', e);
  console.error('--- shell output ---\n' + shell.output);
} finally {
  await shell.stop();
}
process.exit(failed ? 1 : 0);
