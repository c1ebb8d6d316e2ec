// The console and the room, in Chromium against the stand-in with a display page open: what the
// console says is what the audience sees, a press means what the console showed when it was made
// however slow the service answers, and a key held down is one press.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { fatal } from './console-steps';
import {
  SWITCH,
  focusNothing,
  genesis,
  loseFocus,
  onAirAt,
  openConsole,
  openRoom,
  quiet,
  readerRow,
  realFocus,
  roomShows,
  serviceHolds,
  shownOn,
  slowNext,
} from './console-room';

const PORT = 8647;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

const opened: Page[] = [];
afterEach(async () => {
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});

/** A console and a display page of a new session. */
async function consoleAndRoom() {
  const session = `ROOM${++n}`.padEnd(6, 'Q');
  const { page, errors } = await openConsole(chrome.browser, server, service, session);
  const room = await openRoom(chrome.browser, server, service, session);
  opened.push(page, room.page);
  await page.bringToFront();
  const onService = () => serviceHolds(service, session);
  const overrides = async () => (await requestLog(service, `/api/scripture/override/${session}`)).map((r) => r.body?.reference);
  const now = async () => ({ console: await shownOn(page), service: await onService() });
  /** Once the service is quiet, waits until the console and the service hold what is expected. */
  const settlesOn = async (expected: (s: Awaited<ReturnType<typeof now>>) => unknown, to: unknown) => {
    await quiet(service, session);
    await expect.poll(async () => expected(await now()), { timeout: 15_000 }).toEqual(to);
  };
  /** Waits until the room shows the reference (null: the watermark), and reads it again a moment later (settle the service first when it passes through that state). */
  const roomHolds = async (reference: string | null) => {
    await expect.poll(() => roomShows(room.page), { timeout: 10_000 }).toBe(reference);
    await room.page.waitForTimeout(500);
    expect(await roomShows(room.page)).toBe(reference);
  };
  const outputSwitch = page.getByRole('switch', { name: SWITCH });
  return { page, errors, room: room.page, session, onService, overrides, settlesOn, roomHolds, outputSwitch };
}

describe('the room sees what the console says', () => {
  it('switch off and on, a step while blanked, a Present that puts a blanked display live, a display opened while a verse is on air', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await readerRow(c.page, 4).present();
    await c.roomHolds(genesis(4));

    await c.outputSwitch.click();
    await c.page.getByText('Display blanked', { exact: true }).waitFor();
    await c.roomHolds(null);
    // A step while blanked changes the Program; the room stays blank.
    await focusNothing(c.page);
    await c.page.keyboard.press('ArrowRight');
    await c.page.locator('[data-verse-key="GEN:1:5"][aria-current="true"]').waitFor();
    await c.settlesOn((s) => s.service, { program: genesis(5), output: false });
    await c.roomHolds(null);
    // Output on shows the Program verse again.
    await c.outputSwitch.click();
    await c.roomHolds(genesis(5));
    await c.settlesOn((s) => s.console, { program: genesis(5), staged: null, live: true });

    // A Present while blanked puts the verse on air and the output live.
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await readerRow(c.page, 7).present();
    await c.roomHolds(genesis(7));
    await c.settlesOn((s) => s, { console: { program: genesis(7), staged: null, live: true }, service: { program: genesis(7), output: true } });

    // A display window opened now shows the verse on air, not the watermark.
    const late = await openRoom(chrome.browser, server, service, c.session, 2);
    opened.push(late.page);
    await expect.poll(() => roomShows(late.page), { timeout: 10_000 }).toBe(genesis(7));
    expect(fatal([...c.errors, ...late.errors])).toEqual([]);
  });
});

