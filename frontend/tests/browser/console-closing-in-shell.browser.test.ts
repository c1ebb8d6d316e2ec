// Ending the program, leaving the console or reloading it while a long sermon is running, in the real
// shell: the console answers the shell's closing event only once its last save is answered, saves
// before it follows its own links, and keeps what a reload cuts off for the next console to send, so
// the sermon is kept to its last word whichever way out is taken. Runs where the shell is built and
// announces its closing event.
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { chromium, type Page } from 'playwright-core';
import { pushToStream } from './console-helpers';
import { startHookedService } from './display-helpers';
import { startService, type StandInService } from './harness/service';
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

/**
 * Attaches to the shell's console, goes live and has a sermon of over 150 KiB saved once; gives the
 * console, its session and the saved sermon's id.
 */
async function liveWithLongSermon(shell: RunningShell, service: StandInService) {
  await waitForShellPage(shell, '/control/');
  const browser = await chromium.connectOverCDP(shell.cdpUrl, { noDefaults: true });
  const main = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().includes('/control/'))!;
  // The page may not have chosen its session yet when it is first found: read it until it has.
  const readSession = () => main.evaluate(() => new URLSearchParams(location.search).get('session') ?? JSON.parse(localStorage.getItem('veltrane-session-id') ?? 'null'));
  await expect.poll(readSession, { timeout: 30_000 }).toBeTruthy();
  const session = (await readSession()) as string;
  await goLive(main, service, session);
  await pushSermon(service, session, `${TEN} ${'And the word went out to every corner of the land. '.repeat(3200)}`);
  await expect.poll(async () => (await savedSermons(service, session)).size, { timeout: 30_000 }).toBe(1);
  const [sermonId] = (await savedSermons(service, session)).keys();
  return { browser, main, session, sermonId };
}

/** Holds the stand-in's answers to sermon saves for `seconds` (the next `times` saves). */
const holdSaves = (service: StandInService, seconds: number, times = 5) =>
  fetch(`${service.url}/__test__/slow`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path: '/api/sermons/*', method: 'POST', seconds, times }),
  });

/** Clicks main's own close button (its custom title bar's), from a timer so the evaluation answers first. */
const clickClose = (main: Page) =>
  main.evaluate(() => setTimeout(() => document.querySelector<HTMLButtonElement>('[aria-label="Close window"]')?.click(), 0));

/** Pushes a sermon long enough to be auto-saved: five verses and `transcript`. */
const pushSermon = (service: StandInService, session: string, transcript: string) =>
  pushToStream(service, session, { type: 'scripture', verses: [1, 2, 3, 4, 5].map(ROM), transcript, timestamp: 3, detection_latency_ms: 40 });

describe.skipIf(!shellProgramBuilt() || !shellAnnouncesClosing())('a long sermon survives the end of the program', () => {
  const exits: [string, (run: Run) => Promise<void>][] = [
    ['a signal', async ({ shell }) => shell.stop()],
    [
      "main's close button with a display window open",
      async ({ main, shell, session }) => {
        // The normal state at the end of a service: the projector still shows the verse.
        await main.evaluate((id) => (window as any).__VELTRANE_SHELL__.invoke('open_display_window', { session: id }), session);
        await clickClose(main);
        await expect.poll(() => shell.exited(), { timeout: 15_000 }).toBe(true);
      },
    ],
    [
      'a second close 0.3 s into the exit, the save held 1.5 s',
      async ({ main, shell, service, session }) => {
        await main.evaluate((id) => (window as any).__VELTRANE_SHELL__.invoke('open_display_window', { session: id }), session);
        await holdSaves(service, 1.5);
        await clickClose(main);
        await new Promise((r) => setTimeout(r, 300));
        await clickClose(main).catch(() => {});
        await expect.poll(() => shell.exited(), { timeout: 15_000 }).toBe(true);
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
      const { browser, main, session, sermonId } = await liveWithLongSermon(shell, service);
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

/** Ends the processes of the program that answer on this DevTools port (the instance a restart started). */
function endInstancesOn(debugPort: number): void {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:${debugPort}`))
        process.kill(Number(pid), 'SIGKILL');
    } catch {
      // gone, or not ours to read
    }
  }
}

// "Reset & relaunch" during a sermon, with the service where the program's own service runs
// (port 8000, which the reset frees): the console saves the sermon's last line before the service
// stops, and the copies of unsent sermons in storage are kept for the next console.
describe.skipIf(!shellProgramBuilt() || !shellAnnouncesClosing())('a reset in the middle of a sermon', () => {
  it('saves the last line before the service stops and keeps the kept copies', { timeout: 240_000 }, async () => {
    const DEBUG = DEBUG_PORT + 50;
    const state = mkdtempSync(join(tmpdir(), 'veltrane-reset-state-'));
    const env = { VELTRANE_TEST_HOOKS: '1', VELTRANE_STANDIN_STATE_FILE: join(state, 'state.json') };
    let service = await startService(8000, env);
    const shell = await startShell(service.url, DEBUG);
    try {
      const { browser, main, session, sermonId } = await liveWithLongSermon(shell, service);
      // A copy an earlier console could not send, waiting in storage for the next one.
      const kept = `${session}:kept-copy`;
      await main.evaluate((id) => {
        const record = { title: 'Kept', transcript: 'A kept sermon.', scriptures: [], ended_at: Date.now(), auto_saved: true };
        localStorage.setItem('veltrane-unsent-sermon', JSON.stringify({ [id]: { record, kept_at: Date.now() } }));
      }, kept);
      await pushToStream(service, session, { type: 'transcript', text: 'The closing prayer.', timestamp: 60 });
      await new Promise((r) => setTimeout(r, 300));

      await main.evaluate(() =>
        setTimeout(() => (window as any).__VELTRANE_SHELL__.invoke('reset_app_data', { wipeModels: false, wipeAll: false, quit: false }), 0),
      );
      await expect.poll(() => shell.exited(), { timeout: 20_000 }).toBe(true);
      await browser.close().catch(() => {});
      // The reset ended the service; one started again on the same stored state answers the next console.
      await service.stop();
      service = await startService(8000, env);
      const saved = (await savedSermons(service, session)).get(sermonId);
      expect(saved?.transcript.length).toBeGreaterThan(150 * 1024);
      expect(saved?.transcript.endsWith('The closing prayer.')).toBe(true);
      // The relaunched console found the kept copy and sent it.
      await expect
        .poll(async () => (await fetch(`${service.url}/api/sermons/${encodeURIComponent(kept)}`)).status, { timeout: 90_000 })
        .toBe(200);
    } finally {
      endInstancesOn(DEBUG);
      await shell.stop();
      await service.stop();
      rmSync(state, { recursive: true, force: true });
    }
  });
});
