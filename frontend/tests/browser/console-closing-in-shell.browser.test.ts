// Ending the program while a long sermon is running, in the real shell: the console answers the
// shell's closing event only once its last save is answered, so the sermon is kept to its last word
// however the program ends. Runs where the shell is built and announces its closing event.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { chromium, type Page } from 'playwright-core';
import { pushToStream } from './console-helpers';
import { startHookedService } from './display-helpers';
import { shellProgramBuilt, startShell, waitForShellPage } from './harness/shell';

const SERVICE_PORT = 8473;
const DEBUG_PORT = 9473;
const PAGE_API = resolve(import.meta.dirname, '..', '..', '..', 'shell', 'PAGE_API.md');
const shellAnnouncesClosing = () => existsSync(PAGE_API) && readFileSync(PAGE_API, 'utf8').includes('app:closing');

const TEN = 'One. Two. Three. Four. Five. Six. Seven. Eight. Nine. Ten.';
const ROM = (verse: number) => ({ reference: `Romans 8:${verse}`, canonical: `ROM:8:${verse}`, book: 'Romans', chapter: 8, verse, text: `Romans 8:${verse}.`, confidence: 0.5 });

describe.skipIf(!shellProgramBuilt() || !shellAnnouncesClosing())('a long sermon survives the end of the program', () => {
  const exits: [string, (main: Page, stop: () => Promise<void>) => Promise<void>][] = [
    ['a signal', async (_main, stop) => stop()],
    [
      "main's close button",
      async (main, stop) => {
        await main.evaluate(() => setTimeout(() => document.querySelector<HTMLButtonElement>('[aria-label="Close window"]')?.click(), 0));
        await new Promise((r) => setTimeout(r, 5000));
        await stop();
      },
    ],
  ];

  let runs = 0;
  it.each(exits)('%s', { timeout: 180_000 }, async (_name, exit) => {
    // Ports of each case's own: the previous case's service and shell may still be letting go of theirs.
    const run = runs++;
    const service = await startHookedService(SERVICE_PORT + run);
    const shell = await startShell(service.url, DEBUG_PORT + run);
    try {
      await waitForShellPage(shell, '/control/');
      const browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
      const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
      // The page may not have chosen its session yet when it is first found: read it until it has.
      const readSession = () => main.evaluate(() => new URLSearchParams(location.search).get('session') ?? JSON.parse(localStorage.getItem('veltrane-session-id') ?? 'null'));
      let session = (await readSession()) as string | null;
      // A press before the page has settled can be lost: press again until the stream socket is open.
      await expect
        .poll(
          async () => {
            session ??= (await readSession()) as string | null;
            const open = session ? await pushToStream(service, session, { type: 'transcript_partial', text: '' }) : 0;
            if (open === 0) await main.evaluate(() => document.querySelector<HTMLButtonElement>('#go-live-button')?.click());
            return open;
          },
          { timeout: 40_000, interval: 2000 },
        )
        .toBeGreaterThan(0);
      if (!session) throw new Error('the console chose no session');
      const long = `${TEN} ${'And the word went out to every corner of the land. '.repeat(3200)}`;
      await pushToStream(service, session, { type: 'scripture', verses: [1, 2, 3, 4, 5].map(ROM), transcript: long, timestamp: 3, detection_latency_ms: 40 });
      const saved = async () => {
        const list = (await (await fetch(`${service.url}/api/sermons`)).json()) as { sermons?: { id: string }[] } | { id: string }[];
        const ids = (Array.isArray(list) ? list : (list.sermons ?? [])).map((s) => s.id).filter((id) => id.startsWith(`${session}:`));
        return ids.length ? ((await (await fetch(`${service.url}/api/sermons/${encodeURIComponent(ids[0])}`)).json()) as { transcript: string }) : null;
      };
      await expect.poll(saved, { timeout: 30_000 }).toBeTruthy();
      await pushToStream(service, session, { type: 'transcript', text: 'The closing prayer.', timestamp: 60 });
      await new Promise((r) => setTimeout(r, 300));
      await exit(main, () => shell.stop());
      await browser.close().catch(() => {});
      expect((await saved())?.transcript.endsWith('The closing prayer.')).toBe(true);
    } finally {
      await shell.stop();
      await service.stop();
    }
  });
});
