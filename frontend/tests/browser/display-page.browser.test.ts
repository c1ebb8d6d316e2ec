import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { displaySockets, drop, ESTHER_8_9, JOHN_3_16, post, push, shot, verse, verseBody, waitForDisplays } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8361;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

/** Opens a display page for a fresh session and waits until its socket is up. */
async function openDisplay(query = '', options: { viewport?: { width: number; height: number } } = {}) {
  const session = `DSP${++n}`.padEnd(6, 'X');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize(options.viewport ?? { width: 1280, height: 720 });
  await page.goto(`${server.url}/display?session=${session}${query}`);
  await waitForDisplays(service, session);
  return { page, errors, session };
}

const themed = {
  id: 'preset-evening',
  name: 'Evening',
  background: 'linear-gradient(180deg, #0b1d3a 0%, #1e3a8a 100%)',
  text_color: '#fde68a',
  font_family: 'Georgia, serif',
  verse_fit: 'shrink',
  elements: { reference: { color: '#ffffff' } },
};

const rootBackground = (page: Page) =>
  page.evaluate(() => {
    const root = document.querySelector<HTMLElement>('[data-page="display"]')!;
    const cs = (el: Element) => getComputedStyle(el);
    return {
      root: cs(root).backgroundImage + ' | ' + cs(root).backgroundColor,
      html: cs(document.documentElement).backgroundColor,
      body: cs(document.body).backgroundColor,
      classes: document.documentElement.className + ' ' + document.body.className,
    };
  });

/** Uploads a font file to the service as the Theme Designer does; gives its address. */
async function uploadFont(): Promise<string> {
  const form = new FormData();
  const ttf = readFileSync(resolve(import.meta.dirname, '..', '..', 'public', 'fonts', 'Fraunces-Regular.ttf'));
  form.append('file', new Blob([ttf], { type: 'font/ttf' }), 'brand.ttf');
  const uploaded = (await (await fetch(`${service.url}/api/assets/upload`, { method: 'POST', body: form })).json()) as { url: string };
  return `${service.url}${uploaded.url}`;
}

