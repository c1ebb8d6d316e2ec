import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newPage, type TestBrowser, withoutFeedLink } from './harness/browser';
import { resolveAssetKey, startStaticServer, type StaticServer } from './harness/staticServer';

let server: StaticServer;
let chrome: TestBrowser;

beforeAll(async () => {
  server = await startStaticServer();
  chrome = await launchBrowser();
});
afterAll(async () => {
  await chrome?.close();
  await server?.close();
});

describe('serving rule of the test server', () => {
  const keys = new Set(['/index.html', '/control/index.html', '/splash.html', '/assets/a.js']);
  const exists = async (k: string) => keys.has(k);
  it.each([
    ['/', '/index.html'],
    ['/control/', '/control/index.html'],
    ['/control', '/control/index.html'],
    ['/control?session=AB#x', '/control/index.html'],
    ['/splash.html', '/splash.html'],
    ['/spl%61sh.html', '/splash.html'],
    ['/assets/missing.js', '/index.html'],
    ['/%E0%A4%A', '/index.html'],
    ['/../etc/passwd', '/index.html'],
  ])('%s → %s', async (path, key) => {
    expect(await resolveAssetKey(path, exists)).toBe(key);
  });
});

describe('root page', () => {
  it.each(['/', '/home'])('%s lands on /control without a history entry', async (path) => {
    const { page, errors } = await newPage(chrome.browser);
    await page.goto(`${server.url}/control`);
    const before = await page.evaluate(() => history.length);
    await page.goto(`${server.url}${path}`);
    await page.waitForURL(`${server.url}/control`);
    await page.waitForSelector('[data-page="control"]');
    // The redirecting page's entry was replaced, not added to.
    expect(await page.evaluate(() => history.length)).toBe(before + 1);
    await page.goBack();
    expect(new URL(page.url()).pathname).toBe('/control');
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });

  it('any other path shows the 404 page', async () => {
    const { page, errors } = await newPage(chrome.browser);
    const res = await page.goto(`${server.url}/no/such/page`);
    expect(res?.status()).toBe(200);
    await expect.poll(() => page.title()).toBe('404: This page could not be found.');
    expect(await page.locator('h1').textContent()).toBe('404');
    expect(await page.getByText('This page could not be found.').count()).toBe(1);
    expect(new URL(page.url()).pathname).toBe('/no/such/page');
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('splash page', () => {
  it('renders with its own fonts and rotates outside the shell without errors', async () => {
    const { page, errors } = await newPage(chrome.browser);
    const fontRequests: string[] = [];
    page.on('request', (r) => fontRequests.push(new URL(r.url()).pathname));
    // Every status line the page shows, from the parse on: a busy machine may rotate the status
    // before a test gets to read it, so the sequence is judged, not one reading.
    await page.addInitScript(() => {
      const lines: string[] = [];
      (window as unknown as { __statusLines: string[] }).__statusLines = lines;
      const read = () => {
        const text = document.getElementById('status')?.textContent;
        if (text && lines[lines.length - 1] !== text) lines.push(text);
      };
      new MutationObserver(read).observe(document, { subtree: true, childList: true, characterData: true });
    });
    const statusLines = () => page.evaluate(() => (window as unknown as { __statusLines: string[] }).__statusLines);
    await page.goto(`${server.url}/splash.html`);
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('34px Fraunces') && document.fonts.check('13px "IBM Plex Sans"'))).toBe(true);
    expect(fontRequests).toEqual(expect.arrayContaining(['/fonts/Fraunces-Regular.ttf', '/fonts/IBMPlexSans-Regular.ttf']));
    await expect.poll(async () => (await statusLines()).length, { timeout: 15_000 }).toBeGreaterThanOrEqual(2);
    expect((await statusLines()).slice(0, 2)).toEqual(['Starting Veltrane…', 'Warming up…']);
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });
});
