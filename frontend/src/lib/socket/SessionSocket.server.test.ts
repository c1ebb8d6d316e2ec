// @vitest-environment node
// A display socket against a service on a real socket, in real time: the service takes each display,
// tells it its state as it opens and closes it (an ended session, another host taking over).
import type { AddressInfo } from 'node:net';
import { describe, expect, it, vi } from 'vitest';
import { WebSocket as WsClient, WebSocketServer } from 'ws';
import { SessionSocket } from './SessionSocket';

const STATE = [
  { type: 'scripture', verses: [{ reference: 'John 3:16', canonical: 'JHN:3:16', text: 'For God so loved the world' }] },
  { type: 'theme', theme: { id: 'preset-1', name: 'Plain' } },
  { type: 'display_banner_clear' },
];
const VERSE = { type: 'scripture', verses: [{ reference: 'John 3:17', canonical: 'JHN:3:17', text: 'For God sent not his Son' }] };

interface Service {
  url: string;
  /** When each display socket opened, and when the service closed it (ms since the epoch). */
  openedAt: number[];
  closedAt: number[];
  stop(): Promise<void>;
}

/** A service that tells each socket its state and closes it, `verseAfterMs` after a verse when given. */
async function service(verseAfterMs: number | null): Promise<Service> {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((ok) => wss.once('listening', ok));
  const openedAt: number[] = [];
  const closedAt: number[] = [];
  wss.on('connection', (ws) => {
    openedAt.push(Date.now());
    for (const m of STATE) ws.send(JSON.stringify(m));
    const close = () => {
      closedAt.push(Date.now());
      ws.close(1000);
    };
    if (verseAfterMs === null) close();
    else
      setTimeout(() => {
        ws.send(JSON.stringify(VERSE));
        close();
      }, verseAfterMs);
  });
  const { port } = wss.address() as AddressInfo;
  return {
    url: `ws://127.0.0.1:${port}/ws/display/TOLD`,
    openedAt,
    closedAt,
    stop: () => new Promise((ok) => wss.close(() => ok(undefined))),
  };
}

describe('a display the service tells its state and closes', () => {
  // From each close to the next opening: the wait the page chose, plus a connection (up to 2 s of
  // it on a busy machine). Told its state and closed at once, the page backs off 1, 2, 4, then 5 s;
  // sent a verse after its state, each connection worked, and each wait is the first step.
  it.concurrent.for([
    ['at once: backed off on the schedule', null, [1000, 2000, 4000, 5000]],
    ['after a verse 0.6 s later: asked again after the first step each time', 600, [1000, 1000, 1000, 1000]],
  ] as [string, number | null, number[]][])('%s', { timeout: 60_000 }, async ([, verseAfterMs, steps], { onTestFinished }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const svc = await service(verseAfterMs);
    const delivered: string[] = [];
    const client = new SessionSocket({
      url: () => svc.url,
      host: () => false,
      handlers: () => ({ onMessage: (m) => delivered.push(m.type) }),
      // Node's client raises an error event nobody listens to when it is closed while connecting,
      // and so ends the test run; a page's socket reports it to its handler, if any, and goes on.
      createSocket: (url) => new WsClient(url).on('error', () => {}) as unknown as WebSocket,
    });
    onTestFinished(async () => {
      client.dispose();
      await svc.stop();
    });
    client.connect();
    await vi.waitFor(() => expect(svc.openedAt.length).toBeGreaterThan(steps.length), { timeout: 50_000, interval: 50 });
    const waits = steps.map((_, i) => svc.openedAt[i + 1] - svc.closedAt[i]);
    for (const [i, step] of steps.entries()) {
      expect(waits[i], `wait ${i + 1} of ${waits.join(', ')} ms`).toBeGreaterThanOrEqual(step - 50);
      expect(waits[i], `wait ${i + 1} of ${waits.join(', ')} ms`).toBeLessThan(step + 2000);
    }
    // Every message reached the page all the same.
    expect(delivered.slice(0, STATE.length)).toEqual(STATE.map((m) => m.type));
  });
});
