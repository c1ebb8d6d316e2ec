// Themes that carry what the designer never offers but theme files and the service may: text sizes
// far beyond any screen, and fields named like the members of every object. The display page and
// the console's monitors draw the next verse at once under them, and their sockets stay up.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { displaySockets, ESTHER_8_9, fitSizes, JOHN_3_16, push, shot, verse, verseBody, waitForDisplays } from './display-helpers';
import { pushToStream, startListening } from './console-helpers';
import { startForFile } from './harness/rig';

const PORT = 8593;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const session = (prefix: string) => `${prefix}${++n}`.padEnd(6, 'Z');

/** Opens a page with these settings stored before any of its scripts runs. */
async function openWith(path: string, stored: Record<string, string> = {}) {
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.addInitScript((entries) => entries.forEach(([key, text]) => localStorage.setItem(key, text)), Object.entries(stored));
  await page.goto(`${server.url}${path}`);
  return { page, errors };
}

/**
 * Milliseconds until the element shows this text, or null when it does not within `ms`. The wait is
 * generous: these tests judge that the page draws and answers, not how fast a busy machine is.
 */
async function shownAfter(page: Page, selector: string, text: string, ms = 15_000): Promise<number | null> {
  const t = Date.now();
  try {
    await page.locator(selector, { hasText: text }).first().waitFor({ timeout: ms });
    return Date.now() - t;
  } catch {
    return null;
  }
}

/** Whether the page's script thread answers within a second. */
const answers = (page: Page) =>
  Promise.race([page.evaluate(() => true), new Promise<false>((ok) => setTimeout(() => ok(false), 1000))]);

const HUGE: [string, object, [number, number]][] = [
  ['a verse size of 1e15 px', { verse_fit: 'shrink', elements: { verse: { font_px: 1e15 } } }, [32, 1e15]],
  ['a scale of 1e17 without a size of its own', { verse_fit: 'shrink', font_scale: 1e17 }, [32, 96e17]],
  ['sizes whose product is more than a number holds', { verse_fit: 'shrink', font_scale: 1e200, elements: { verse: { font_px: 1e200 }, reference: { font_px: 1e300 } } }, [32, Number.MAX_VALUE]],
];

describe('themes beyond what the designer offers', () => {
  it.each(HUGE)('a display page showing a verse takes a theme with %s, then shows the next verse at once', async (_n, sizes, [min, max]) => {
    const id = session('BIG');
    const { page, errors } = await openWith(`/display?session=${id}`);
    await waitForDisplays(service, id);
    await push(service, id, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
    expect(await shownAfter(page, '[data-verse-body]', 'For God so loved')).not.toBeNull();

    await push(service, id, { type: 'theme', theme: { id: 'huge', name: 'Huge', ...sizes } });
    // The verse on screen is laid out again under the theme; the next one comes under it too.
    for (const [reference, text] of [['Esther 8:9', ESTHER_8_9], ['John 11:35', 'Jesus wept.']]) {
      await push(service, id, { type: 'scripture', verses: [verse(reference, text)] });
      const ms = await shownAfter(page, '[data-verse-body]', text.slice(0, 20));
      expect(ms, `${reference} shown after ${ms} ms`).not.toBeNull();
      expect(await answers(page)).toBe(true);
      // The size the fit rule gives, unclamped.
      const { chosen, expected } = await fitSizes(page, min, max);
      expect(chosen).toBe(expected);
    }
    await shot(page, `display-huge-theme-${HUGE.findIndex(([, t]) => t === sizes)}`);
    expect(await displaySockets(service, id)).toBe(1);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('the console with a Program theme of a 1e15 px verse answers and draws its monitors', { timeout: 90_000 }, async () => {
    const id = session('CON');
    const program = JSON.stringify({ id: 'huge', name: 'Huge', verse_fit: 'shrink', animation: 'none', elements: { verse: { font_px: 1e15 } } });
    const { page, errors } = await openWith(`/control/?session=${id}`, { 'veltrane-active-preset': program, 'veltrane-active-theme-id': '"huge"' });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
    await startListening(page, service, id);
    for (const [reference, text] of [['John 3:16', JOHN_3_16], ['Esther 8:9', ESTHER_8_9], ['John 11:35', 'Jesus wept.']]) {
      await pushToStream(service, id, { type: 'scripture', verses: [{ ...verse(reference, text), confidence: 0.95 }], transcript: reference, timestamp: 1, detection_latency_ms: 10 });
      const ms = await shownAfter(page, '[data-monitor="live"] [data-verse-body]', text.slice(0, 20));
      expect(ms, `${reference} on the Program monitor after ${ms} ms`).not.toBeNull();
      expect(await answers(page)).toBe(true);
    }
    await shot(page, 'console-huge-program-theme');
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it.each([
    ['its stored Program theme has a "valueOf" field', '', { 'veltrane-active-preset': '{"id":"b","valueOf":2}' }],
    [
      'the library theme it is pinned to has a "__proto__" field, among stored items that are not themes,',
      '&theme=b',
      { 'veltrane-theme-presets': '[[1],null,{"id":"b","name":"B","__proto__":{"id":"x"},"hasOwnProperty":3,"text_color":"#fde68a"}]' },
    ],
  ])('a display page started where %s shows its verse', async (_n, query, stored) => {
    const id = session('PRO');
    const { page, errors } = await openWith(`/display?session=${id}${query}`, stored);
    await waitForDisplays(service, id);
    await push(service, id, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
    expect(await shownAfter(page, '[data-verse-body]', 'For God so loved')).not.toBeNull();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a display page draws a theme with an uploaded font and an elements field named "__proto__" as without that field', async () => {
    const id = session('PRT');
    const { page, errors } = await openWith(`/display?session=${id}`);
    await waitForDisplays(service, id);
    await push(service, id, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
    expect(await shownAfter(page, '[data-verse-body]', 'For God so loved')).not.toBeNull();
    const font = JSON.stringify({ family: 'Brand', url: `${server.url}/fonts/Fraunces-Regular.ttf` });
    const reference = '"reference":{"font_family":"Brand"}';
    const drawn = [];
    for (const [name, elements] of [
      ['plain', `{${reference}}`],
      ['proto', `{"__proto__":{"verse":{"font_px":7,"color":"#ff0000"}},${reference}}`],
    ]) {
      // A theme drawn at 50 px first, so the size read next is the one this theme gives.
      await push(service, id, { type: 'theme', theme: { id: 'mark', name: 'Mark', verse_fit: 'fixed', elements: { verse: { font_px: 50 } } } });
      await expect.poll(async () => (await verseBody(page))?.fontPx, { timeout: 15_000 }).toBe(50);
      // Built from JSON text, so "__proto__" is a field of the theme as the service would send it.
      const theme = JSON.parse(`{"id":"${name}","name":"${name}","verse_fit":"fixed","custom_font":${font},"elements":${elements}}`);
      await push(service, id, { type: 'theme', theme });
      await expect.poll(async () => (await verseBody(page))?.fontPx, { timeout: 15_000 }).not.toBe(50);
      drawn.push(await verseBody(page));
    }
    expect(drawn[1]).toEqual(drawn[0]);
    expect(drawn[1]).toMatchObject({ fontPx: 96, color: 'rgb(250, 250, 250)' });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
