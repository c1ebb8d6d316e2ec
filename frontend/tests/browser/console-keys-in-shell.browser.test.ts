// Keys held down on the console in the real shell (Qt WebEngine), pressed on the virtual display's
// keyboard so the display server's own key repeats (a release and a press each) reach the page
// through the toolkit, as an operator's do: the held key is one press and its repeats, and none of
// them clicks the control the mouse left focused.
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import type { StandInService } from './harness/service';
import { requestLog } from './harness/service';
import { largestWindow, shellProgramBuilt, startShell, waitForShellPage, xdotool, type RunningShell } from './harness/shell';
import { startHookedService } from './display-helpers';
import { ROM, pushToStream, serviceHook, until } from './console-helpers';

const SERVICE_PORT = 8591;
const DEBUG_PORT = 9591;

describe.skipIf(!shellProgramBuilt())('console keys held in the desktop shell', () => {
  let service: StandInService;
  let shell: RunningShell;
  let browser: Browser;
  let main: Page;
  let session: string;

  beforeAll(async () => {
    service = await startHookedService(SERVICE_PORT);
    shell = await startShell(service.url, DEBUG_PORT);
    await waitForShellPage(shell, '/control/');
    browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
    main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
    // The display server repeats a held key as a keyboard does.
    execFileSync('xset', ['r', 'on', 'r', 'rate', '250', '30'], { env: { ...process.env, DISPLAY: shell.display } });
  }, 120_000);

  afterAll(async () => {
    await browser?.close().catch(() => {});
    await shell?.stop();
    await service?.stop();
  });

  /** Clicks the middle of the element with the display's mouse, as an operator does. */
  async function clickOnDisplay(selector: string): Promise<void> {
    const box = await main.evaluate((sel) => {
      const r = document.querySelector(sel)!.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, selector);
    const [, [x, y]] = largestWindow(shell);
    xdotool(shell, 'mousemove', String(Math.round(x + box.x)), String(Math.round(y + box.y)), 'click', '1');
  }

  /** Holds a key on the display's keyboard for `ms`; gives how many of its presses reached the page as repeats. */
  async function holdOnDisplay(key: string, ms: number): Promise<number> {
    await main.evaluate(() => {
      (window as any).__repeats = 0;
      window.addEventListener('keydown', (e) => e.repeat && (window as any).__repeats++, { capture: true });
    });
    xdotool(shell, 'windowactivate', '--sync', largestWindow(shell)[0]);
    xdotool(shell, 'keydown', key);
    await new Promise((ok) => setTimeout(ok, ms));
    xdotool(shell, 'keyup', key);
    await new Promise((ok) => setTimeout(ok, 300));
    return main.evaluate(() => (window as any).__repeats as number);
  }

  it('Space held with the focus left on "Stop Listening" takes the staged verse once, and listening goes on', { timeout: 120_000 }, async () => {
    // The page may not have chosen its session yet when it is first found: read it until it has.
    const readSession = () =>
      main.evaluate(() => new URLSearchParams(location.search).get('session') ?? JSON.parse(localStorage.getItem('veltrane-session-id') ?? 'null'));
    await expect.poll(readSession, { timeout: 30_000 }).toBeTruthy();
    session = (await readSession()) as string;
    await main.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Manual')!.click());
    // A press before the page has settled can be lost: press again until the stream socket is open.
    await expect
      .poll(
        async () => {
          const open = await pushToStream(service, session, { type: 'transcript_partial', text: '' });
          const idle = await main.evaluate(() => document.querySelector('#go-live-button')?.textContent?.includes('Start Listening'));
          if (open === 0 && idle) await clickOnDisplay('#go-live-button');
          return open;
        },
        { timeout: 40_000, interval: 2000 },
      )
      .toBeGreaterThan(0);
    expect(await main.evaluate(() => document.activeElement?.id)).toBe('go-live-button');
    await pushToStream(service, session, { type: 'suggestions', candidates: [ROM(6)], trigger: 'x', transcript: '' });
    await expect.poll(() => main.evaluate(() => !!document.querySelector('#staging-queue [data-deck-item="ROM:8:6"]'))).toBe(true);
    xdotool(shell, 'windowactivate', '--sync', largestWindow(shell)[0]);
    xdotool(shell, 'key', 'b');
    await expect.poll(() => main.evaluate(() => document.body.innerText.includes('Staged'))).toBe(true);
    expect(await main.evaluate(() => document.activeElement?.id)).toBe('go-live-button');

    const repeats = await holdOnDisplay('space', 1500);
    expect(repeats).toBeGreaterThan(5);
    expect((await until(() => serviceHook(service, `console/${session}`, undefined, 'GET'), (s) => s.program === 'Romans 8:6')).program).toBe('Romans 8:6');
    await main.waitForTimeout(500);
    expect(await main.evaluate(() => document.querySelector('#go-live-button')?.textContent)).toContain('Stop Listening');
    const overrides = (await requestLog(service, `/api/scripture/override/${session}`)).filter((r) => r.method === 'POST');
    expect(overrides).toHaveLength(1);
    expect((await requestLog(service, `/ws/stream/${session}`)).filter((r) => r.method === 'WS')).toHaveLength(1);
  });
});