describe('a press means what the console showed when it was made', () => {
  it.each([
    ['a Present of another verse', (c: Awaited<ReturnType<typeof consoleAndRoom>>) => readerRow(c.page, 8).present()],
    ['the switch turned off', (c: Awaited<ReturnType<typeof consoleAndRoom>>) => c.outputSwitch.click()],
    [
      'a step',
      async (c: Awaited<ReturnType<typeof consoleAndRoom>>) => {
        await focusNothing(c.page);
        await c.page.keyboard.press('ArrowRight');
      },
    ],
  ])('a slow Take, then %s, then Take again while the verse shows staged: the staged verse is on air and the output live', { timeout: 90_000 }, async (_n, press) => {
    const c = await consoleAndRoom();
    await readerRow(c.page, 4).present();
    await c.roomHolds(genesis(4));
    await readerRow(c.page, 6).stage();
    await c.page.getByText('Staged', { exact: true }).waitFor();
    await slowNext(service, c.session, 2);
    await c.page.getByRole('button', { name: /^Take/ }).click();
    await press(c);
    expect((await shownOn(c.page)).staged).toBe(genesis(6));
    await c.page.getByRole('button', { name: /^Take/ }).click();
    await c.settlesOn((s) => ({ console: s.console, onAir: onAirAt(s.service) }), { console: { program: genesis(6), staged: null, live: true }, onAir: genesis(6) });
    await c.roomHolds(genesis(6));
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a switch press that Escape overtakes behind a slow Present still turns the output off, after the clear', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await readerRow(c.page, 4).present();
    await c.roomHolds(genesis(4));
    await slowNext(service, c.session, 2);
    await readerRow(c.page, 5).present();
    await c.outputSwitch.click();
    await focusNothing(c.page);
    await c.page.keyboard.press('Escape');
    await c.roomHolds(null);
    await c.settlesOn((s) => s, { console: { program: null, staged: null, live: false }, service: { program: null, output: false } });
    // Output on: nothing on air, the room stays blank; the next verse shows.
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await readerRow(c.page, 6).present();
    await c.roomHolds(genesis(6));
    expect(fatal(c.errors)).toEqual([]);
  });
});

describe('a key held down is one press', () => {
  it('Space held with the focus on the output switch, the window losing the focus mid-hold: one Take, the switch untouched', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    const other = await c.page.context().newPage();
    await realFocus(c.page);
    await realFocus(other);
    await c.page.bringToFront();
    await readerRow(c.page, 4).stage();
    await c.page.getByText('Staged', { exact: true }).waitFor();
    await c.outputSwitch.focus();
    await c.page.keyboard.down(' ');
    await c.roomHolds(genesis(4));
    await loseFocus(c.page, other);
    // The key is still down: its repeats, then its release.
    for (let i = 0; i < 5; i++) {
      await c.page.waitForTimeout(40);
      await c.page.keyboard.down(' ');
    }
    await c.page.keyboard.up(' ');
    await c.page.waitForTimeout(500);
    expect(await c.outputSwitch.getAttribute('aria-checked')).toBe('true');
    await c.settlesOn((s) => s, { console: { program: genesis(4), staged: null, live: true }, service: { program: genesis(4), output: null } });
    await c.roomHolds(genesis(4));
    expect(await c.overrides()).toEqual([genesis(4)]);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('Enter held on a Bible Reader verse presents it once; Enter held on the output switch turns it once', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    const hold = async (times: number) => {
      await c.page.keyboard.down('Enter');
      for (let i = 0; i < times; i++) {
        await c.page.waitForTimeout(35);
        await c.page.keyboard.down('Enter');
      }
      await c.page.keyboard.up('Enter');
    };
    await readerRow(c.page, 8).select();
    await hold(10);
    await c.roomHolds(genesis(8));
    expect(await c.overrides()).toEqual([genesis(8)]);

    await c.outputSwitch.focus();
    await hold(5);
    await c.page.getByText('Display blanked', { exact: true }).waitFor();
    await c.settlesOn((s) => s.service, { program: genesis(8), output: false });
    await c.roomHolds(null);
    expect(fatal(c.errors)).toEqual([]);
  });
});
