// The display page in a display window of the real shell (Qt WebEngine), fed by the stand-in service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import type { StandInService } from './harness/service';
import { shellProgramBuilt, startShell, waitForShellPage, type RunningShell } from './harness/shell';
import { displaySockets, ESTHER_8_9, fitSizes, JOHN_3_16, push, startHookedService, verse, verseBody, waitForDisplays } from './display-helpers';

const SERVICE_PORT = 8366;
const DEBUG_PORT = 9366;

describe.skipIf(!shellProgramBuilt())('display page in the desktop shell', () => {
  let service: StandInService;
  let shell: RunningShell;
  let browser: Browser;

  beforeAll(async () => {
    service = await startHookedService(SERVICE_PORT);
    shell = await startShell(service.url, DEBUG_PORT);
    await waitForShellPage(shell, '/control/');
    browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
  }, 120_000);

  afterAll(async () => {
    await browser?.close().catch(() => {});
    await shell?.stop();
    await service?.stop();
  });

  const pages = () => browser.contexts().flatMap((c) => c.pages());

  /** Opens a display window of the session in the shell; gives its page once its socket is up. */
  async function openDisplayWindow(session: string): Promise<Page> {
    const main = pages().find((p) => p.url().includes('/control/'))!;
    const answer = await main.evaluate(
      (s) => (window as any).__VELTRANE_SHELL__.invoke('open_display_window', { session: s, channel: 'main', fullscreen: false }),
      session,
    );
    expect(answer).toMatchObject({ covers_control_window: false });
    let display: Page | undefined;
    await expect.poll(() => (display = pages().find((p) => p.url().includes(`session=${session}`))), { timeout: 20_000 }).toBeTruthy();
    await waitForDisplays(service, session);
    return display!;
  }

  it('renders a pushed verse with its theme, fitted to its box', async () => {
    const display = await openDisplayWindow('SHELLD');
    await push(service, 'SHELLD', { type: 'theme', theme: { id: 't', name: 't', background: '#0b1d3a', text_color: '#fde68a', verse_fit: 'shrink' } });
    await push(service, 'SHELLD', { type: 'scripture', verses: [verse('Esther 8:9', ESTHER_8_9)] });
    await expect.poll(async () => (await verseBody(display))?.text, { timeout: 10_000 }).toBe(ESTHER_8_9);
    const body = (await verseBody(display))!;
    expect(body.color).toBe('rgb(253, 230, 138)');
    expect(body.overflows).toBe(false);
    expect(body.fontPx).toBeGreaterThanOrEqual(32);
    expect(await display.evaluate(() => navigator.userAgent)).toMatch(/Chrome\/102\./);
  });

  it('shows the next verse at once under a theme of a 1e15 px verse, at the size of the fit rule', async () => {
    const display = await openDisplayWindow('SHELLH');
    // What a verse under an ordinary theme takes to show on this machine now: the floor.
    const first = Date.now();
    await push(service, 'SHELLH', { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
    await expect.poll(async () => (await verseBody(display))?.text, { timeout: 10_000, interval: 20 }).toBe(JOHN_3_16);
    const floor = Date.now() - first;
    await push(service, 'SHELLH', { type: 'theme', theme: { id: 'huge', name: 'Huge', verse_fit: 'shrink', elements: { verse: { font_px: 1e15 } } } });
    for (const [reference, text] of [['Esther 8:9', ESTHER_8_9], ['John 11:35', 'Jesus wept.']]) {
      const pushed = Date.now();
      await push(service, 'SHELLH', { type: 'scripture', verses: [verse(reference, text)] });
      await expect.poll(async () => (await verseBody(display))?.text, { timeout: 10_000, interval: 20 }).toBe(text);
      // At once: no more than 2 s past the floor (a busy machine slows both alike).
      expect(Date.now() - pushed, `${reference} (an ordinary verse took ${floor} ms)`).toBeLessThan(2000 + floor);
      const { chosen, expected } = await fitSizes(display, 32, 1e15);
      expect(chosen).toBe(expected);
    }
    expect(await displaySockets(service, 'SHELLH')).toBe(1);
  });
});
