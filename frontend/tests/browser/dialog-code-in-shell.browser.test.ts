// The designer's code refused once in the shell's own engine, which keeps a failed module fetch for
// the page's life: "Try again" opens the designer without a reload, and a later opening fetches
// nothing more. The engine shows a test no fetch of the program's own scheme, so the program's test
// build refuses the designer's code once and writes every fetch of it to its output. Runs where the
// shell is built.
import { describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { PAGE_TEST_PROGRAM, shellProgramBuilt, startShellForFile, type RunningShell } from './harness/shell';

const SERVICE_PORT = 8571;
const DEBUG_PORT = 9571;
const DESIGNER_CODE = '/assets/ThemeDesignerDialog-';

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

/** The fetches of the designer's code the test build wrote to its output: [what it did, the address's query]. */
const designerFetches = (shell: RunningShell) =>
  [...shell.output().matchAll(/^test asset: (refused|served) (\S+)$/gm)].map(([, what, url]) => [what, new URL(url).search]);

describe.skipIf(!shellProgramBuilt(PAGE_TEST_PROGRAM))('a dialog whose code failed to load, in the shell', () => {
  let browser: Browser;
  let shell: RunningShell;
  startShellForFile(SERVICE_PORT, DEBUG_PORT, (rig) => ({ browser, shell } = rig), {
    program: PAGE_TEST_PROGRAM,
    env: { VELTRANE_TEST_REFUSE_ASSET_ONCE: DESIGNER_CODE },
  });

  it('the designer refused once opens on "Try again", and a later opening fetches nothing more', async () => {
    const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
    expect(await main.evaluate(() => navigator.userAgent)).toMatch(/Chrome\/102\./);
    await until(main, `!!document.querySelector('button[aria-label="Display design"]')`);
    await main.evaluate(() => ((window as unknown as { pageMark: string }).pageMark = 'first load'));

    await press(main, 'Display design');
    await until(main, `[...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('Theme Designer could not be loaded'))`);
    expect(designerFetches(shell)).toEqual([['refused', '']]);
    await press(main, 'Try again');
    await until(main, designerShown);

    await main.keyboard.press('Escape');
    await until(main, `!document.querySelector('[data-theme-designer]')`);
    await press(main, 'Display design');
    await until(main, designerShown);
    expect(designerFetches(shell)).toEqual([
      ['refused', ''],
      ['served', '?retry=1'],
    ]);
    expect(await main.evaluate(() => (window as unknown as { pageMark?: string }).pageMark)).toBe('first load');
  });
});
