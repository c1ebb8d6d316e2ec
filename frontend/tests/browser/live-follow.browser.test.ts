// Outputs and the console keep following the service through its hiccups: a restart after a long
// outage, a clean close, and the picture staying right across theme and translation changes.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { JOHN_3_16, post, push, startHookedService, verse, verseBody, socketCounts, waitForDisplays } from './display-helpers';
import { startForFile } from './harness/rig';
import { startListening } from './console-helpers';

const PORT = 8493;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const sockets = (session: string) => socketCounts(service, session);

async function closeCleanly(session: string, target: 'display' | 'stream', code: number) {
  const res = await fetch(`${service.url}/__test__/close/${session}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ target, code, reason: 'restarting' }),
  });
  expect(await res.json()).toEqual({ closed: 1 });
}

async function openDisplay() {
  const session = `FOL${++n}`.padEnd(6, 'X');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(`${server.url}/display?session=${session}`);
  await waitForDisplays(service, session);
  return { page, errors, session };
}

const shown = async (page: Page) => (await verseBody(page))?.text;

describe('display page keeps following', () => {
  it('through a service stopped for 40 s and started again on the same port', { timeout: 150_000 }, async () => {
    const { page, session } = await openDisplay();
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await expect.poll(() => shown(page)).toBe('Jesus wept.');
    await service.stop();
    // Long past the five retries (31 s) a page used to make before giving up.
    await page.waitForTimeout(42_000);
    expect(await shown(page)).toBe('Jesus wept.');
    service = await startHookedService(PORT);
    await waitForDisplays(service, session, 1); // within the 5 s step
    await push(service, session, { type: 'scripture', verses: [verse('Psalm 119:1', 'Blessed are the undefiled in the way.')] });
    await expect.poll(() => shown(page)).toBe('Blessed are the undefiled in the way.');
    await page.context().close();
  });

  it.each([1000, 1001, 4000])('after a clean close with code %i', async (code) => {
    const { page, session } = await openDisplay();
    // On air at the service, which tells a display that connects again.
    await post(service, `/api/scripture/override/${session}`, { reference: 'John 3:16' });
    await expect.poll(() => shown(page)).toBe(JOHN_3_16);
    await closeCleanly(session, 'display', code);
    await waitForDisplays(service, session);
    expect(await shown(page)).toBe(JOHN_3_16);
    await push(service, session, { type: 'scripture', verses: [verse('Psalm 23:1', 'The LORD is my shepherd; I shall not want.')] });
    await expect.poll(() => shown(page)).toBe('The LORD is my shepherd; I shall not want.');
    await page.context().close();
  });
});

describe('display page picture', () => {
  // A 1×1 PNG: any image will do, the point is whether the page still draws it.
  const IMAGE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  const rootBackground = (page: Page) =>
    page.evaluate(() => {
      const cs = getComputedStyle(document.querySelector('[data-page="display"]')!);
      return { image: cs.backgroundImage, color: cs.backgroundColor };
    });

  it('keeps the background image when only the background colour changes or goes', async () => {
    const { page, session, errors } = await openDisplay();
    const theme = { id: 'img', name: 'Image', background: '#203040', background_image: IMAGE };
    await push(service, session, { type: 'theme', theme });
    await expect.poll(() => rootBackground(page)).toEqual({ image: `url("${IMAGE}")`, color: 'rgb(32, 48, 64)' });
    await push(service, session, { type: 'theme', theme: { ...theme, background: '#405060' } });
    await expect.poll(() => rootBackground(page)).toEqual({ image: `url("${IMAGE}")`, color: 'rgb(64, 80, 96)' });
    await push(service, session, { type: 'theme', theme: { ...theme, background: 'linear-gradient(#000, #fff)' } });
    await expect.poll(async () => (await rootBackground(page)).image).toBe(`url("${IMAGE}"), linear-gradient(rgb(0, 0, 0), rgb(255, 255, 255))`);
    const { background: _gone, ...noColour } = theme;
    await push(service, session, { type: 'theme', theme: noColour });
    await expect.poll(async () => (await rootBackground(page)).image).toBe(`url("${IMAGE}")`);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a translation change after a clear shows the verse without the entrance; an advance then shows the new translation', async () => {
    const { page, session } = await openDisplay();
    const running = () => page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
    await push(service, session, { type: 'scripture', verses: [verse('John 1:1', 'In the beginning was the Word.'), verse('John 1:2', 'The same was in the beginning with God.')] });
    await expect.poll(() => shown(page)).toBe('In the beginning was the Word.');
    await push(service, session, { type: 'display_clear' });
    await page.waitForSelector('[data-watermark]');
    await page.waitForTimeout(1000); // the watermark's own fade is over
    const esv = [verse('John 1:1', 'In the beginning was the Word (ESV).'), verse('John 1:2', 'He was in the beginning with God.')];
    await push(service, session, { type: 'translation_change', code: 'esv', name: 'ESV', updated_verses: esv });
    await expect.poll(() => shown(page)).toBe('In the beginning was the Word (ESV).');
    expect(await running()).toBe(0);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('[data-verse-body]')!.closest('[class*="verse-anim"]') ?? document.body).opacity)).toBe('1');
    await push(service, session, { type: 'display_verse_advance', verse_index: 1, verse_reference: 'John 1:2' });
    await expect.poll(() => shown(page)).toBe('He was in the beginning with God.');
    await page.context().close();
  });
});

describe('console', () => {
  it('after a clean close from the service, reconnects and goes on streaming', { timeout: 90_000 }, async () => {
    const session = `FCO${++n}`.padEnd(6, 'Z');
    const { page } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
    await page.goto(`${server.url}/control/?session=${session}`);
    await startListening(page, service, session);
    await expect.poll(async () => (await sockets(session)).stream, { timeout: 10_000 }).toBe(1);
    await expect.poll(async () => (await sockets(session)).audio_frames, { timeout: 15_000 }).toBeGreaterThan(0);
    await closeCleanly(session, 'stream', 1000);
    expect((await sockets(session)).stream).toBe(0);
    await expect.poll(async () => (await sockets(session)).stream, { timeout: 10_000 }).toBe(1);
    const before = (await sockets(session)).audio_frames;
    await expect.poll(async () => (await sockets(session)).audio_frames, { timeout: 15_000 }).toBeGreaterThan(before);
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    await page.context().close();
  });
});
