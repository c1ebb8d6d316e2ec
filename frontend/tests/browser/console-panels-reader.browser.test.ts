import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import { startStaticServer, type StaticServer } from './harness/staticServer';
import { shot, startHookedService } from './display-helpers';

const PORT = 8483;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

beforeAll(async () => {
  [server, service, chrome] = await Promise.all([startStaticServer(), startHookedService(PORT), launchBrowser()]);
});
afterAll(async () => {
  await chrome?.close();
  await server?.close();
  await service?.stop();
});

async function requests(path: string): Promise<Array<{ method: string; path: string; query?: string; body: any }>> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent(path)}`);
  return ((await res.json()) as { requests: any[] }).requests;
}

async function openConsole() {
  const session = `BIB${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  const reader = page.locator('[data-panel="bible-reader"]');
  await reader.locator('[data-verse-key="GEN:1:1"]', { hasText: 'In the beginning' }).waitFor();
  return { page, errors, session, reader };
}

describe('Bible Reader', () => {
  it('a misspelt reference is corrected, found, and staged to Preview from the results', async () => {
    const { page, errors, reader } = await openConsole();
    await shot(page, 'reader-genesis');
    const search = reader.getByRole('combobox', { name: 'Search scripture' });
    await search.fill('Rmoans 8:28');
    await reader.getByRole('option', { name: /Romans 8:28/ }).waitFor();
    const sent = (await requests('/api/scripture/search')).map((r) => r.query ?? r.path);
    expect(sent.at(-1)).toContain('Romans+8%3A28');
    await shot(page, 'reader-search');

    await reader.getByRole('button', { name: 'Preview Romans 8:28' }).click();
    await page.locator('[data-monitor="preview"] [data-verse-body]', { hasText: 'all things work together' }).waitFor();
    expect(await search.inputValue()).toBe('');
    expect(errors).toEqual([]);
  });

  it('Enter in the search presents to the audience; a mouse press only moves the Reader', async () => {
    const { page, errors, session, reader } = await openConsole();
    const search = reader.getByRole('combobox', { name: 'Search scripture' });
    await search.fill('still waters');
    await reader.getByRole('option', { name: /Psalms 23:2/ }).waitFor();
    await reader.getByRole('option', { name: /Psalms 23:2/ }).locator('p').click();
    await reader.locator('[data-verse-key="PSA:23:2"][aria-selected="true"]').waitFor();
    expect(await reader.getByLabel(/^Reader position:/).textContent()).toBe('Psalms 23:2');
    expect(await requests(`/api/scripture/override/${session}`)).toEqual([]);

    await search.fill('Jn 3:16');
    await reader.getByRole('option', { name: /John 3:16/ }).waitFor();
    await search.press('Enter');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'For God so loved' }).waitFor();
    expect((await requests(`/api/scripture/override/${session}`)).map((r) => r.body.reference)).toEqual(['John 3:16']);
    await reader.locator('[data-verse-key="JHN:3:16"][aria-current="true"]').waitFor();
    await shot(page, 'reader-program-verse');
    expect(errors).toEqual([]);
  });

  it('next chapter, verse buttons and a refused translation', async () => {
    const { page, errors, reader } = await openConsole();
    await reader.getByRole('button', { name: 'Next chapter — Genesis 2' }).click();
    await reader.locator('[data-verse-key="GEN:2:1"]').waitFor();
    const row = reader.locator('[data-verse-key="GEN:2:3"]');
    await row.hover();
    await row.getByRole('button', { name: 'Add Genesis 2:3 to Deck' }).click();
    await page.locator('#staging-queue [data-deck-item="GEN:2:3"]').waitFor();

    await page.locator('#translation-selector').click();
    await page.getByRole('option', { name: 'LIC — Licensed Example Version' }).click();
    await page.getByText('Could not switch to Licensed Example Version: Licensed Example Version needs a licence key').waitFor();
    await page.getByRole('combobox', { name: 'Active translation: KJV' }).waitFor();

    await page.locator('#translation-selector').click();
    await page.getByRole('option', { name: 'WEB — World English Bible' }).click();
    await reader.locator('[data-verse-key="GEN:2:1"]', { hasText: '[WEB]' }).waitFor();
    await shot(page, 'reader-translation');
    // The refused switch is the only failed request.
    expect(errors).toEqual(['Failed to load resource: the server responded with a status of 403 (Forbidden)']);
  });
});
