// @vitest-environment node
// A display socket against a service on a real socket, in real time: the service takes each display,
// tells it its state (at once or late, as a busy service does) and closes it (an ended session,
// another host taking over), or refuses it, or keeps it working for a while and drops it.
import { createServer, type AddressInfo } from 'node:net';
import { describe, expect, it, vi } from 'vitest';
import { WebSocket as WsClient, WebSocketServer, type WebSocket as ServerSocket } from 'ws';
import { SessionSocket } from './SessionSocket';

const verse = (reference: string, text: string) => ({ reference, canonical: reference, text });
const STATE = [
  { type: 'scripture', verses: [verse('John 3:16', 'For God so loved the world')] },
  { type: 'verse_highlight', highlight: [{ start: 0, end: 2 }] },
  { type: 'theme', theme: { id: 'preset-1', name: 'Plain' } },
  { type: 'display_banner_clear' },
];
const CLEARED_STATE = [{ type: 'display_clear' }, { type: 'theme', theme: { id: 'preset-1', name: 'Plain' } }];
const VERSE = { type: 'scripture', verses: [verse('John 3:17', 'For God sent not his Son')] };

const sleep = (ms: number) => new Promise((ok) => setTimeout(ok, ms));
const send = (ws: ServerSocket, messages: object[]) => messages.forEach((m) => ws.send(JSON.stringify(m)));

/** What the service does with each display socket it takes. */
type Take = (ws: ServerSocket) => Promise<void>;
const toldAfter =
  (ms: number): Take =>
  async (ws) => {
    if (ms > 0) await sleep(ms);
    send(ws, STATE);
    ws.close(1000);
  };
const takes: Record<string, Take> = {
  'state at once, then closed': toldAfter(0),
  'state at 0.3 s, then closed': toldAfter(300),
  'state at 0.6 s, then closed': toldAfter(600),
  'state at 0.9 s, then closed': toldAfter(900),
  'nothing, closed at once': async (ws) => ws.close(1000),
  'state at once, a verse at 0.2 s, then dropped': async (ws) => {
    send(ws, STATE);
    await sleep(200);
    send(ws, [VERSE]);
    ws.terminate();
  },
  'a clear at once, a verse at 0.2 s, then dropped': async (ws) => {
    send(ws, CLEARED_STATE);
    await sleep(200);
    send(ws, [VERSE]);
    ws.terminate();
  },
  'state at once, nothing more for 1.5 s, then dropped': async (ws) => {
    send(ws, STATE);
    await sleep(1500);
    ws.terminate();
  },
};

/** A service on a port of its own that takes every display socket as `take` says; null: nothing listens (refused). */
async function service(take: Take | null): Promise<{ url: string; stop(): Promise<void> }> {
  if (take === null) {
    // A port that was free a moment ago: connections to it are refused.
    const probe = createServer();
    await new Promise<void>((ok) => probe.listen(0, '127.0.0.1', ok));
    const { port } = probe.address() as AddressInfo;
    await new Promise((ok) => probe.close(ok));
    return { url: `ws://127.0.0.1:${port}/ws/display/TOLD`, stop: async () => {} };
  }
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((ok) => wss.once('listening', ok));
  wss.on('connection', (ws) => void take(ws));
  const { port } = wss.address() as AddressInfo;
  return {
    url: `ws://127.0.0.1:${port}/ws/display/TOLD`,
    stop: () => new Promise((ok) => wss.close(() => ok(undefined))),
  };
}

const BACKED_OFF = [1000, 2000, 4000, 5000];
const WORKING = [1000, 1000, 1000, 1000];

describe('a display link is judged by what it carried', () => {
  // From each close, as the page read it, to the page's next socket: the wait it chose. A socket
  // closed within a second of opening that carried nothing after its opening state, however late
  // that came, is backed off 1, 2, 4, then 5 s; one that carried a verse after it, or stayed open
  // a second, worked, and the page is back after the first step each time.
  it.concurrent.for([
    ['state at once, then closed', BACKED_OFF],
    ['state at 0.3 s, then closed', BACKED_OFF],
    ['state at 0.6 s, then closed', BACKED_OFF],
    ['state at 0.9 s, then closed', BACKED_OFF],
    ['nothing, closed at once', BACKED_OFF],
    ['refused', BACKED_OFF],
    ['state at once, a verse at 0.2 s, then dropped', WORKING],
    ['a clear at once, a verse at 0.2 s, then dropped', WORKING],
    ['state at once, nothing more for 1.5 s, then dropped', WORKING],
  ] as [string, number[]][])('%s', { timeout: 60_000 }, async ([name, steps], { onTestFinished }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const svc = await service(name === 'refused' ? null : takes[name]);
    const delivered: string[] = [];
    const created: number[] = [];
    const opened: (number | null)[] = [];
    const closed: number[] = [];
    const client = new SessionSocket({
      url: () => svc.url,
      host: () => false,
      handlers: () => ({ onMessage: (m) => delivered.push(m.type) }),
      createSocket: (url) => {
        const i = created.push(Date.now()) - 1;
        opened.push(null);
        // Node's client raises an error event nobody listens to when it is closed while connecting,
        // and so ends the test run; a page's socket reports it to its handler, if any, and goes on.
        return new WsClient(url)
          .on('error', () => {})
          .on('open', () => (opened[i] = Date.now()))
          .on('close', () => closed.push(Date.now())) as unknown as WebSocket;
      },
    });
    onTestFinished(async () => {
      client.dispose();
      await svc.stop();
    });
    client.connect();
    await vi.waitFor(() => expect(created.length).toBeGreaterThan(steps.length), { timeout: 50_000, interval: 50 });
    const waits = steps.map((_, i) => created[i + 1] - closed[i]);
    // How long each socket was open as the page saw it: the rule's second is on the page's clock.
    const open = steps.map((_, i) => (opened[i] === null ? 'never' : `${closed[i] - opened[i]!} ms`));
    const seen = `waits ${waits.join(', ')} ms; open ${open.join(', ')}`;
    for (const [i, step] of steps.entries()) {
      expect(waits[i], `wait ${i + 1}: ${seen}`).toBeGreaterThanOrEqual(step - 5);
      expect(waits[i], `wait ${i + 1}: ${seen}`).toBeLessThan(step + 1500);
    }
    // Every message reached the page all the same.
    const first = name.startsWith('state') ? STATE : name.startsWith('a clear') ? CLEARED_STATE : [];
    expect(delivered.slice(0, first.length)).toEqual(first.map((m) => m.type));
  });
});
