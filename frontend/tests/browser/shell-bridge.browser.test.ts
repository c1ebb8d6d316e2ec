// The pages' bridge inside the real shell: the splash page shows the shell's start-up milestones, the
// main window's controls minimize, maximize, restore and close the window, and the version comes from the shell.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { startService, type StandInService } from './harness/service';
import { shellProgramBuilt, startShell, waitForShellPage, type RunningShell } from './harness/shell';

const SERVICE_PORT = 8391;
const ROTATION = ['Starting Veltrane…', 'Warming up…', 'Tuning the room…', 'Gathering the verses…', 'Opening the scriptures…', 'Getting things ready…', 'Almost there…'];
const DEBUG_PORT = 9391;

describe.skipIf(!shellProgramBuilt())('shell bridge in the desktop shell', () => {
  let service: StandInService;
  let shell: RunningShell;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    // The service starts only once the splash has shown the shell's first start-up milestone (8 s into the wait).
    shell = await startShell(`http://127.0.0.1:${SERVICE_PORT}`, DEBUG_PORT);
    await waitForShellPage(shell, '/splash.html');
    browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
  }, 120_000);

  afterAll(async () => {
    await browser?.close().catch(() => {});
    await shell?.stop();
    await service?.stop();
  });

  const shellCall = (command: string) => page.evaluate((c) => (window as any).__VELTRANE_SHELL__.invoke(c), command);
  // The click runs after evaluate has answered, so a button that closes the page does not fail the call.
  const press = (label: string) =>
    page.evaluate((l) => {
      const button = document.querySelector<HTMLButtonElement>(`[aria-label="${l}"]`);
      if (!button) throw new Error(`no button "${l}"`);
      setTimeout(() => button.click(), 0);
    }, label);
  const labels = () => page.evaluate(() => [...document.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label')));

  const findPage = (part: string) =>
    browser
      .contexts()
      .flatMap((c) => c.pages())
      .find((p) => p.url().includes(part));

  it('the splash page shows the start-up milestone the shell sends', async () => {
    const splash = findPage('/splash.html')!;
    const status = () => splash.evaluate(() => document.getElementById('status')?.textContent ?? '');
    await expect.poll(status, { timeout: 15_000, interval: 200 }).not.toBeOneOf(ROTATION);
    expect((await status()).length).toBeGreaterThan(0);

    service = await startService(SERVICE_PORT);
    await waitForShellPage(shell, '/control/');
    await expect.poll(() => findPage('/control/') !== undefined, { timeout: 10_000 }).toBe(true);
    page = findPage('/control/')!;
    await page.waitForFunction(() => !!document.querySelector('[aria-label="Minimize window"]'), undefined, { timeout: 20_000 });
  }, 60_000);

  it('the page gets the backend address and the shell version, and knows it runs on Linux', async () => {
    expect(await page.evaluate(() => (window as any).__VELTRANE_BACKEND_URL__)).toBe(service.url);
    expect(await shellCall('app|version')).toBe('2.3.0');
    expect(await page.evaluate(() => document.documentElement.classList.contains('os-linux'))).toBe(true);
  });

  it('maximize, restore and minimize act on the main window', async () => {
    await press('Maximize window');
    await expect.poll(() => shellCall('window|is_maximized')).toBe(true);
    await expect.poll(labels).toContain('Restore window');
    await press('Restore window');
    await expect.poll(() => shellCall('window|is_maximized')).toBe(false);
    await press('Minimize window');
    await expect.poll(() => shellCall('window|is_minimized')).toBe(true);
  });

  it('close ends the program', async () => {
    await press('Close window');
    await expect.poll(() => shell.exited(), { timeout: 15_000 }).toBe(true);
  });
});
