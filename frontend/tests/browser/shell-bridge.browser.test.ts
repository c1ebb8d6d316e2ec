// The pages' bridge inside the real shell: the main window's controls minimize, maximize, restore and
// close the window, and the version comes from the shell.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { startService, type StandInService } from './harness/service';
import { shellProgramBuilt, startShell, waitForShellPage, type RunningShell } from './harness/shell';

const SERVICE_PORT = 8391;
const DEBUG_PORT = 9391;

describe.skipIf(!shellProgramBuilt())('shell bridge in the desktop shell', () => {
  let service: StandInService;
  let shell: RunningShell;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    service = await startService(SERVICE_PORT);
    shell = await startShell(service.url, DEBUG_PORT);
    await waitForShellPage(shell, '/control/');
    browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
    page = browser
      .contexts()
      .flatMap((c) => c.pages())
      .find((p) => p.url().includes('/control/'))!;
    await page.waitForFunction(() => !!document.querySelector('[aria-label="Minimize window"]'), undefined, { timeout: 20_000 });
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
