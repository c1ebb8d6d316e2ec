// The operator's fastest presses, in Chromium against the stand-in: a Take pressed again after
// Escape while the service is slow, and keys held down past the key-repeat delay with the focus
// left on a control by the mouse.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { ROM, pushToStream, serviceHook, startListening, until } from './console-helpers';
import { startForFile } from './harness/rig';

const PORT = 8587;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));


const opened: Page[] = [];
afterEach(async () => {
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});

/** A console of its own session, in manual mode, listening (started with the mouse), with the verses On Deck. */
async function listeningConsole(verses: number[]) {
  const session = `KEY${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  opened.push(page);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.getByRole('button', { name: 'Manual' }).click();
  // The screen requests are read from when the console has greeted the service.
  let mark = await startListening(page, service, session);
  await pushToStream(service, session, { type: 'suggestions', candidates: verses.map((v) => ROM(v)), trigger: 'x', transcript: '' });
  await page.locator(`#staging-queue [data-deck-item="ROM:8:${verses.at(-1)}"]`).waitFor();
  const onService = () => serviceHook(service, `console/${session}`, undefined, 'GET');
  /** The screen requests since the mark, in the order they came: "override <reference>" or "clear". */
  const screenRequests = async () => {
    const log = (await requestLog(service, `/api/scripture/*/${session}`, mark)).filter((r) => r.method === 'POST');
    return log.map((r) => `${r.path.split('/')[3]} ${r.body?.reference ?? ''}`.trim());
  };
  const markRequests = async () => void (mark = await requestLogMark(service));
  return { page, errors, session, onService, screenRequests, markRequests };
}

const staged = (page: Page) => page.getByText('Staged', { exact: true });
const focusedLabel = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? null);

/** Space held past the key-repeat delay: the press, then repeats until `ready` holds and a few more, then the release. */
async function holdKey(page: Page, key: string, ready: () => Promise<boolean>) {
  await page.keyboard.down(key);
  const deadline = Date.now() + 10_000;
  while (!(await ready()) && Date.now() < deadline) {
    await page.waitForTimeout(50);
    await page.keyboard.down(key); // a repeat: the key is already down
  }
  for (let i = 0; i < 5; i++) {
    await page.waitForTimeout(40);
    await page.keyboard.down(key);
  }
  await page.keyboard.up(key);
}

describe('a Take pressed again after Escape', () => {
  it('Escape blanks at once behind a slow Take, and a Take after it goes on air once the Take out is answered; behind a slow Present, the Take waiting is ended by Escape; pressed twice, nothing more is sent', { timeout: 90_000 }, async () => {
    const { page, errors, onService, screenRequests, markRequests } = await listeningConsole([2, 3, 4]);
    const deck = page.locator('#staging-queue');
    const onAir = async (reference: string) => {
      await until(onService, (s) => s.program === reference, 20_000);
      await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: `${reference} (stand-in text).` }).waitFor();
      await staged(page).waitFor({ state: 'detached' });
      expect(await page.getByText('Output live', { exact: true }).count()).toBe(1);
    };
    const pressAway = async (...keys: string[]) => {
      await page.mouse.move(0, 450);
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      for (const key of keys) await page.keyboard.press(key);
    };

    // The Take out: Escape, then Take twice.
    await deck.locator('[data-deck-item="ROM:8:2"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:2' }).click();
    await staged(page).waitFor();
    // Held until released below (a fixed delay can run out before the keys on a busy machine).
    await serviceHook(service, 'slow', { path: '/api/scripture/override/*', seconds: 120, times: 1 });
    await markRequests();
    await pressAway('Space');
    await until(screenRequests, (log) => log.length === 1);
    await pressAway('Escape', 'Space', 'Space');
    // Both monitors blank at once and the verse still staged; the clear goes at once, beside the Take out.
    expect(await staged(page).count()).toBe(1);
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
    await until(screenRequests, (log) => log.length === 2);
    expect(await screenRequests()).toEqual(['override', 'clear']);
    await page.waitForTimeout(300);
    expect(await screenRequests()).toEqual(['override', 'clear']);
    await serviceHook(service, 'slow', undefined, 'DELETE');
    await onAir('Romans 8:2');
    // The Take pressed after Escape goes once the Take out is answered.
    expect(await screenRequests()).toEqual(['override Romans 8:2', 'clear', 'override Romans 8:2']);

    // The Take waiting behind a slow Present: Escape ends it, as if it had gone out; the Takes after it find nothing staged.
    await markRequests();
    await serviceHook(service, 'slow', { path: '/api/scripture/override/*', seconds: 120, times: 1 });
    await deck.locator('[data-deck-item="ROM:8:3"]').hover();
    await page.getByRole('button', { name: /Present Romans 8:3/ }).first().click();
    await deck.locator('[data-deck-item="ROM:8:4"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:4' }).click();
    await staged(page).waitFor();
    await pressAway('Space', 'Escape', 'Space', 'Space');
    await staged(page).waitFor({ state: 'detached' });
    // The clear goes at once, while the Present is still held; the Present landing after is cleared
    // from the service again.
    await until(screenRequests, (log) => log.length === 2, 20_000);
    await page.waitForTimeout(300);
    expect(await screenRequests()).toEqual(['override', 'clear']); // its body is logged once it goes on
    await serviceHook(service, 'slow', undefined, 'DELETE');
    await until(screenRequests, (log) => log.length === 3, 20_000);
    await until(onService, (s) => s.program === null && s.output_live === false, 20_000);
    await page.waitForTimeout(300);
    expect(await screenRequests()).toEqual(['override Romans 8:3', 'clear', 'clear']);
    expect(await page.getByText('Display blanked', { exact: true }).count()).toBe(1);
    expect(errors).toEqual([]);
  });
});

