// A display page's socket through a quiet stretch (a prayer, a song): the service greets no display
// socket and has nothing to send, and the link drops every 4 s. A display socket that stayed open
// is one that worked, so each drop is taken up again at the first step, and a verse pushed in
// between reaches the page.
import { describe, expect, it } from 'vitest';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { displaySockets, drop, JOHN_3_16, push, verse, verseBody, waitForDisplays } from './display-helpers';

const PORT = 8659;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

// Keeps, in the page, when it made each socket and when it read each close: the wait it chose
// between a close and its next socket is the page's own, whatever the machine adds around it.
const RECORD_LINKS = `(() => {
  const Native = window.WebSocket;
  const links = (window.__links = []);
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      const link = { made: Date.now(), closed: null };
      links.push(link);
      this.addEventListener('close', () => (link.closed = Date.now()));
    }
  };
})()`;

describe('display socket in a quiet stretch', () => {
  it('waits only the first step after each of ten drops 4 s apart, and shows a verse pushed after the seventh', { timeout: 150_000 }, async () => {
    const session = 'QUIETD';
    // Nothing on the display socket as it opens: only the link itself can show that it works.
    await fetch(`${service.url}/__test__/quiet/${session}`, { method: 'POST' });
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.context().addInitScript(RECORD_LINKS);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.goto(`${server.url}/display?session=${session}`);
    await waitForDisplays(service, session);
    const backAfter: number[] = [];
    let droppedAt = Date.now();
    for (let i = 1; i <= 10; i++) {
      await page.waitForTimeout(Math.max(0, droppedAt + 4000 - Date.now()));
      expect((await drop(service, session)).dropped, `drop ${i}`).toBe(1);
      droppedAt = Date.now();
      await expect.poll(() => displaySockets(service, session), { timeout: 20_000, interval: 25 }).toBe(1);
      backAfter.push(Date.now() - droppedAt);
      if (i === 7) {
        await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
        await expect.poll(async () => (await verseBody(page))?.text, { timeout: 10_000 }).toBe(JOHN_3_16);
      }
    }
    // The first step is 1 s, the second 2 s: every reconnection came at the first.
    const links = await page.evaluate(() => (window as unknown as { __links: { made: number; closed: number | null }[] }).__links);
    const waits = links.slice(1).map((link, i) => link.made - links[i].closed!);
    const seen = `the page waited ${waits.join(', ')} ms; the service had it back after ${backAfter.join(', ')} ms`;
    expect(waits, seen).toHaveLength(10);
    for (const wait of waits) {
      expect(wait, seen).toBeGreaterThanOrEqual(995);
      expect(wait, seen).toBeLessThan(1990);
    }
    expect(errors.filter((e) => !e.startsWith('WebSocket'))).toEqual([]);
    await page.context().close();
  });
});
