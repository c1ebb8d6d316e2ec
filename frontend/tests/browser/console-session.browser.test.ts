import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import { startStaticServer, type StaticServer } from './harness/staticServer';
import { shot, startHookedService } from './display-helpers';

const PORT = 8471;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

beforeAll(async () => {
  [server, service, chrome] = await Promise.all([startStaticServer(), startHookedService(PORT), launchBrowser({ fakeMicrophone: true })]);
});
afterAll(async () => {
  await chrome?.close();
  await server?.close();
  await service?.stop();
});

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

async function pushToStream(session: string, message: object) {
  const res = await fetch(`${service.url}/__test__/push/${session}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ message, target: 'stream' }),
  });
  return ((await res.json()) as { sent: number }).sent;
}

async function requests(path: string): Promise<Array<{ method: string; path: string; body: any }>> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent(path)}`);
  return ((await res.json()) as { requests: any[] }).requests;
}

/** Opens the console for a fresh session (optionally in manual mode) and starts listening. */
async function openListening(mode: 'auto' | 'manual' = 'auto') {
  const session = `CON${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${server.url}/control/?session=${session}`);
  if (mode === 'manual') await page.getByRole('button', { name: 'Manual' }).click();
  await page.locator('#go-live-button', { hasText: 'Start Listening' }).click();
  await page.locator('#go-live-button', { hasText: 'Stop Listening' }).waitFor();
  const deadline = Date.now() + 10_000;
  while ((await pushToStream(session, { type: 'transcript_partial', text: '' })) === 0) {
    if (Date.now() > deadline) throw new Error('the console never opened its stream socket');
    await new Promise((r) => setTimeout(r, 50));
  }
  return { page, errors, session };
}

const monitorText = (page: Page, which: 'preview' | 'live') => page.locator(`[data-monitor="${which}"] [data-verse-body]`).textContent();

describe('live console', () => {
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
});
