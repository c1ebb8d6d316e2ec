// Display windows on a two-monitor desktop, driven through the main page's shell bridge: two RandR
// monitors side by side (RIGHT at scale 1.5), the real shell in development mode pointed at a
// stand-in service on a port of its own. Runs inside xsession.sh --screen 3200x1080.
//   node display.e2e.mjs <veltrane binary> <artifact folder>
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { SKIP, attach, endChild, loadPlaywright, startShell, startStandInService, waitFor } from '../../e2e/shell.mjs';

const [binary, artifacts = '.'] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}
mkdirSync(artifacts, { recursive: true });

const LEFT = { x: 0, y: 0, width: 1920, height: 1080 };
const RIGHT = { x: 1920, y: 0, width: 1280, height: 1024 };
execFileSync('xrandr', ['--setmonitor', 'LEFT', '1920/508x1080/286+0+0', 'screen']);
execFileSync('xrandr', ['--setmonitor', 'RIGHT', '1280/339x1024/271+1920+0', 'none']);

const x = (cmd, ...args) => {
  try {
    return execFileSync(cmd, args).toString();
  } catch {
    return '';
  }
};
const displayWindows = () =>
  x('xdotool', 'search', '--onlyvisible', '--name', '^Veltrane — Display$').split(/\s+/).filter(Boolean);
