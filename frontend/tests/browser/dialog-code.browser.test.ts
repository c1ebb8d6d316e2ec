// The dialogs' code arriving late or not at all, in an engine that keeps a failed module fetch for
// the page's life (the old rule, which the shell's engine follows): "Try again" opens the designer
// without a reload, a render error is not a load failure, and keys pressed while a dialog's code is
// still on its way stay out of the console.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fatal, putVerseOnAir } from './console-steps';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8559;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, { extraArgs: ['--disable-features=ModuleMapDoNotCacheFailedFetch'] }, (started) => ({ server, service, chrome } = started));

async function openConsole(session: string): Promise<{ page: Page; errors: string[] }> {
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
  return { page, errors };
}

/** The page's requests for a chunk of the built pages, by the start of its file name. */
function chunkRequests(page: Page, name: string): string[] {
  const urls: string[] = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname.startsWith(`/assets/${name}-`)) urls.push(r.url());
  });
  return urls;
}

describe('a dialog whose code failed to load', () => {
  it('the designer refused once opens on "Try again", without a reload, and later openings use it', async () => {
    const { page, errors } = await openConsole('CODE1');
    const requested = chunkRequests(page, 'ThemeDesignerDialog');
    let refused = 0;
    await page.route(/\/assets\/ThemeDesignerDialog-[^/]*\.js/, (route) => (refused++ === 0 ? route.abort('connectionreset') : route.continue()));
    await page.evaluate(() => ((window as unknown as { pageMark: string }).pageMark = 'first load'));

    await page.getByRole('button', { name: 'Display design' }).click();
    const failed = page.getByRole('dialog', { name: 'Theme Designer could not be loaded' });
    await failed.waitFor();
    await shot(page, 'dialog-code-failed');
    await failed.getByRole('button', { name: 'Try again' }).click();
    await page.locator('[data-theme-designer] [data-element-hit="verse"]').waitFor();
    expect(await failed.count()).toBe(0);

    // Closed and opened again: the loaded code serves, nothing is fetched a third time.
    await page.keyboard.press('Escape');
    await page.locator('[data-theme-designer]').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Display design' }).click();
    await page.locator('[data-theme-designer] [data-element-hit="verse"]').waitFor();
    expect(requested).toHaveLength(2);
    expect(await page.evaluate(() => (window as unknown as { pageMark?: string }).pageMark)).toBe('first load');
    expect(fatal(errors).filter((e) => !/could not be loaded|dynamically imported module/.test(e))).toEqual([]);
    await page.context().close();
  });

  it('code that stays away offers to reload the page, and the reload brings the dialog', async () => {
    const { page } = await openConsole('CODE2');
    let refusing = true;
    await page.route(/\/assets\/HelpDialog-[^/]*\.js/, (route) => (refusing ? route.abort('connectionreset') : route.continue()));
    await page.getByRole('button', { name: 'Help & setup' }).click();
    const failed = page.getByRole('dialog', { name: 'Help could not be loaded' });
    await failed.getByRole('button', { name: 'Try again' }).click();
    await failed.getByText('reload the page', { exact: false }).waitFor();
    await shot(page, 'dialog-code-reload-offer');
    refusing = false;
    await failed.getByRole('button', { name: 'Reload page' }).click();
    await page.waitForURL(/CODE2/);
    await page.getByRole('button', { name: 'Help & setup' }).click();
    await page.getByTestId('help-dialog').waitFor();
    await page.context().close();
  });
});

describe('keys while a dialog’s code is on its way', () => {
  it('Escape pressed while the settings code is held back 2 s leaves the verse on air', async () => {
    const session = 'CODE3';
    const { page, errors } = await openConsole(session);
    const live = await putVerseOnAir(page);
    await page.route(/\/assets\/SettingsDialog-[^/]*\.js/, async (route) => {
      await new Promise((ok) => setTimeout(ok, 2000));
      await route.continue();
    });
    // Keys go to the page, not the search field the verse was taken from.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press(',');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(2500);
    expect(await live.count()).toBe(1);
    const clears = (await requestLog(service, `/api/scripture/clear/${session}`)).filter((r) => r.method === 'POST');
    expect(clears).toEqual([]);
    // Escape called the opening off: the code arrived, but no settings dialog shows.
    expect(await page.getByTestId('settings-dialog').count()).toBe(0);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('Escape while Help’s code is held back over Settings calls off Help only; Settings stays open', async () => {
    const { page, errors } = await openConsole('CODE4');
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const settings = page.getByTestId('settings-dialog');
    await settings.waitFor();
    await page.route(/\/assets\/HelpDialog-[^/]*\.js/, async (route) => {
      await new Promise((ok) => setTimeout(ok, 2000));
      await route.continue();
    });
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Remote control' }).click();
    await settings.getByRole('button', { name: 'Setup guide' }).click();
    await page.locator('[data-dialog-opening]').waitFor({ state: 'attached' });
    await page.keyboard.press('Escape');
    await page.locator('[data-dialog-opening]').waitFor({ state: 'detached' });
    await page.waitForTimeout(2500);
    expect(await settings.isVisible()).toBe(true);
    expect(await page.getByTestId('help-dialog').count()).toBe(0);
    // The next Escape is Settings' own.
    await page.keyboard.press('Escape');
    await settings.waitFor({ state: 'detached' });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});
