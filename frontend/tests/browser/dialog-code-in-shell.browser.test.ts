// The designer's code refused once in the shell's own engine, which keeps a failed module fetch for
// the page's life: "Try again" opens the designer without a reload, and a later opening fetches
// nothing more. The engine does not let a test step into fetches of the shell's own scheme, so the
// shell's window opens the built pages from a local web server for this: the same engine, the same
// rule. Runs where the shell is built.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { shellProgramBuilt, startShellForFile } from './harness/shell';
import { startStaticServer, type StaticServer } from './harness/staticServer';

const SERVICE_PORT = 8571;
const DEBUG_PORT = 9571;

/** Clicks the button with this label or text (the engine's version lacks what locator clicks use). */
const press = (page: Page, name: string) =>
  page.evaluate((n) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === n || b.textContent?.trim() === n);
    if (!button) throw new Error(`no button ${n}`);
    button.click();
  }, name);

/** Waits until a condition evaluated in the page holds (asked afresh, so a page that is still starting is no trouble). */
async function until(page: Page, condition: string): Promise<void> {
  const deadline = Date.now() + 30_000;
  while (!(await page.evaluate(condition).catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`not met in 30 s: ${condition}`);
    await new Promise((ok) => setTimeout(ok, 250));
  }
}
const designerShown = `!!document.querySelector('[data-theme-designer] [data-element-hit="verse"]')`;

describe.skipIf(!shellProgramBuilt())('a dialog whose code failed to load, in the shell', () => {
  let browser: Browser;
  let server: StaticServer;
  startShellForFile(SERVICE_PORT, DEBUG_PORT, (rig) => ({ browser } = rig));
  beforeAll(async () => {
    server = await startStaticServer();
  });
  afterAll(() => server?.close());

  it('the designer refused once opens on "Try again", and a later opening fetches nothing more', async () => {
    const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
    expect(await main.evaluate(() => navigator.userAgent)).toMatch(/Chrome\/102\./);
    await main.goto(`${server.url}/control/?session=SHCODE`);
    await until(main, `!!document.querySelector('button[aria-label="Display design"]')`);
    const requested: string[] = [];
    main.on('request', (r) => {
      if (r.url().includes('/assets/ThemeDesignerDialog-')) requested.push(r.url());
    });
    let refused = 0;
    await main.route(/\/assets\/ThemeDesignerDialog-[^/]*\.js/, (route) => (refused++ === 0 ? route.abort('connectionreset') : route.continue()));
    await main.evaluate(() => ((window as unknown as { pageMark: string }).pageMark = 'first load'));

    await press(main, 'Display design');
    await until(main, `[...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('Theme Designer could not be loaded'))`);
    await press(main, 'Try again');
    await until(main, designerShown);

    await main.keyboard.press('Escape');
    await until(main, `!document.querySelector('[data-theme-designer]')`);
    await press(main, 'Display design');
    await until(main, designerShown);
    expect(requested.map((u) => new URL(u).search)).toEqual(['', '?retry=1']);
    expect(await main.evaluate(() => (window as unknown as { pageMark?: string }).pageMark)).toBe('first load');
  });
});