const geometry = (id) => {
  const v = Object.fromEntries(x('xdotool', 'getwindowgeometry', '--shell', id).split('\n').filter(Boolean).map((l) => l.split('=')));
  return { x: +v.X, y: +v.Y, width: +v.WIDTH, height: +v.HEIGHT };
};
const fullscreen = (id) => x('xprop', '-id', id, '_NET_WM_STATE').includes('_NET_WM_STATE_FULLSCREEN');
// "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom": a title bar makes top large.
const frameTop = (id) => Number(x('xprop', '-id', id, '_NET_FRAME_EXTENTS').split('=')[1]?.split(',')[2] ?? 0);
const shot = (name, { x: left, y: top, width, height }) => {
  const file = join(artifacts, name);
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`, '+repage', file]);
  console.log(`screenshot: ${file}`);
};

const service = await startStandInService();
const serviceUrl = service.url;
const shell = startShell({
  binary,
  env: { QT_SCREEN_SCALE_FACTORS: 'LEFT=1;RIGHT=1.5', VELTRANE_DEV_BACKEND_URL: serviceUrl },
});
let failed = false;
try {
  const { browser, pageFor } = await attach(playwright, shell);
  const main = await pageFor('app://localhost/control/');
  await waitFor('the page API', () => main.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'), 60000);
  const invoke = (command, args = {}) =>
    main.evaluate(([c, a]) => window.__VELTRANE_SHELL__.invoke(c, a), [command, args]);

  assert.deepEqual(await invoke('list_monitors'), [
    { name: 'LEFT', index: 0, width: 1920, height: 1080, is_primary: true },
    { name: 'RIGHT', index: 1, width: 1280, height: 1024, is_primary: false },
  ]);

  // Every switch is answered once the window manager has made it: the state is checked at once.
  const isProjecting = async (id, monitor, step, page) => {
    assert.equal(fullscreen(id), true, `${step}: full-screen`);
    assert.deepEqual(geometry(id), monitor, `${step}: covers the monitor`);
    // The picture fills the monitor to its edges: no border of the window's own around it (the
    // page's size is in whole CSS pixels, so at scale 1.5 it may be off by one device pixel).
    if (page) {
      await waitFor(`${step}: the page to fill the monitor`, async () => {
        const [w, h, scale] = await page.evaluate(() => [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio, devicePixelRatio]);
        if (Math.abs(w - monitor.width) < scale && Math.abs(h - monitor.height) < scale) return true;
        throw new Error(`the page is ${w}x${h} device pixels`);
      }, 5000);
    }
  };
  const isWindowed = (id, step) => {
    assert.equal(fullscreen(id), false, `${step}: not full-screen`);
    assert.ok(frameTop(id) > 1, `${step}: has its title bar`);
  };

  // Full-screen on the second monitor, a moment after it is built.
  assert.deepEqual(await invoke('open_display_window', { session: 'E2E1', monitor: 'index:1' }),
    { fell_back_to_window: false, monitor_name: 'RIGHT', covers_control_window: false });
  const [right] = await waitFor('the display window', () => displayWindows().length && displayWindows());
  const stage = await pageFor('app://localhost/display/?session=E2E1');
  await isProjecting(right, RIGHT, 'opened on RIGHT', stage);
  assert.deepEqual(await stage.evaluate(() => [window.__VELTRANE_SHELL__.label, window.__VELTRANE_BACKEND_URL__, devicePixelRatio]),
    ['display-E2E1-main', serviceUrl, 1.5]);

  // The same session and channel again: the same window, its first page kept.
  await invoke('open_display_window', { session: 'E2E1', channel: 'main', theme: 'other', monitor: 'RIGHT' });
  assert.deepEqual(displayWindows(), [right]);
  const displayPages = () => browser.contexts().flatMap((c) => c.pages()).map((p) => p.url()).filter((u) => u.includes('/display/'));
  assert.deepEqual(displayPages(), ['app://localhost/display/?session=E2E1']);

  // Moved to the other monitor while full-screen, and back; reopened as a window; projecting again.
  await invoke('open_display_window', { session: 'E2E1', monitor: 'LEFT' });
  await isProjecting(right, LEFT, 'moved to LEFT', stage);
  await invoke('open_display_window', { session: 'E2E1', monitor: 'RIGHT' });
  await isProjecting(right, RIGHT, 'moved back to RIGHT', stage);
  await invoke('open_display_window', { session: 'E2E1', monitor: 'RIGHT', fullscreen: false });
  isWindowed(right, 'reopened as a window');
  await invoke('open_display_window', { session: 'E2E1', monitor: 'RIGHT' });
  await isProjecting(right, RIGHT, 'projecting again', stage);

  // A windowed one on LEFT, with a channel name that needs encoding; then pictures of both monitors.
  assert.deepEqual(await invoke('open_display_window', { session: 'E2E2', channel: 'lobby 2&x=1', monitor: 'left', fullscreen: false }),
    { fell_back_to_window: false, monitor_name: 'LEFT', covers_control_window: false });
  await pageFor('app://localhost/display/?session=E2E2&channel=lobby%202%26x%3D1');
  const left = (await waitFor('the second display window', () => displayWindows().filter((id) => id !== right).length && displayWindows().filter((id) => id !== right)))[0];
  assert.equal(fullscreen(left), false);
  const g = geometry(left);
  assert.ok(g.x >= 0 && g.x < 1920 && g.width === 1280 && g.height === 720, JSON.stringify(g));
  await new Promise((r) => setTimeout(r, 1000)); // let the pages paint
  shot('display-monitor-left.png', LEFT);
  shot('display-monitor-right.png', RIGHT);

  // Without its background: a see-through window (32 bits), from which what the page stops drawing
  // is gone, on a bare X server (which shows its pixels as they are) and with a compositing manager.
  const seeThrough = async (session) => {
    const before = displayWindows();
    await invoke('open_display_window', { session, fullscreen: false, sendBackground: false });
    const id = await waitFor(`${session}: its window`, () => displayWindows().find((w) => !before.includes(w)));
    const page = await pageFor(`app://localhost/display/?session=${session}&bg=0`);
    await waitFor(`${session}: the page`, () => page.evaluate(() => document.readyState === 'complete'));
    const depth = Number(/Depth:\s*(\d+)/.exec(x('xwininfo', '-id', id))?.[1]);
    assert.equal(depth, 32, `${session}: window depth`);
    const red = () => {
      const file = join(artifacts, `transparent-${session}.png`);
      const g = geometry(id);
      execFileSync('import', ['-window', 'root', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, '+repage', file]);
      return Number(x('convert', file, '-fuzz', '20%', '-fill', 'black', '+opaque', '#ff0000', '-fill', 'white', '-opaque', '#ff0000',
        '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'));
    };
    await page.evaluate(() => {
      const d = document.createElement('div');
      d.id = 'e2e-mark';
      d.textContent = 'MARK';
      d.style.cssText = 'position:fixed;left:40px;top:40px;font:700 160px sans-serif;color:#ff0000';
      document.body.appendChild(d);
    });
    // Each look takes a screen grab and an image conversion: slow on a busy machine, so the waits are generous.
    await waitFor(`${session}: the mark on screen`, () => red() > 0.005, 30000);
    await page.evaluate(() => document.getElementById('e2e-mark').remove());
    await waitFor(`${session}: the removed mark gone from the screen`, () => red() < 0.0005, 30000);
    assert.equal(await invoke('close_display_window', { session }), true);
    await waitFor(`${session}: its window closed`, () => !displayWindows().includes(id), 5000);
  };
  await seeThrough('E2E5');
  // With a compositing manager running (it claims the screen as it starts, from its own window).
  const compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
  try {
    await waitFor('the compositing manager', () => x('xdotool', 'search', '--name', '^xcompmgr$').trim() !== '', 10000);
    await seeThrough('E2E6');
  } finally {
    await endChild(compositor);
  }

  // Leaving full-screen gives the window its title bar back.
  assert.equal(await invoke('exit_display_fullscreen', { session: 'E2E1' }), true);
  isWindowed(right, 'after exit_display_fullscreen');
  assert.equal(await invoke('exit_display_fullscreen', { session: 'NOPE' }), false);

  assert.equal(await invoke('close_display_window', { session: 'E2E1' }), true);
  await waitFor('the display window to close', () => !displayWindows().includes(right), 5000);
  assert.equal(await invoke('close_display_window', { session: 'E2E1' }), false);
  assert.equal(await invoke('close_display_window', { session: 'E2E2', channel: 'lobby 2' }), false);

  // Full-screen on the monitor that holds the main window covers it; an unknown monitor falls back.
  assert.deepEqual(await invoke('open_display_window', { session: 'E2E3', monitor: ' Left ' }),
    { fell_back_to_window: false, monitor_name: 'LEFT', covers_control_window: true });
  assert.deepEqual(await invoke('open_display_window', { session: 'E2E4', monitor: 'index:2' }),
    { fell_back_to_window: true, monitor_name: null, covers_control_window: false });
  await waitFor('three display windows', () => displayWindows().length === 3, 10000);

  // Closing the main window closes every display window with it, and the program ends.
  // Sent a moment later, so this evaluation has returned before the page goes away.
  await main.evaluate(() => { setTimeout(() => window.__VELTRANE_SHELL__.invoke('window|close'), 200); });
  await waitFor('the display windows to close with main', () => displayWindows().length === 0, 10000);
  assert.equal(await Promise.race([shell.exited, new Promise((r) => setTimeout(() => r('still running'), 20000))]), 0);
  console.log('display windows end-to-end: ok');
} catch (e) {
  failed = true;
  console.error(e);
  console.error(shell.output.slice(-4000));
} finally {
  await shell.stop();
  await service.stop();
}
process.exit(failed ? 1 : 0);
