// The designer's code refused once in the shell's own engine, which keeps a failed module fetch for
// the page's life: "Try again" opens the designer without a reload, and a later opening fetches
// nothing more. Runs where the shell is built.
import { describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { shellProgramBuilt, startShellForFile } from './harness/shell';

const SERVICE_PORT = 8571;
const DEBUG_PORT = 9571;

/** Clicks the button with this label or text (the engine's version lacks what locator clicks use). */
const press = (page: Page, name: string) =>
  page.evaluate((n) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === n || b.textContent?.trim() === n);
    if (!button) throw new Error(`no button ${n}`);
    button.click();
  }, name);

const until = (page: Page, condition: string) => page.waitForFunction(condition, undefined, { timeout: 30_000 });
const designerShown = `!!document.querySelector('[data-theme-designer] [data-element-hit="verse"]')`;

describe.skipIf(!shellProgramBuilt())('a dialog whose code failed to load, in the shell', () => {
  let browser: Browser;
  startShellForFile(SERVICE_PORT, DEBUG_PORT, (rig) => ({ browser } = rig));

  it('the designer refused once opens on "Try again", and a later opening fetches nothing more', async () => {
    const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
    expect(await main.evaluate(() => navigator.userAgent)).toMatch(/Chrome\/102\./);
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