describe('display page', () => {
  it('shows a pushed verse with its theme, then the watermark on clear', async () => {
    const { page, errors, session } = await openDisplay();
    expect(await page.locator('[data-watermark]').count()).toBe(1);
    await shot(page, 'display-idle-watermark');
    await push(service, session, { type: 'theme', theme: themed });
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)], transcript: '', timestamp: 0 });
    await page.waitForSelector('[data-verse-body]');
    await page.waitForTimeout(600); // entrance animation
    const body = await verseBody(page);
    expect(body).toMatchObject({ text: JOHN_3_16, color: 'rgb(253, 230, 138)', overflows: false });
    expect(body!.fontFamily).toContain('Georgia');
    expect(await page.locator('[data-element="reference"]').textContent()).toBe('John 3:16');
    expect((await rootBackground(page)).root).toContain('linear-gradient');
    await shot(page, 'display-themed-verse');

    await push(service, session, { type: 'display_clear' });
    await page.waitForSelector('[data-watermark]');
    expect(await page.locator('[data-verse-body]').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('"shrink" fits Esther 8:9 at 32 px or more without overflow; "fixed" keeps the full size', async () => {
    const { page, errors, session } = await openDisplay();
    await push(service, session, { type: 'theme', theme: { ...themed, verse_fit: 'shrink' } });
    await push(service, session, { type: 'scripture', verses: [verse('Esther 8:9', ESTHER_8_9)] });
    await page.waitForSelector('[data-verse-body]');
    const shrunk = await verseBody(page);
    expect(shrunk!.color).toBe('rgb(253, 230, 138)');
    expect(shrunk!.fontPx).toBeGreaterThanOrEqual(32);
    expect(shrunk!.fontPx).toBeLessThan(96);
    expect(shrunk!.overflows).toBe(false);
    await page.waitForTimeout(600);
    await shot(page, 'display-esther-shrink');

    // A wider font on the same verse fits again rather than spilling out of the box.
    await push(service, session, { type: 'theme', theme: { ...themed, verse_fit: 'shrink', font_family: 'monospace' } });
    await expect.poll(async () => (await verseBody(page))!.fontFamily).toBe('monospace');
    await expect.poll(async () => (await verseBody(page))!.overflows).toBe(false);
    expect((await verseBody(page))!.fontPx).toBeLessThan(shrunk!.fontPx);

    await push(service, session, { type: 'theme', theme: { ...themed, verse_fit: 'fixed' } });
    await expect.poll(async () => (await verseBody(page))!.fontPx).toBe(96);
    expect((await verseBody(page))!.overflows).toBe(true); // clipped by the box
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('bg=0 makes the page fully transparent while the text is still drawn', async () => {
    const { page, errors, session } = await openDisplay('&channel=side&bg=0');
    await push(service, session, { type: 'theme', theme: { ...themed, background_image: 'http://127.0.0.1:1/bg.png' } });
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] }, 'side');
    await page.waitForSelector('[data-verse-body]');
    const bg = await rootBackground(page);
    expect(bg.root).toBe('none | rgba(0, 0, 0, 0)');
    expect(bg.html).toBe('rgba(0, 0, 0, 0)');
    expect(bg.body).toBe('rgba(0, 0, 0, 0)');
    expect(bg.classes).toContain('veltrane-transparent-bg');
    expect((await verseBody(page))!.color).toBe('rgb(253, 230, 138)');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('the lower-third theme draws its band with reference and label in one row', async () => {
    const { page, errors, session } = await openDisplay('&channel=side&theme=builtin-lower-third');
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] }, 'side');
    await page.waitForSelector('[data-verse-body]');
    await page.waitForTimeout(600);
    expect(await page.locator('[data-shape-id="lower-third-band"]').count()).toBe(1);
    expect(await page.locator('[data-element="reference-row"]').textContent()).toBe('John 3:16KJV');
    expect((await rootBackground(page)).html).toBe('rgba(0, 0, 0, 0)');
    const body = await verseBody(page);
    expect(body!.overflows).toBe(false);
    expect(body!.fontPx).toBeGreaterThanOrEqual(32);
    await shot(page, 'display-lower-third');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("registers a theme's uploaded font and draws the verse, the banner and the unavailable view in it", async () => {
    const url = await uploadFont();
    const { page, errors, session } = await openDisplay();
    await push(service, session, {
      type: 'theme',
      theme: { ...themed, font_family: '"Brand Face", serif', custom_font: { family: 'Brand Face', url } },
    });
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    await expect.poll(() => page.evaluate(() => document.fonts.check('40px "Brand Face"') && [...document.fonts].some((f) => f.family.includes('Brand Face') && f.status === 'loaded'))).toBe(true);
    expect((await verseBody(page))!.fontFamily).toContain('Brand Face');
    expect(await page.evaluate(() => document.head.querySelectorAll('style[id^="veltrane-font-"]').length)).toBe(0);
    // Every text of the page names the registered face first, not the bare family it stands for.
    const face = await page.evaluate(() => [...document.fonts].find((f) => f.family.includes('Brand Face'))!.family.replace(/"/g, ''));
    expect(face).toMatch(/^Brand Face \S+$/);
    const firstFamily = (selector: string) =>
      page.evaluate((sel) => getComputedStyle(document.querySelector(sel)!).fontFamily.split(',')[0].replace(/"/g, '').trim(), selector);
    expect(await firstFamily('[data-verse-body]')).toBe(face);
    await push(service, session, { type: 'display_banner', text: 'Welcome', background: '#1e3a8a', scroll_speed: 60, scroll_count: 0 });
    await page.waitForSelector('[data-banner]');
    expect(await firstFamily('[data-banner] span')).toBe(face);
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', ' ')] });
    await page.waitForSelector('[data-verse-unavailable]');
    expect(await firstFamily('[data-verse-unavailable] h2')).toBe(face);
    await shot(page, 'display-font-banner-unavailable');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a pinned page ignores "theme" messages until its channel theme unpins it', async () => {
    const { page, session } = await openDisplay('&channel=side&theme=builtin-high-contrast');
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] }, 'side');
    await page.waitForSelector('[data-verse-body]');
    expect((await verseBody(page))!.color).toBe('rgb(255, 255, 255)');
    await push(service, session, { type: 'theme', theme: themed });
    await page.waitForTimeout(300);
    expect((await verseBody(page))!.color).toBe('rgb(255, 255, 255)');
    await push(service, session, { type: 'channel_theme', channel_id: 'side', theme: null, send_background: true }, 'side');
    await push(service, session, { type: 'theme', theme: themed });
    await expect.poll(async () => (await verseBody(page))!.color).toBe('rgb(253, 230, 138)');
    await page.context().close();
  });

  it('a banner with count 0 stands still; with a count it scrolls, and a theme can opt out', async () => {
    const { page, errors, session } = await openDisplay();
    const banner = { type: 'display_banner', text: 'Please silence your phones', background: '#dc2626', scroll_speed: 60 };
    await push(service, session, { ...banner, scroll_count: 0 });
    await page.waitForSelector('[data-banner]');
    expect(await page.getAttribute('[data-banner]', 'data-scrolling')).toBe('false');
    expect(await page.locator('[data-banner]').textContent()).toBe('Please silence your phones');
    await shot(page, 'display-banner-still');
    await push(service, session, { ...banner, scroll_count: 2, scroll_speed: 4000 });
    await expect.poll(() => page.getAttribute('[data-banner]', 'data-scrolling')).toBe('true');
    // Two passes of 2 × 1280 / 4000 s each, then it stands still.
    await expect.poll(() => page.getAttribute('[data-banner]', 'data-scrolling'), { timeout: 5000 }).toBe('false');
    await push(service, session, { type: 'theme', theme: { ...themed, receives_banner_alerts: false } });
    await expect.poll(() => page.locator('[data-banner]').count()).toBe(0);
    await push(service, session, { type: 'theme', theme: themed });
    await push(service, session, { type: 'display_banner_clear' });
    await page.waitForTimeout(200);
    expect(await page.locator('[data-banner]').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('reconnects after an unclean close and keeps showing the verse meanwhile', async () => {
    const { page, session } = await openDisplay();
    // On air at the service, which tells a display that connects again.
    await post(service, `/api/scripture/override/${session}`, { reference: 'John 3:16' });
    await page.waitForSelector('[data-verse-body]');
    expect((await drop(service, session)).dropped).toBe(1);
    await waitForDisplays(service, session);
    expect((await verseBody(page))!.text).toBe(JOHN_3_16);
    await push(service, session, { type: 'scripture', verses: [verse('Psalm 119:1', 'Blessed are the undefiled in the way.')] });
    await expect.poll(async () => (await verseBody(page))?.text).toBe('Blessed are the undefiled in the way.');
    await page.context().close();
  });

  it('a theme with an uploaded font and a family that is no text keeps the verse and the socket; the next verse shows', async () => {
    const url = await uploadFont();
    const { page, errors, session } = await openDisplay();
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    await push(service, session, { type: 'theme', theme: { custom_font: { family: 'Brand', url }, font_family: 5, elements: { verse: { font_family: 7 } } } });
    // The banner is the mark that the theme has been handled.
    await push(service, session, { type: 'display_banner', text: 'After the theme', background: '#1e3a8a', scroll_speed: 60, scroll_count: 0 });
    await page.waitForSelector('[data-banner]');
    expect((await verseBody(page))?.text).toBe('Jesus wept.');
    expect(await displaySockets(service, session)).toBe(1);
    await push(service, session, { type: 'scripture', verses: [verse('Psalm 119:1', 'Blessed are the undefiled in the way.')] });
    await expect.poll(async () => (await verseBody(page))?.text).toBe('Blessed are the undefiled in the way.');
    expect(await displaySockets(service, session)).toBe(1);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('never blanks on bad service data', async () => {
    const { page, session } = await openDisplay();
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    await push(service, session, { type: 'verse_highlight', highlight: [{ start: null, end: 3 }, { start: 0, end: 4 }, 'x'] });
    await expect.poll(() => page.locator('[data-emphasis]').textContent()).toBe('Jesus');
    // A record without a reference or a canonical is no verse: the last verse stays up.
    await push(service, session, { type: 'scripture', verses: [{ reference: { bad: 1 }, text: 42 }] });
    await push(service, session, { type: 'display_banner', text: 'After the record', background: '#1e3a8a', scroll_speed: 60, scroll_count: 0 });
    await page.waitForSelector('[data-banner]');
    expect((await verseBody(page))?.text).toBe('Jesus wept.');
    await push(service, session, { type: 'display_banner_clear' });
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', '   ')] });
    await page.waitForSelector('[data-verse-unavailable]');
    expect(await page.getByText('Verse unavailable in this translation').count()).toBe(1);
    await shot(page, 'display-unavailable');
    await expect.poll(() => page.locator('[data-verse-unavailable] p').first().textContent()).toBe('John 3:16');
    await push(service, session, { type: 'translation_change', code: 7, updated_verses: 'x' });
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await expect.poll(async () => (await verseBody(page))?.text).toBe('Jesus wept.');
    await page.context().close();
  });

  it('a verse without text shows "Verse unavailable" with its reference, never the verse before it', async () => {
    const { page, errors, session } = await openDisplay();
    const unavailable = async (reference: string) => {
      await page.waitForSelector('[data-verse-unavailable]');
      expect(await page.locator('[data-verse-body]').count()).toBe(0);
      expect(await page.locator('[data-verse-unavailable] p').first().textContent()).toBe(reference);
    };
    const good = async () => {
      await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
      await expect.poll(async () => (await verseBody(page))?.text).toBe('Jesus wept.');
    };
    await good();
    await push(service, session, { type: 'scripture', verses: [{ ...verse('John 3:16', ''), text: null }] });
    await unavailable('John 3:16');
    await good();
    const { text: _none, ...withoutText } = verse('Psalm 23:1', '');
    await push(service, session, { type: 'scripture', verses: [withoutText] });
    await unavailable('Psalm 23:1');
    // A translation change whose verses lack text: the old words do not stay under the new label.
    await good();
    await push(service, session, { type: 'translation_change', code: 'esv', updated_verses: [{ ...verse('John 11:35', ''), text: null }] });
    await unavailable('John 11:35');
    expect(await page.locator('[data-verse-unavailable]').textContent()).toContain('ESV');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('emphasis given in either order or from below 0 is drawn over the words it names', async () => {
    const { page, errors, session } = await openDisplay();
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    await push(service, session, { type: 'verse_highlight', highlight: [{ start: 10, end: 6 }] });
    await expect.poll(() => page.locator('[data-emphasis]').allTextContents()).toEqual(['wept.']);
    await push(service, session, { type: 'verse_highlight', highlight: [{ start: -3, end: 4 }] });
    await expect.poll(() => page.locator('[data-emphasis]').allTextContents()).toEqual(['Jesus']);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a channel in portions shows its portion without emphasis; a count below 0 brings the whole verse back', async () => {
    const { page, errors, session } = await openDisplay('&channel=side');
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] }, 'side');
    await page.waitForSelector('[data-verse-body]');
    await push(service, session, { type: 'verse_highlight', highlight: [{ start: 0, end: 2 }] }, 'side');
    await expect.poll(() => page.locator('[data-emphasis]').count()).toBe(1);
    const part = (part_index: number, part_count: number, text?: string) =>
      push(service, session, { type: 'channel_verse_part', channel_id: 'side', part_index, part_count, ...(text ? { text } : {}) }, 'side');
    await part(0, 2, 'For God so loved the world,');
    await expect.poll(async () => (await verseBody(page))?.text).toBe('For God so loved the world,');
    expect(await page.locator('[data-emphasis]').count()).toBe(0);
    await shot(page, 'display-portion');
    // Another channel's portion changes nothing here.
    await push(service, session, { type: 'channel_verse_part', channel_id: 'main', part_index: 1, part_count: 2, text: 'x' }, 'side');
    await part(0, -1);
    await expect.poll(async () => (await verseBody(page))?.text).toBe(JOHN_3_16);
    expect(await page.locator('[data-emphasis]').textContent()).toBe('For');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a background of gradient layers ending in a colour draws both', async () => {
    const { page, errors, session } = await openDisplay();
    await push(service, session, {
      type: 'theme',
      theme: { ...themed, background: 'linear-gradient(90deg, rgba(0, 0, 0, 0.6) 0%, transparent 60%), #123456' },
    });
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    await expect.poll(async () => (await rootBackground(page)).root).toBe(
      'linear-gradient(90deg, rgba(0, 0, 0, 0.6) 0%, rgba(0, 0, 0, 0) 60%) | rgb(18, 52, 86)',
    );
    await shot(page, 'display-gradient-over-colour');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a link copied before the default theme moved asks the service for its channel\'s theme in another profile', async () => {
    const session = `DSP${++n}`.padEnd(6, 'X');
    await post(service, `/api/scripture/theme/${session}`, themed);
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.goto(`${server.url}/display?session=${session}&channel=side&theme=default`);
    await waitForDisplays(service, session);
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] }, 'side');
    await expect.poll(async () => (await verseBody(page))?.color).toBe('rgb(253, 230, 138)');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('a service that accepts and closes every connection is asked again at 1, 2, 4 and then every 5 s', async () => {
    const { page, session } = await openDisplay();
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await page.waitForSelector('[data-verse-body]');
    const before = await requestLogMark(service);
    const openings = async () => (await requestLog(service, `/ws/display/${session}`, before)).map((r) => r.at);
    await post(service, `/__test__/refuse/${session}`, { target: 'display' });
    await post(service, `/__test__/close/${session}`, { target: 'display' });
    const start = Date.now();
    await page.waitForTimeout(60_000);
    const times = await openings();
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    // 1 + 2 + 4 s, then one try every 5 s: 13 tries in a minute (a try a second would be about 60).
    expect(times.length, `openings at ${times.map((t) => (t - times[0]).toFixed(1)).join(', ')}`).toBeGreaterThanOrEqual(11);
    expect(times.length).toBeLessThanOrEqual(14);
    const schedule = [2, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5];
    gaps.forEach((gap, i) => {
      expect(gap, `gap ${i + 1}`).toBeGreaterThanOrEqual(schedule[i] - 0.05);
      expect(gap, `gap ${i + 1}`).toBeLessThan(schedule[i] + 1);
    });
    expect(Date.now() - start).toBeGreaterThanOrEqual(60_000);
    // Meanwhile the audience keeps the verse; once the service takes the page again it follows.
    expect((await verseBody(page))!.text).toBe('Jesus wept.');
    await fetch(`${service.url}/__test__/refuse/${session}`, { method: 'DELETE' });
    await waitForDisplays(service, session);
    await push(service, session, { type: 'scripture', verses: [verse('Psalm 119:1', 'Blessed are the undefiled in the way.')] });
    await expect.poll(async () => (await verseBody(page))?.text).toBe('Blessed are the undefiled in the way.');
    await page.context().close();
  }, 100_000);

  it('Escape asks the shell to leave full screen, only inside the shell', async () => {
    const { page, session } = await openDisplay('&channel=side');
    await page.keyboard.press('Escape'); // in a browser nothing is called and nothing fails
    const context = page.context();
    await context.addInitScript(() => {
      const calls: unknown[] = [];
      (window as any).__calls = calls;
      (window as any).__VELTRANE_SHELL__ = {
        invoke: (command: string, args: unknown) => (calls.push([command, args]), Promise.resolve(true)),
        listen: () => Promise.resolve(() => {}),
        label: 'display-x',
      };
    });
    await page.reload();
    await waitForDisplays(service, session);
    await page.keyboard.press('Escape');
    await expect
      .poll(() => page.evaluate(() => (window as any).__calls))
      .toContainEqual(['exit_display_fullscreen', { session, channel: 'side' }]);
    await context.close();
  });
});
