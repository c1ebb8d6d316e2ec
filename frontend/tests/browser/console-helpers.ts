// Shared steps of the console's browser tests.
import type { Page } from 'playwright-core';
import { requestLog, requestLogMark, type StandInService } from './harness/service';

/** Sends a message to the console's stream socket of a session; the number of sockets reached. */
export async function pushToStream(service: StandInService, session: string, message: unknown): Promise<number> {
  const res = await fetch(`${service.url}/__test__/push/${session}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ message, target: 'stream' }),
  });
  return ((await res.json()) as { sent: number }).sent;
}

/**
 * Clicks "Start Listening" and waits until the console listens with its stream socket open and has
 * told the service what the room shows (it does on every greeting); a mark of the request log after that.
 */
export async function startListening(page: Page, service: StandInService, session: string): Promise<number> {
  // A click that lands while the page is still settling (engine list, microphone) can be lost on a
  // busy machine; the operator would simply click again, and so does the test, once.
  for (let attempt = 1; ; attempt++) {
    await page.locator('#go-live-button', { hasText: 'Start Listening' }).click();
    try {
      await page.locator('#go-live-button', { hasText: 'Stop Listening' }).waitFor({ timeout: 15_000 });
      break;
    } catch (err) {
      if (attempt === 2) throw err;
    }
  }
  const deadline = Date.now() + 10_000;
  while ((await pushToStream(service, session, { type: 'transcript_partial', text: '' })) === 0) {
    if (Date.now() > deadline) throw new Error('the console never opened its stream socket');
    await new Promise((r) => setTimeout(r, 50));
  }
  await quiet(service, session);
  return requestLogMark(service);
}
/**
 * Waits until every screen request of the session has been answered and none came for a second
 * (the console sends its next request right after an answer).
 */
export async function quiet(service: StandInService, session: string, ms = 30_000): Promise<void> {
  const screen = async () => (await Promise.all([`/api/scripture/*/${session}`, `/api/control/${session}/*`].map((p) => requestLog(service, p)))).flat();
  const deadline = Date.now() + ms;
  let seen = '';
  let since = Date.now();
  while (Date.now() < deadline) {
    const log = await screen();
    const now = log.every((r) => r.status !== null && r.status !== undefined) ? `${log.length}` : 'busy';
    if (now !== seen) [seen, since] = [now, Date.now()];
    else if (now !== 'busy' && Date.now() - since >= 1000) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the service never went quiet for ${session}`);
}


/** Calls one of the stand-in's test hooks (`/__test__/<path>`); its JSON answer. */
export async function serviceHook(service: StandInService, path: string, body?: unknown, method = 'POST'): Promise<any> {
  const res = await fetch(`${service.url}/__test__/${path}`, { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return res.json();
}

/**
 * How long the stand-in's simulated download takes ("models" or a pack id): null for the usual 3 s,
 * 0 to end one running now. A test holds a download this way for as long as it must see it running.
 */
export async function downloadSeconds(service: StandInService, name: string, seconds: number | null) {
  const answer = await serviceHook(service, `download/${name}`, { seconds });
  if (answer?.seconds !== seconds) throw new Error(`the stand-in did not take ${seconds} s for ${name}: ${JSON.stringify(answer)}`);
}

/** Probes until `ok` holds or `ms` have passed; the last value probed. */
export async function until<T>(probe: () => Promise<T>, ok: (v: T) => boolean, ms = 15_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (ok(v) || Date.now() > deadline) return v;
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Romans 8:<verse> as the service sends a weak suggestion of it. */
export const ROM = (verse: number, text = `Romans 8:${verse} text.`) => ({
  reference: `Romans 8:${verse}`,
  canonical: `ROM:8:${verse}`,
  book: 'Romans',
  chapter: 8,
  verse,
  text,
  confidence: 0.5,
});