describe('a held key is one press', () => {
  it('Space held with the focus left on "Stop Listening" by the mouse takes the staged verse once, and listening goes on', { timeout: 90_000 }, async () => {
    const { page, errors, session, onService, screenRequests } = await listeningConsole([6]);
    expect(await focusedLabel(page)).toContain('Stop Listening');
    await page.keyboard.press('b'); // stages the first verse On Deck; the focus stays where it was
    await staged(page).waitFor();
    expect(await focusedLabel(page)).toContain('Stop Listening');
    await holdKey(page, 'Space', async () => (await onService()).program === 'Romans 8:6');
    await page.waitForTimeout(500);
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    expect(await pushToStream(service, session, { type: 'transcript_partial', text: '' })).toBe(1);
    expect(await screenRequests()).toEqual(['override Romans 8:6']);
    expect(errors).toEqual([]);
  });

  it('Space held with the focus left on the output switch by the mouse takes the staged verse once, and the output stays live', { timeout: 90_000 }, async () => {
    const { page, errors, onService, screenRequests } = await listeningConsole([7]);
    const outputSwitch = page.getByRole('switch', { name: 'Audience display output (live or blanked)' });
    await outputSwitch.click();
    await until(onService, (s) => s.output_live === false, 5000);
    await outputSwitch.click();
    await until(onService, (s) => s.output_live === true, 5000);
    await page.getByText('Output live', { exact: true }).waitFor();
    await page.keyboard.press('b');
    await staged(page).waitFor();
    expect(await focusedLabel(page)).toBe('Audience display output (live or blanked)');
    await holdKey(page, 'Space', async () => (await onService()).program === 'Romans 8:7');
    await page.waitForTimeout(500);
    expect((await onService()).output_live).toBe(true);
    expect(await outputSwitch.getAttribute('aria-checked')).toBe('true');
    expect(await page.getByText('Output live', { exact: true }).count()).toBe(1);
    expect((await screenRequests()).filter((r) => r.startsWith('override'))).toEqual(['override Romans 8:7']);
    expect(errors).toEqual([]);
  });

  it('G held while listening never stops listening; one more G within the arm time does', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await listeningConsole([8]);
    const listeningSince = await requestLogMark(service);
    const streamOpenings = async () => (await requestLog(service, `/ws/stream/${session}`, listeningSince)).filter((r) => r.method === 'WS').length;
    expect(await streamOpenings()).toBe(0);
    let repeats = 0;
    await holdKey(page, 'g', async () => ++repeats > 6);
    // Listening never stopped (and started again) while G was held.
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    expect(await streamOpenings()).toBe(0);
    // Pressed again within the three seconds the first press armed.
    await page.keyboard.press('g');
    await page.locator('#go-live-button', { hasText: 'Start Listening' }).waitFor({ timeout: 5000 });
    expect(await streamOpenings()).toBe(0);
    expect(errors).toEqual([]);
  });
});
