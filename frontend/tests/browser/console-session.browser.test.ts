import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { pushToStream as pushToStreamOf, startListening } from './console-helpers';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8471;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const ROM_8_28 = {
  reference: 'Romans 8:28',
  canonical: 'ROM:8:28',
  book: 'Romans',
  chapter: 8,
  verse: 28,
  text: 'And we know that all things work together for good to them that love God, to them who are the called according to his purpose.',
  confidence: 0.93,
  match_kind: 'direct',
};

const pushToStream = (session: string, message: object) => pushToStreamOf(service, session, message);

const requests = (path: string) => requestLog(service, path);

/** Opens the console for a fresh session (optionally in manual mode) and starts listening. */
async function openListening(mode: 'auto' | 'manual' = 'auto') {
  const session = `CON${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  // The maker's announcements feed lies outside the test; answer it with no announcements.
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  if (mode === 'manual') await page.getByRole('button', { name: 'Manual' }).click();
  await startListening(page, service, session);
  return { page, errors, session };
}

const monitorText = (page: Page, which: 'preview' | 'live') => page.locator(`[data-monitor="${which}"] [data-verse-body]`).textContent();

describe('live console', () => {
  it('the transcript follows its end while the end is in view, and stays where the operator scrolled', async () => {
    const { page, errors, session } = await openListening('auto');
    const body = page.locator('[data-transcript-body]');
    const line = (i: number) => `Line ${i} of a long sermon, and the word was heard again.`;
    const say = (i: number) => pushToStream(session, { type: 'transcript', text: line(i), timestamp: i });
    // How far the end of the text lies below the bottom edge of the body.
    const belowView = () => body.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    for (let i = 0; i < 60; i++) await say(i);
    await body.getByText(line(59)).waitFor();
    await expect.poll(belowView, { timeout: 10_000 }).toBeLessThanOrEqual(1);

    // Scrolled up by the operator: new lines leave the view where it is.
    await body.hover();
    await page.mouse.wheel(0, -400);
    await expect.poll(() => body.evaluate((el) => el.scrollTop), { timeout: 10_000 }).toBeLessThan(await body.evaluate((el) => el.scrollHeight - el.clientHeight - 300));
    const top = await body.evaluate((el) => el.scrollTop);
    for (let i = 60; i < 70; i++) await say(i);
    await body.getByText(line(69)).waitFor();
    expect(await body.evaluate((el) => el.scrollTop)).toBe(top);

    // Back at the end (within a few pixels of it), it follows again.
    await body.evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 6));
    await page.waitForTimeout(300);
    for (let i = 70; i < 75; i++) await say(i);
    await body.getByText(line(74)).waitFor();
    await expect.poll(belowView, { timeout: 10_000 }).toBeLessThanOrEqual(1);
    expect(errors).toEqual([]);
  });

  it('auto mode: a strong detection becomes the Program verse without a request', async () => {
    const { page, errors, session } = await openListening('auto');
    await pushToStream(session, { type: 'scripture', verses: [ROM_8_28], transcript: 'all things work together for good', timestamp: 3, detection_latency_ms: 40 });
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'all things work together' }).waitFor();
    expect(await page.getByText('Live: Romans 8:28').count()).toBe(1);
    expect(await page.locator('[data-transcript-body]').textContent()).toContain('all things work together for good');
    expect(await requests('/api/scripture/override/*')).toEqual([]);
    expect((await requests('/api/session/*/broadcast-mode')).at(-1)?.body).toEqual({ auto: true });
    await shot(page, 'console-auto-live');
    expect(errors).toEqual([]);
  });

  it('manual mode: the detection joins On Deck; staging and taking it posts the override', async () => {
    const { page, errors, session } = await openListening('manual');
    expect((await requests('/api/session/*/broadcast-mode')).at(-1)?.body).toEqual({ auto: false });
    await pushToStream(session, { type: 'scripture', verses: [ROM_8_28], transcript: 'we know that all things', timestamp: 3, detection_latency_ms: 40 });
    const row = page.locator('#staging-queue [data-deck-item="ROM:8:28"]');
    await row.waitFor();
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
    await shot(page, 'console-manual-on-deck');

    await row.hover();
    await page.getByRole('button', { name: 'Preview Romans 8:28' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();
    expect(await monitorText(page, 'preview')).toContain('all things work together');
    await shot(page, 'console-staged');

    await page.keyboard.press('Space');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'all things work together' }).waitFor();
    const overrides = await requests(`/api/scripture/override/${session}`);
    expect(overrides.map((r) => r.body)).toEqual([{ reference: 'Romans 8:28' }]);
    // Taken: no longer staged, and the unpinned deck item with that verse is gone.
    await row.waitFor({ state: 'detached' });
    expect(await page.getByText('Staged', { exact: true }).count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('manual mode: several detections fill the deck; the full log exports CSV and XLSX files', async () => {
    const { page, errors, session } = await openListening('manual');
    const v = (canonical: string, reference: string, confidence: number, extra: object = {}) => ({
      ...ROM_8_28,
      canonical,
      reference,
      verse: Number(canonical.split(':')[2]),
      text: `The text of ${reference}, with "quotes".`,
      confidence,
      ...extra,
    });
    await pushToStream(session, {
      type: 'scripture',
      verses: [v('ROM:8:28', 'Romans 8:28', 0.96), v('ROM:8:29', 'Romans 8:29', 0.88), v('PSA:23:1', 'Psalms 23:1', 0.95, { match_kind: 'reading' })],
      transcript: 'we know that all things work together',
      timestamp: 3,
      detection_latency_ms: 40,
    });
    await pushToStream(session, { type: 'suggestions', candidates: [v('JHN:3:16', 'John 3:16', 0.6, { featured: true })], trigger: 'x', transcript: '' });
    const rows = page.locator('#staging-queue [data-deck-item]');
    await page.locator('#staging-queue [data-deck-item="JHN:3:16"]').waitFor();
    expect(await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-deck-item')))).toEqual(['PSA:23:1', 'JHN:3:16', 'ROM:8:28', 'ROM:8:29']);
    await page.getByRole('button', { name: 'Pin Romans 8:29' }).click({ force: true });
    await page.getByRole('button', { name: 'Unpin Romans 8:29' }).waitFor();

    await page.getByRole('button', { name: /Full log/ }).click();
    expect(await page.locator('[aria-label="Broadcast history"] li').count()).toBe(3);
    await shot(page, 'console-deck-and-log');

    const exported = async (item: string) => {
      await page.getByRole('button', { name: 'Export' }).click();
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('menuitem', { name: item }).click()]);
      const path = await download.path();
      const { readFileSync } = await import('node:fs');
      return { name: download.suggestedFilename(), bytes: readFileSync(path!) };
    };
    const csv = await exported('CSV Spreadsheet');
    expect(csv.name).toBe(`veltrane-history-${session}.csv`);
    const lines = csv.bytes.toString('utf8').split('\n');
    expect(lines[0]).toBe('Timestamp,SessionTime,Reference,Text,Canonical');
    expect(lines[1]).toMatch(/^"[^"]+","00:0\d","Romans 8:28","The text of Romans 8:28, with ""quotes"".","ROM:8:28"$/);
    expect(lines).toHaveLength(4);
    const xlsx = await exported('Excel (XLSX)');
    expect(xlsx.name).toBe(`veltrane-history-${session}.xlsx`);
    expect(xlsx.bytes.subarray(0, 2).toString('latin1')).toBe('PK');
    expect(errors).toEqual([]);
  });

  it('leaving while live asks first; "Stop & leave" stops, auto-saves the sermon and loads the page folder', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await openListening('manual');
    const verses = [1, 2, 3, 4, 5].map((n) => ({ ...ROM_8_28, canonical: `ROM:8:${n}`, reference: `Romans 8:${n}`, verse: n, confidence: 0.5 }));
    const transcript = 'One. Two. Three. Four. Five. Six. Seven. Eight. Nine. Ten.';
    await pushToStream(session, { type: 'scripture', verses, transcript, timestamp: 3, detection_latency_ms: 40 });
    await page.getByRole('button', { name: /Full log/ }).click();
    await page.locator('[aria-label="Broadcast history"] li').nth(4).waitFor();
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = '/library?id=7';
      a.textContent = 'to the library';
      document.querySelector('main')!.prepend(a);
    });
    await page.getByText('to the library').click();
    await page.getByRole('dialog', { name: "You're broadcasting" }).waitFor();
    await shot(page, 'console-leave-prompt');
    await page.getByRole('button', { name: 'Stay live' }).click();
    expect(page.url()).toContain('/control/');

    await page.getByText('to the library').click();
    await Promise.all([page.waitForURL('**/library/?id=7', { waitUntil: 'commit' }), page.getByRole('button', { name: 'Stop & leave' }).click()]);
    let saves = await requests(`/api/sermons/*`);
    for (let i = 0; i < 50 && saves.length === 0; i += 1) {
      await new Promise((r) => setTimeout(r, 100));
      saves = await requests(`/api/sermons/*`);
    }
    expect(saves.map((r) => [r.method, decodeURIComponent(r.path)])).toEqual([['POST', `/api/sermons/${session}:0`]]);
    expect(saves[0].body).toMatchObject({ auto_saved: true, transcript, preacher: null, translation: 'kjv' });
    expect(saves[0].body.scriptures).toHaveLength(5);
    expect(errors).toEqual([]);
  });
});

describe('page layout', () => {
  // Two consoles loaded one after the other: at a load of 40 on eight cores each took near 30 s.
  it('the 42rem breakpoint follows the zoom, and the broadcast mode shows its dot at every width', { timeout: 150_000 }, async () => {
    const layoutAt = async (zoom: number) => {
      const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
      await page.addInitScript((z) => localStorage.setItem('veltrane-ui-zoom', JSON.stringify(z)), zoom);
      await page.setViewportSize({ width: 900, height: 800 });
      await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
      await page.goto(`${server.url}/control/?session=LAY${zoom * 10}ZZ`);
      await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
      await page.waitForTimeout(300);
      const layout = await page.locator('[data-page="control"]').getAttribute('data-layout');
      const dot = await page.getByRole('button', { name: 'Auto' }).locator('span').first().isVisible();
      await page.context().close();
      expect(errors).toEqual([]);
      return { layout, dot };
    };
    // 900 px is wider than 42rem at the normal zoom (672 px) and narrower at 1.4 (941 px).
    expect([await layoutAt(1), await layoutAt(1.4)]).toEqual([
      { layout: 'wide', dot: true },
      { layout: 'narrow', dot: true },
    ]);
  });
});
