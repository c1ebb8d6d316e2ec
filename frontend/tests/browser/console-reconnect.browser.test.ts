// The console's stream socket against a service whose connections drop: one that worked is not a
// failed try, so drops seconds apart are each taken up again at the first step; one that only
// accepts and greets is still asked again with growing waits, and listening ends after the fifth.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { post, socketCounts } from './display-helpers';
import { pushToStream, startListening } from './console-helpers';

const PORT = 8577;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const sockets = (session: string) => socketCounts(service, session);

async function openListening(): Promise<{ page: Page; session: string }> {
  const session = `RCN${++n}`.padEnd(6, 'Q');
  const { page } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  await startListening(page, service, session);
  return { page, session };
}

const listening = (page: Page) => page.locator('#go-live-button').textContent();

describe('console stream socket', () => {
  it('keeps listening through six drops 4 s apart of a connection carrying transcripts, each taken up at the first step', { timeout: 120_000 }, async () => {
    const { page, session } = await openListening();
    const backAfter: number[] = [];
    let droppedAt = Date.now();
    for (let i = 0; i < 6; i++) {
      // The connection carries the sermon, then drops 4 s after the one before.
      expect(await pushToStream(service, session, { type: 'transcript', text: `Line ${i} of the sermon.`, timestamp: Date.now() / 1000 })).toBe(1);
      await page.waitForTimeout(Math.max(0, droppedAt + 4000 - Date.now()));
      expect((await post(service, `/__test__/drop/${session}`, { target: 'stream' })).dropped).toBe(1);
      droppedAt = Date.now();
      await expect.poll(async () => (await sockets(session)).stream, { timeout: 20_000, interval: 25 }).toBe(1);
      backAfter.push(Date.now() - droppedAt);
    }
    // The first step is 1 s, the second 2 s: every reconnection came at the first.
    expect(backAfter.every((ms) => ms < 2000), `back after ${backAfter.join(', ')} ms`).toBe(true);
    expect(await listening(page)).toContain('Stop Listening');
    const frames = (await sockets(session)).audio_frames;
    await expect.poll(async () => (await sockets(session)).audio_frames, { timeout: 15_000 }).toBeGreaterThan(frames);
    await page.context().close();
  });

  it('a service that accepts, greets and closes at once is asked again after 1, 2, 4, 8 and 16 s, then listening ends', { timeout: 90_000 }, async () => {
    const { page, session } = await openListening();
    const before = await requestLogMark(service);
    const openings = async () => (await requestLog(service, `/ws/stream/${session}`, before)).map((r) => r.at);
    await post(service, `/__test__/refuse/${session}`, { target: 'stream', greet: true });
    await post(service, `/__test__/drop/${session}`, { target: 'stream' });
    await expect.poll(() => listening(page), { timeout: 60_000, interval: 250 }).toContain('Start Listening');
    const times = await openings();
    expect(times, `openings at ${times.map((t) => (t - times[0]).toFixed(1)).join(', ')}`).toHaveLength(5);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    [2, 4, 8, 16].forEach((step, i) => {
      expect(gaps[i], `gap ${i + 1}`).toBeGreaterThanOrEqual(step - 0.05);
      expect(gaps[i], `gap ${i + 1}`).toBeLessThan(step + 1);
    });
    await page.context().close();
  });
});
