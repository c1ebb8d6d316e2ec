// Parts of the console that arrive after its first paint (On Deck's drag and drop, the popups, the
// toaster), held back here until the test lets them through: the console works without them, and
// what the operator did meanwhile is neither lost nor taken by the console.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ROM, pushToStream as pushToStreamOf, startListening } from './console-helpers';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';

const PORT = 8563;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const opened: Page[] = [];
afterEach(async () => {
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});


/** Holds back the chunks whose file names start with `names` until the returned function is called. */
async function holdBack(page: Page, names: string[]): Promise<() => void> {
  let release!: () => void;
  const released = new Promise<void>((ok) => (release = ok));
  await page.route(new RegExp(`/assets/(${names.join('|')})-[^/]*\\.js$`), async (route) => {
    await released;
    await route.continue();
  });
  return release;
}

/** A listening console in manual mode, for a session of its own, with `names` held back. */
async function consoleHolding(names: string[]) {
  const session = `LATE${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  opened.push(page);
  await page.setViewportSize({ width: 1440, height: 900 });
  const release = await holdBack(page, names);
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.getByRole('button', { name: 'Manual' }).click();
  const listening = await startListening(page, service, session);
  /** The screen requests since the console greeted the service. */
  const posts = async () =>
    (await requestLog(service, `/api/scripture/*/${session}`, listening)).filter((r) => r.method === 'POST').map((r) => r.path.split('/')[3]);
  return { page, errors, session, release, posts };
}

describe('parts that arrive after the first paint', () => {
  it('On Deck works before its drag and drop; a Space on a handle meanwhile starts the keyboard drag once it arrives', async () => {
    const { page, errors, session, release, posts } = await consoleHolding(['deckDrag']);
    await pushToStreamOf(service, session, { type: 'suggestions', candidates: [ROM(5), ROM(6)], trigger: 'x', transcript: '' });
    const deck = page.locator('#staging-queue');
    const order = () => deck.locator('[data-deck-item]').evaluateAll((els) => els.map((e) => e.getAttribute('data-deck-item')));
    await deck.locator('[data-deck-item="ROM:8:6"]').waitFor();
    expect(await order()).toEqual(['ROM:8:5', 'ROM:8:6']);

    // Without drag and drop: staging from a row works.
    await deck.locator('[data-deck-item="ROM:8:5"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:5' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();

    // Space on the handle is the drag's, not the console's "take".
    const handle = deck.getByRole('button', { name: 'Drag Romans 8:6 to reorder', exact: true });
    await handle.focus();
    await page.keyboard.press('Space');
    await page.waitForTimeout(300);
    expect(await page.getByText('Staged', { exact: true }).count()).toBe(1);

    release();
    await deck.locator('[aria-roledescription="sortable"]').first().waitFor();
    // The drag the Space asked for is under way on the same handle: move it up and drop it.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Drag Romans 8:6 to reorder');
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(300);
    await page.keyboard.press('Space');
    await expect.poll(order, { timeout: 5000 }).toEqual(['ROM:8:6', 'ROM:8:5']);
    expect(await posts()).toEqual([]);
    expect(await page.getByText('Staged', { exact: true }).count()).toBe(1);
    expect(errors).toEqual([]);
  });

  it('a toast raised before the toaster arrives shows when it does; the translation list clicked meanwhile opens', async () => {
    const { page, errors, session, release, posts } = await consoleHolding(['ToasterHost', 'popup-kit']);
    await pushToStreamOf(service, session, { type: 'translation_change', code: 'web', name: 'World English Bible' });
    await page.locator('#translation-selector', { hasText: 'WEB' }).click();
    await page.waitForTimeout(300);
    expect(await page.getByRole('listbox').count()).toBe(0);
    expect(await page.getByText('Translation changed to World English Bible').count()).toBe(0);

    release();
    await page.getByText('Translation changed to World English Bible').waitFor();
    await page.getByRole('listbox').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
    expect(await posts()).toEqual([]);
    expect(errors).toEqual([]);
  });
});
