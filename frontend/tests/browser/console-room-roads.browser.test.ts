// Every road that changes what the room shows, in Chromium against the stand-in with a display
// page open: what the operator sees on the console's Live monitor and switch is what the room shows
// and what the service holds, once the service has answered.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { serviceHook, startListening } from './console-helpers';
import { consoleSteps, fatal } from './console-steps';
import { consoleBesideRoom, dragEmphasis, focusNothing, genesis, openRoom, quiet, readerRow, serviceHolds, shownOn, slowNext } from './console-room';

const PORT = 8661;
// What the room shows of John 3:16 and 3:17 (the stand-in's texts).
const JOHN_3_16 = 'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.';
const JOHN_3_17 = 'For God sent not his Son into the world to condemn the world; but that the world through him might be saved.';
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));
const { openSettingsTab } = consoleSteps(() => ({ server, service, browser: chrome.browser }), 'RDS');

const opened: Page[] = [];
afterEach(async () => {
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});

async function consoleAndRoom() {
  const c = await consoleBesideRoom(chrome.browser, server, service, `ROAD${++n}`.padEnd(6, 'Q'));
  opened.push(c.page, c.room);
  return c;
}

describe('every road brings the room to what the console says', () => {
  it('Escape, then a Full-log row: the verse is on the Program, dimmed on the console and blank in the room, until the switch', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(4);
    await focusNothing(c.page);
    await c.page.keyboard.press('Escape');
    await c.roomHolds(null);
    await c.settlesOn({ program: null, live: false, output: false });
    await c.page.getByRole('button', { name: /Full log/ }).click();
    await c.page.locator('[aria-label="Broadcast history"] li button', { hasText: genesis(4) }).click();
    await c.page.getByText(`Re-broadcasting: ${genesis(4)}`).waitFor();
    await c.settlesOn({ program: genesis(4), live: false, output: false });
    await c.roomHolds(null);
    await focusNothing(c.page);
    await c.page.keyboard.press('ArrowRight');
    await c.settlesOn({ program: genesis(5), live: false, output: false });
    await c.roomHolds(null);
    await c.outputSwitch.click();
    await c.roomHolds(genesis(5));
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a detection in Auto while blanked puts the output live; a step after it reaches the room', { timeout: 120_000 }, async () => {
    const c = await consoleAndRoom();
    await startListening(c.page, service, c.session);
    await c.present(4);
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await c.settlesOn({ program: genesis(4), live: false, output: false });
    const detected = await serviceHook(service, `detect/${c.session}`, { verses: [{ reference: 'John 3:16', confidence: 0.92 }], transcript: 'for God so loved the world' });
    expect(detected.program).toBe('John 3:16');
    await c.page.getByText('Output live', { exact: true }).waitFor();
    await c.roomHolds(JOHN_3_16);
    await c.settlesOn({ program: 'John 3:16', live: true, output: true });
    await focusNothing(c.page);
    await c.page.keyboard.press('ArrowRight');
    await c.roomHolds(JOHN_3_17);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('→ held against a slow service sends one step at a time; the switch turned off after it goes at once, beside the step in flight', { timeout: 120_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(4);
    const before = await requestLogMark(service);
    await slowNext(service, c.session, 0.7, 40);
    await focusNothing(c.page);
    await c.page.keyboard.down('ArrowRight');
    for (let i = 0; i < 20; i++) {
      await c.page.waitForTimeout(40);
      await c.page.keyboard.down('ArrowRight');
    }
    await c.page.keyboard.up('ArrowRight');
    const held = (await requestLog(service, `/api/scripture/override/${c.session}`, before)).length;
    const click = await requestLogMark(service);
    const clickedAt = Date.now();
    await c.outputSwitch.click();
    await expect.poll(async () => (await serviceHolds(service, c.session)).output, { timeout: 30_000 }).toBe(false);
    const waited = Date.now() - clickedAt;
    // After the click, output off goes before any further step.
    const after = (await requestLog(service, `/api/*/${c.session}*`, click)).map((r) => r.path.split('/').slice(-2).join('/'));
    expect(after.slice(0, 2), after.join(', ')).toEqual([`${c.session}/key`, 'output/off']);
    await serviceHook(service, 'slow', undefined, 'DELETE');
    // The step out when the switch was pressed lands after it: the Program is what the console shows once all is answered.
    await quiet(service, c.session);
    const program = (await shownOn(c.page)).program;
    await c.settlesOn({ program, live: false, output: false });
    await c.roomHolds(null);
    console.log(`held → for 0.8 s: ${held} step request(s) out meanwhile; output off reached the service ${waited} ms after the click`);
    expect(held).toBeLessThanOrEqual(4);
    expect(fatal(c.errors)).toEqual([]);
  });

  it("the settings' Reset session with a verse on air clears the room with the console", { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(6);
    await openSettingsTab(c.page, 'Data & Reset');
    await c.page.getByRole('button', { name: 'Reset session data' }).click();
    await c.page.getByRole('button', { name: 'Confirm reset' }).click();
    await c.roomHolds(null);
    // (The switch was never pressed: the service keeps it as it starts.)
    await c.settlesOn({ program: null, live: true, output: null });
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a saved sermon starts the next one with the verse still on air; blank and unblank bring it back to the room', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(3);
    await c.page.getByRole('button', { name: 'Save sermon' }).click();
    const save = c.page.getByRole('dialog', { name: 'Save this sermon?' });
    await save.getByLabel('Title').fill('In the beginning');
    await save.getByRole('button', { name: 'Save sermon' }).click();
    await c.page.getByRole('dialog', { name: 'Sermon saved' }).waitFor();
    await c.page.keyboard.press('Escape');
    await c.settlesOn({ program: genesis(3), live: true, output: null });
    await c.roomHolds(genesis(3));
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await c.outputSwitch.click();
    await c.roomHolds(genesis(3));
    // A display window opened now shows it too.
    const late = await openRoom(chrome.browser, server, service, c.session, 2);
    opened.push(late.page);
    await c.roomHolds(genesis(3), late.page);
    await c.page.bringToFront();
    expect(fatal(c.errors)).toEqual([]);
  });

  it('the service restarts: the room keeps the verse, the console tells the service again, and a new display window shows it', { timeout: 120_000 }, async () => {
    const c = await consoleAndRoom();
    await startListening(c.page, service, c.session);
    await c.present(8);
    await serviceHook(service, 'restart', {});
    // The display page's link comes back to a service that holds nothing: it keeps what it showed.
    await c.roomHolds(genesis(8));
    // (A service that starts anew has its output live; the console had no need to switch it.)
    await c.settlesOn({ program: genesis(8), live: true, output: null });
    await c.roomHolds(genesis(8));
    const late = await openRoom(chrome.browser, server, service, c.session, 2);
    opened.push(late.page);
    await c.roomHolds(genesis(8), late.page);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('the emphasis reaches the room, and a display that reconnects or opens later draws it too', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(1);
    await dragEmphasis(c.page);
    await c.page.getByTitle('Clear emphasis').waitFor();
    const emphasis = (on: Page) => on.locator('[data-emphasis]').allTextContents();
    await expect.poll(() => emphasis(c.room), { timeout: 15_000 }).not.toEqual([]);
    const drawn = await emphasis(c.room);
    await serviceHook(service, `drop/${c.session}`, { target: 'display' });
    await expect.poll(() => emphasis(c.room), { timeout: 15_000 }).toEqual(drawn);
    const late = await openRoom(chrome.browser, server, service, c.session, 2);
    opened.push(late.page);
    await expect.poll(() => emphasis(late.page), { timeout: 15_000 }).toEqual(drawn);
    // Cleared on the console: gone from both.
    // (Its window is behind the display's, which takes the pointer; the pill is clicked where it is.)
    await c.page.getByTitle('Clear emphasis').dispatchEvent('click');
    await expect.poll(() => Promise.all([emphasis(c.room), emphasis(late.page)]), { timeout: 15_000 }).toEqual([[], []]);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a refused output on is tried again; meanwhile the Live monitor marks the room as not updated', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(2);
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await serviceHook(service, 'fail', { path: `/api/control/${c.session}/output/on`, status: 503, times: 2 });
    await c.outputSwitch.click();
    const mark = c.page.locator('[data-monitor="live"]').getByText('Room not updated');
    await mark.waitFor({ timeout: 15_000 });
    await c.roomHolds(genesis(2));
    await mark.waitFor({ state: 'detached', timeout: 15_000 });
    await c.settlesOn({ program: genesis(2), live: true, output: true });
    expect(fatal(c.errors)).toEqual([]);
  });
});
