// The console's stream socket through a quiet stretch (a prayer, a song): only the service's greeting
// comes on each connection, and the link drops every 4 s. A connection greeted that stayed open is
// one that worked, so each drop is taken up again at the first step and listening goes on.
import { describe, expect, it } from 'vitest';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { post, socketCounts } from './display-helpers';
import { startListening } from './console-helpers';

const PORT = 8597;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

describe('console stream socket in a quiet stretch', () => {
  it('keeps listening through ten drops 4 s apart of connections that carry only the greeting', { timeout: 150_000 }, async () => {
    const session = 'QUIETS';
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
    await page.goto(`${server.url}/control/?session=${session}`);
    await startListening(page, service, session);
    const streams = async () => (await socketCounts(service, session)).stream;
    const backAfter: number[] = [];
    let droppedAt = Date.now();
    for (let i = 0; i < 10; i++) {
      await page.waitForTimeout(Math.max(0, droppedAt + 4000 - Date.now()));
      expect((await post(service, `/__test__/drop/${session}`, { target: 'stream' })).dropped, `drop ${i + 1}`).toBe(1);
      droppedAt = Date.now();
      await expect.poll(streams, { timeout: 20_000, interval: 25 }).toBe(1);
      backAfter.push(Date.now() - droppedAt);
    }
    // The first step is 1 s, the second 2 s: every reconnection came at the first.
    expect(backAfter.every((ms) => ms < 2000), `back after ${backAfter.join(', ')} ms`).toBe(true);
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    const frames = (await socketCounts(service, session)).audio_frames;
    await expect.poll(async () => (await socketCounts(service, session)).audio_frames, { timeout: 15_000 }).toBeGreaterThan(frames);
    expect(errors.filter((e) => !e.startsWith('WebSocket'))).toEqual([]);
    await page.context().close();
  });
});
