// A display page that reconnects many times (its socket dropped, and the service stopped and started
// again, every try failing meanwhile) holds no more listeners and no more sockets than before: each
// socket the page is done with goes, with whatever listens on it.
import { describe, expect, it } from 'vitest';
import type { CDPSession } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { displaySockets, drop, push, startHookedService, verse, verseBody, waitForDisplays } from './display-helpers';

const PORT = 8667;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

// Listens on every socket the page makes, as an instrument of the page does (the soak's recorder of
// openings and closes). The page drops its own handlers when a socket closes, so a socket that is
// kept alive shows in the count of listeners through these.
const LISTEN_ON_SOCKETS = `(() => {
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      for (const type of ['open', 'message', 'error', 'close']) this.addEventListener(type, () => {});
    }
  };
})()`;

/**
 * The page's event listeners and live sockets after a collection: the least of five reads (the
 * engine's count of listeners moves between reads on an idle page; a leak raises the least too).
 */
async function held(cdp: CDPSession): Promise<{ listeners: number; sockets: number }> {
  let least = { listeners: Infinity, sockets: Infinity };
  for (let i = 0; i < 5; i++) {
    await cdp.send('HeapProfiler.collectGarbage');
    const { jsEventListeners } = await cdp.send('Memory.getDOMCounters');
    // The found sockets are held by the debugger until their group is let go.
    const group = 'held-sockets';
    const proto = await cdp.send('Runtime.evaluate', { expression: 'WebSocket.prototype', objectGroup: group });
    const found = await cdp.send('Runtime.queryObjects', { prototypeObjectId: proto.result.objectId!, objectGroup: group });
    const length = await cdp.send('Runtime.callFunctionOn', {
      objectId: found.objects.objectId!,
      functionDeclaration: 'function () { return this.length; }',
      returnByValue: true,
    });
    await cdp.send('Runtime.releaseObjectGroup', { objectGroup: group });
    least = { listeners: Math.min(least.listeners, jsEventListeners), sockets: Math.min(least.sockets, length.result.value) };
  }
  return least;
}

describe('display page reconnecting many times', () => {
  it('holds as many listeners and sockets after six drops and an outage as before', { timeout: 180_000 }, async () => {
    const session = 'RECONN';
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.context().addInitScript(LISTEN_ON_SOCKETS);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.goto(`${server.url}/display?session=${session}`);
    await waitForDisplays(service, session);
    const cdp = await page.context().newCDPSession(page);
    let shown = 0;
    const showNext = async () => {
      const text = `Verse ${++shown} of the sermon.`;
      await push(service, session, { type: 'scripture', verses: [verse(`John 1:${shown}`, text)] });
      await expect.poll(async () => (await verseBody(page))?.text, { timeout: 20_000 }).toBe(text);
    };
    const dropAndBack = async () => {
      expect((await drop(service, session)).dropped).toBe(1);
      await expect.poll(() => displaySockets(service, session), { timeout: 30_000, interval: 50 }).toBe(1);
      await showNext();
    };
    // Once through every road first, so what a page sets up once is in the count before.
    await showNext();
    await dropAndBack();
    const before = await held(cdp);

    for (let i = 0; i < 6; i++) await dropAndBack();
    // Tries at 1, 3, 7, 12 and 17 s fail while the service is down.
    await service.stop();
    await page.waitForTimeout(18_000);
    service = await startHookedService(PORT);
    await waitForDisplays(service, session);
    await showNext();
    const after = await held(cdp);

    expect(after.sockets, `sockets alive: ${before.sockets} → ${after.sockets}`).toBeLessThanOrEqual(before.sockets);
    // Each socket kept alive would bring four.
    expect(after.listeners, `listeners: ${before.listeners} → ${after.listeners}`).toBeLessThanOrEqual(before.listeners + 3);
    expect(errors.filter((e) => !/WebSocket/.test(e))).toEqual([]);
    await page.context().close();
  });
});
