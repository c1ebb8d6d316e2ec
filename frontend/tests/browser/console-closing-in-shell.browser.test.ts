// Ending the program, leaving the console or reloading it while a long sermon is running, in the real
// shell: the console answers the shell's closing event only once its last save is answered, saves
// before it follows its own links, and keeps what a reload cuts off for the next console to send, so
// the sermon is kept to its last word whichever way out is taken. Runs where the shell is built and
// announces its closing event.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { chromium, type Page } from 'playwright-core';
import { pushToStream } from './console-helpers';
import { startHookedService } from './display-helpers';
import type { StandInService } from './harness/service';
import { pickFromTrayMenu, reloadThroughContextMenu, shellProgramBuilt, startShell, waitForShellPage, type RunningShell } from './harness/shell';

const SERVICE_PORT = 8473;
const DEBUG_PORT = 9473;
const PAGE_API = resolve(import.meta.dirname, '..', '..', '..', 'shell', 'PAGE_API.md');
const shellAnnouncesClosing = () => existsSync(PAGE_API) && readFileSync(PAGE_API, 'utf8').includes('app:closing');

const TEN = 'One. Two. Three. Four. Five. Six. Seven. Eight. Nine. Ten.';
const ROM = (verse: number) => ({ reference: `Romans 8:${verse}`, canonical: `ROM:8:${verse}`, book: 'Romans', chapter: 8, verse, text: `Romans 8:${verse}.`, confidence: 0.5 });

interface Run {
  main: Page;
  shell: RunningShell;
  service: StandInService;
  session: string;
}

/** Presses "Start Listening" until the session's stream socket is open. */
async function goLive(main: Page, service: StandInService, session: string): Promise<void> {
  // A press before the page has settled can be lost: press again until the stream socket is open.
  await expect
    .poll(
      async () => {
        const open = await pushToStream(service, session, { type: 'transcript_partial', text: '' });
        if (open === 0) await main.evaluate(() => document.querySelector<HTMLButtonElement>('#go-live-button')?.click());
        return open;
      },
      { timeout: 40_000, interval: 2000 },
    )
    .toBeGreaterThan(0);
}

/** The saved sermons of a session, by id. */
async function savedSermons(service: StandInService, session: string): Promise<Map<string, { transcript: string }>> {
  const list = (await (await fetch(`${service.url}/api/sermons`)).json()) as { sermons?: { id: string }[] } | { id: string }[];
  const ids = (Array.isArray(list) ? list : (list.sermons ?? [])).map((s) => s.id).filter((id) => id.startsWith(`${session}:`));
  const sermons = new Map<string, { transcript: string }>();
  for (const id of ids) sermons.set(id, (await (await fetch(`${service.url}/api/sermons/${encodeURIComponent(id)}`)).json()) as { transcript: string });
  return sermons;
}

/** Pushes a sermon long enough to be auto-saved: five verses and `transcript`. */
const pushSermon = (service: StandInService, session: string, transcript: string) =>
  pushToStream(service, session, { type: 'scripture', verses: [1, 2, 3, 4, 5].map(ROM), transcript, timestamp: 3, detection_latency_ms: 40 });

describe.skipIf(!shellProgramBuilt() || !shellAnnouncesClosing())('a long sermon survives the end of the program', () => {
  const exits: [string, (run: Run) => Promise<void>][] = [
    ['a signal', async ({ shell }) => shell.stop()],
    [
      "main's close button",
      async ({ main, shell }) => {
        await main.evaluate(() => setTimeout(() => document.querySelector<HTMLButtonElement>('[aria-label="Close window"]')?.click(), 0));
        await new Promise((r) => setTimeout(r, 5000));
        await shell.stop();
      },
    ],
    [
      'tray "Quit"',
      async ({ shell }) => {
        await pickFromTrayMenu(shell, 2);
        await expect.poll(() => shell.exited(), { timeout: 15_000 }).toBe(true);
      },
    ],
    [
      "the header's Library button",
      async ({ main }) => {
        // Clicked after the evaluation has answered: a page that navigates inside one may never answer it.
        await main.evaluate(() => setTimeout(() => document.querySelector<HTMLElement>('[aria-label="Library"]')?.click(), 0));
        // Leaving while live asks first; the operator stops and leaves.
        await expect
          .poll(
            () =>
              // A page that is already going away may never answer: each look is bounded.
              Promise.race([
                main.evaluate(() => {
                  const button = [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent?.includes('Stop & leave'));
                  button?.click();
                  return !!button;
                }),
                new Promise<boolean>((r) => setTimeout(() => r(false), 2000)),
              ]),
            { timeout: 10_000 },
          )
          .toBe(true);
        await main.waitForURL(/\/library\//, { timeout: 15_000 });
      },
    ],
    [
      'a reload of "main"',
      async ({ main, shell, service, session }) => {
        const before = new Set((await savedSermons(service, session)).keys());
        const reloaded = main.waitForEvent('load', { timeout: 30_000 });
        await reloadThroughContextMenu(shell);
        await reloaded;
        // The reloaded console starts a sermon of its own, saved beside the first one.
        await goLive(main, service, session);
        await pushSermon(service, session, `${TEN} After the reload.`);
        await expect
          .poll(async () => [...(await savedSermons(service, session))].filter(([id]) => !before.has(id)).map(([, s]) => s.transcript), { timeout: 30_000 })
          .toEqual([`${TEN} After the reload.`]);
      },
    ],
  ];

  let runs = 0;
  it.each(exits)('%s', { timeout: 180_000 }, async (name, exit) => {
    // Ports of each case's own: the previous case's service and shell may still be letting go of theirs.
    const run = runs++;
    const service = await startHookedService(SERVICE_PORT + run);
    const shell = await startShell(service.url, DEBUG_PORT + run, { tray: name.startsWith('tray') });
    try {
      await waitForShellPage(shell, '/control/');
      const browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
      const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
      // The page may not have chosen its session yet when it is first found: read it until it has.
      const readSession = () => main.evaluate(() => new URLSearchParams(location.search).get('session') ?? JSON.parse(localStorage.getItem('veltrane-session-id') ?? 'null'));
      await expect.poll(readSession, { timeout: 30_000 }).toBeTruthy();
      const session = (await readSession()) as string;
      await goLive(main, service, session);
      const long = `${TEN} ${'And the word went out to every corner of the land. '.repeat(3200)}`;
      await pushSermon(service, session, long);
      await expect.poll(async () => (await savedSermons(service, session)).size, { timeout: 30_000 }).toBe(1);
      const [sermonId] = (await savedSermons(service, session)).keys();
      await pushToStream(service, session, { type: 'transcript', text: 'The closing prayer.', timestamp: 60 });
      await new Promise((r) => setTimeout(r, 300));
      await exit({ main, shell, service, session });
      await browser.close().catch(() => {});
      const saved = (await savedSermons(service, session)).get(sermonId);
      expect(saved?.transcript.length).toBeGreaterThan(150 * 1024);
      expect(saved?.transcript.endsWith('The closing prayer.')).toBe(true);
    } finally {
      await shell.stop();
      await service.stop();
    }
  });
});
