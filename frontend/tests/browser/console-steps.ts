// Steps the console's browser tests share: opening the console of a new session, settings tabs,
// reading the stand-in service as a script would, and the console errors that count.
import type { Browser, Page } from 'playwright-core';
import { newPage } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';

export interface ConsoleRig {
  server: StaticServer;
  service: StandInService;
  browser: Browser;
}

/** Console errors that are not just a refused or failed request. */
export const fatal = (errors: string[]) => errors.filter((e) => !/Failed to load resource|net::ERR/.test(e));

export function consoleSteps(rig: () => ConsoleRig, prefix: string) {
  let n = 0;
  const nextSession = () => `${prefix}${++n}`.padEnd(6, 'Q');

  async function serviceJson(path: string, key?: string): Promise<any> {
    const res = await fetch(`${rig().service.url}${path}`, { headers: key ? { 'X-API-Key': key } : {} });
    return res.json();
  }

  /** The console of a session (a new one unless given), with an optional script run before the page's own. */
  async function openConsole(session = nextSession(), init?: () => void): Promise<{ page: Page; errors: string[]; session: string }> {
    const { server, service, browser } = rig();
    const { page, errors } = await newPage(browser, { backendUrl: service.url });
    if (init) await page.addInitScript(init);
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(`${server.url}/control/?session=${session}`);
    await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
    return { page, errors, session };
  }

  async function openSettingsTab(page: Page, tab: string) {
    if (!(await page.getByTestId('settings-dialog').isVisible())) await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: tab }).click();
  }

  return { nextSession, serviceJson, openConsole, openSettingsTab };
}

/** Puts John 3:16 on air from the Bible Reader's search; gives the Program monitor's verse. */
export async function putVerseOnAir(page: Page) {
  const search = page.getByRole('combobox', { name: 'Search scripture' });
  await search.fill('Jn 3:16');
  await page.getByRole('option', { name: /John 3:16/ }).waitFor();
  await search.press('Enter');
  const live = page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'For God so loved' });
  await live.waitFor();
  return live;
}
