import { describe, expect, it } from 'vitest';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8483;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

const requests = (path: string) => requestLog(service, path);

async function openConsole() {
  const session = `BIB${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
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

  it('an Enter pressed before the results came is cancelled by Escape: typing the text again later puts nothing on air', async () => {
    const { page, errors, session, reader } = await openConsole();
    await fetch(`${service.url}/__test__/slow`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: '/api/scripture/search', seconds: 3, times: 1 }) });
    const search = reader.getByRole('combobox', { name: 'Search scripture' });
    await search.fill('still waters');
    await expect.poll(async () => (await requests('/api/scripture/search')).length, { timeout: 5000 }).toBeGreaterThan(0);
    await search.press('Enter');
    await search.press('Escape');
    expect(await search.inputValue()).toBe('');
    await page.waitForTimeout(3500);
    await search.fill('still waters');
    await reader.getByRole('option', { name: /Psalms 23:2/ }).waitFor();
    await page.waitForTimeout(1000);
    expect(await requests(`/api/scripture/override/${session}`)).toEqual([]);
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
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
    // Keyboard: a click selects, Down moves the selection, Enter presents it.
    await row.getByText('Genesis 2:3 (stand-in text).').click();
    await page.keyboard.press('ArrowDown');
    await reader.locator('[data-verse-key="GEN:2:4"][aria-selected="true"]').waitFor();
    expect(await reader.getByLabel(/^Reader position:/).textContent()).toBe('Genesis 2:4');
    await page.keyboard.press('Enter');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'Genesis 2:4' }).waitFor();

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

  it.each([
    ['started before the new target was asked for, is dropped once the new target loads', false],
    ['is not asked for while the new target loads', true],
  ])("a chapter at the old window's edge %s", async (_when, duringTarget) => {
    const { page, errors, reader } = await openConsole();
    const list = reader.locator('[data-reader-list]');
    const chapterKeys = () => reader.locator('section[data-chapter-key]').evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.chapterKey));
    // The window fills past the view on its own first; from then on, chapters answer only when told.
    await expect.poll(chapterKeys, { timeout: 10_000 }).toContain('GEN:2');
    const held: Record<string, (() => Promise<void>)[]> = { GEN: [], ROM: [] };
    await page.route(/\/api\/scripture\/range\/(GEN|ROM)\//, (route) => {
      held[/\/range\/(GEN|ROM)\//.exec(route.request().url())![1]].push(() => route.continue());
    });
    const scrollToEnd = async (loads: boolean) => {
      await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
      if (loads) await expect.poll(() => held.GEN.length).toBe(1);
      else {
        await page.waitForTimeout(1000);
        expect(held.GEN).toHaveLength(0);
      }
    };
    const presentRomans = async () => {
      const search = reader.getByRole('combobox', { name: 'Search scripture' });
      await search.fill('Romans 8:28');
      await reader.getByRole('option', { name: /Romans 8:28/ }).waitFor();
      await search.press('Enter');
      await expect.poll(() => held.ROM.length).toBe(1);
    };
    if (duringTarget) {
      await presentRomans();
      await scrollToEnd(false);
    } else {
      await scrollToEnd(true);
      await presentRomans();
    }
    await held.ROM[0]();
    await reader.locator('[data-verse-key="ROM:8:28"][aria-current="true"]').waitFor();

    if (!duringTarget) {
      const answered = page.waitForEvent('requestfinished', (r) => r.url().includes('/api/scripture/range/GEN/'));
      await held.GEN[0]();
      await answered;
    }
    // Two frames for the answer to reach the screen, were it kept.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect((await chapterKeys()).filter((k) => k?.startsWith('GEN:'))).toEqual([]);
    expect(await reader.getByLabel(/^Reader position:/).textContent()).toBe('Romans 8:28');
    expect(errors).toEqual([]);
  });

  it('a scroll made while a chapter is being added is not taken back', async () => {
    const { page, errors, reader } = await openConsole();
    const chapterCount = () => reader.locator('section[data-chapter-key]').count();
    await expect.poll(chapterCount, { timeout: 10_000 }).toBeGreaterThan(1);
    // The window fills past the view on its own first; wait until it rests.
    let last = -1;
    await expect
      .poll(async () => {
        const now = await chapterCount();
        const settled = now === last;
        last = now;
        return settled;
      }, { interval: 700 })
      .toBe(true);
    // The operator scrolls up 200 px just after the next chapter's text has come, before the page
    // has drawn it: a few steps of promise work later, before any other task of the page.
    await page.evaluate(() => {
      const json = Response.prototype.json;
      Response.prototype.json = async function (this: Response) {
        const body = await json.call(this);
        if (this.url.includes('/api/scripture/range/')) {
          Response.prototype.json = json;
          void (async () => {
            for (let i = 0; i < 100; i++) await null;
            const list = document.querySelector<HTMLElement>('[data-reader-list]')!;
            list.scrollTop -= 200;
            const inList = (el: HTMLElement) => el.getBoundingClientRect().top - list.getBoundingClientRect().top;
            const anchor = [...list.querySelectorAll<HTMLElement>('[data-verse-key]')].find((el) => inList(el) >= 0)!;
            (window as unknown as { probe: unknown }).probe = { anchor, at: inList(anchor), inList };
          })();
        }
        return body;
      };
      const list = document.querySelector<HTMLElement>('[data-reader-list]')!;
      list.scrollTop = list.scrollHeight;
    });
    await page.waitForFunction(() => 'probe' in window);
    const moved = await page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 500));
      const { anchor, at, inList } = (window as unknown as { probe: { anchor: HTMLElement; at: number; inList: (el: HTMLElement) => number } }).probe;
      return anchor.isConnected ? inList(anchor) - at : null;
    });
    expect(Math.abs(moved ?? 99)).toBeLessThanOrEqual(1);
    expect(errors).toEqual([]);
  });

  it('scrolling through more than 12 chapters keeps 12, and the text in view never jumps', async () => {
    const { page, errors } = await openConsole();
    // Scrolls (to near the end, or near the start), notes the first thing in view, waits for the
    // window to settle, and answers how far that thing moved on screen.
    const step = (towardsEnd: boolean) =>
      page.evaluate(async (down) => {
        const list = document.querySelector<HTMLElement>('[data-reader-list]')!;
        const signature = () => [...list.querySelectorAll('section')].map((s) => s.dataset.chapterKey).join(',');
        const before = signature();
        list.scrollTop = down ? list.scrollHeight - list.clientHeight - 300 : 200;
        // Measured in the list's own box: other panels that settle meanwhile may move the whole
        // list on the page, which is not the reader's doing.
        const inList = (el: HTMLElement) => el.getBoundingClientRect().top - list.getBoundingClientRect().top;
        const anchor = [...list.querySelectorAll<HTMLElement>('[data-verse-key], h3')].find((el) => inList(el) >= 0)!;
        const at = inList(anchor);
        let last = before;
        let stableSince = performance.now();
        const started = performance.now();
        while (performance.now() - stableSince < 600 && performance.now() - started < 8000) {
          await new Promise((r) => setTimeout(r, 50));
          const now = signature();
          if (now !== last) {
            last = now;
            stableSince = performance.now();
          }
        }
        return { moved: anchor.isConnected ? inList(anchor) - at : null, chapters: last.split(','), changed: last !== before };
      }, towardsEnd);

    let result = await step(true);
    for (let i = 0; i < 30 && result.chapters[0] === 'GEN:1'; i++) {
      expect(Math.abs(result.moved ?? 99)).toBeLessThanOrEqual(1);
      result = await step(true);
    }
    expect(Math.abs(result.moved ?? 99)).toBeLessThanOrEqual(1);
    expect(result.chapters).toHaveLength(12);
    expect(result.chapters[0]).toBe('GEN:2');

    const back = await step(false);
    expect(back.chapters[0]).toBe('GEN:1');
    expect(back.chapters).toHaveLength(12);
    expect(Math.abs(back.moved ?? 99)).toBeLessThanOrEqual(1);
    await shot(page, 'reader-scrolled');
    expect(errors).toEqual([]);
  });
});
