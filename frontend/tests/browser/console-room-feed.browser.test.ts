// The room as the service tells it, in Chromium against the stand-in with a display page open: a
// blank goes out at once whatever is held; an answer or a request given up that lands late, a move
// of the service crossing a press, a restart the console did not hear of and a console that loads
// while a verse is on air all show on the console's own display feed, and the console puts the room
// right (or takes what the service may do by itself). Each display page records everything it draws,
// so a verse flashed for one frame, a blank frame, or a verse drawn anew is seen.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { serviceHook, startListening } from './console-helpers';
import { consoleSteps, fatal } from './console-steps';
import {
  consoleBesideRoom,
  dragEmphasis,
  drawnText,
  focusNothing,
  genesis,
  markerShown,
  openRoom,
  pageNow,
  quiet,
  readerRow,
  roomEvents,
  roomShows,
  serviceHolds,
  shownOn,
  slowNext,
  watchMarker,
  watchRoom,
} from './console-room';

const PORT = 8673;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));
consoleSteps(() => ({ server, service, browser: chrome.browser }), 'FED');

const opened: Page[] = [];
afterEach(async () => {
  await serviceHook(service, 'slow', undefined, 'DELETE');
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});

/** A console and a display page of a new session; the display page records what it draws. */
async function consoleAndRoom() {
  const c = await consoleBesideRoom(chrome.browser, server, service, `FEED${++n}`.padEnd(6, 'Q'));
  opened.push(c.page, c.room);
  await watchRoom(c.room);
  const press = async (key: string) => {
    await focusNothing(c.page);
    await c.page.keyboard.press(key);
  };
  return { ...c, press };
}

describe('a blank never waits', () => {
  it('Escape blanks the room at once behind a step the service holds 8 s; the step landing after leaves it blank', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(4);
    await slowNext(service, c.session, 8);
    await c.press('ArrowRight');
    await expect.poll(async () => (await requestLog(service, `/api/scripture/override/${c.session}`)).length).toBe(2);
    const pressed = Date.now();
    const from = await pageNow(c.room);
    await c.press('Escape');
    await expect.poll(() => roomShows(c.room), { timeout: 15_000, interval: 20 }).toBe(null);
    const blankAfter = Date.now() - pressed;
    // The step lands 8 s after it was sent; the room shows nothing of it.
    await c.settlesOn({ program: null, live: false, output: false });
    await c.room.waitForTimeout(1000);
    expect(await roomEvents(c.room, from)).toEqual([null]);
    console.log(`Escape behind a step held 8 s: the room blank ${blankAfter} ms after the key`);
    expect(blankAfter).toBeLessThan(4000);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('the switch turned off blanks the room at once behind the switch turned on held 8 s; the late on does not light it', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(2);
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await c.settlesOn({ program: genesis(2), live: false, output: false });
    await serviceHook(service, 'slow', { path: `/api/control/${c.session}/output/on`, seconds: 8, times: 1 });
    await c.outputSwitch.click();
    await expect.poll(async () => (await requestLog(service, `/api/control/${c.session}/output/on`)).length).toBe(1);
    const from = await pageNow(c.room);
    const pressed = Date.now();
    await c.outputSwitch.click();
    await expect.poll(async () => (await serviceHolds(service, c.session)).output, { timeout: 15_000, interval: 20 }).toBe(false);
    const offAfter = Date.now() - pressed;
    // The held on lands, and output off goes again at once: the room may not stay lit.
    await c.settlesOn({ program: genesis(2), live: false, output: false });
    await c.roomHolds(null);
    const drawn = await roomEvents(c.room, from);
    console.log(`switch off behind an output on held 8 s: reached the service ${offAfter} ms after the click; the room drew ${JSON.stringify(drawn)}`);
    expect(offAfter).toBeLessThan(4000);
    expect(drawn.at(-1)).toBe(null);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a Present right after Escape leaves after one round trip of the service (the clear and output off go side by side)', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(4);
    await quiet(service, c.session);
    const mark = await requestLogMark(service);
    // Every screen request takes 1 s.
    for (const path of ['scripture/override', 'scripture/clear', 'output']) await slowNext(service, c.session, 1, 5, path);
    // The moment the page gets the click (the test driver's own click may come seconds after
    // Escape on a busy machine; that time is not the console's).
    await c.page.evaluate(() => document.addEventListener('click', () => { (window as any).__clickedAt = Date.now() / 1000; }, { capture: true }));
    await c.press('Escape');
    await readerRow(c.page, 6).present();
    await c.roomHolds(genesis(6));
    const clicked = await c.page.evaluate(() => (window as any).__clickedAt as number);
    const log = await requestLog(service, `/api/*/${c.session}*`, mark);
    const at = (path: string) => log.find((r) => r.path.endsWith(path))!.wall;
    const waited = at(`override/${c.session}`) - Math.max(clicked, at(`clear/${c.session}`));
    console.log(`a Present right after Escape left ${Math.round(waited * 1000)} ms after the clear and the click, the later (a request takes 1 s)`);
    expect(waited).toBeLessThan(1.7);
    await c.settlesOn({ program: genesis(6), live: true, output: true });
    expect(fatal(c.errors)).toEqual([]);
  });
});

describe('what lands late shows on the console, which puts the room right', () => {
  it('a clear given up after its 2 s and carried out after the next verse: the room goes blank, the console marks it and brings its verse back', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(2);
    // Held until released below, once the next verse is on air (a fixed delay can run out before
    // the press on a busy machine).
    await slowNext(service, c.session, 120, 1, 'scripture/clear');
    await c.press('Escape');
    await c.roomHolds(null);
    // The console gives up on the clear after 2 s; the operator goes on.
    await c.page.getByText('Failed to clear display').first().waitFor({ timeout: 15_000 });
    const from = await pageNow(c.room);
    await watchMarker(c.page);
    await readerRow(c.page, 3).present();
    await c.roomHolds(genesis(3));
    // The late clear lands, blanks the room, and the console brings verse 3 back.
    await serviceHook(service, 'slow', undefined, 'DELETE');
    await expect.poll(() => roomEvents(c.room, from), { timeout: 30_000 }).toContain(null);
    await c.roomHolds(genesis(3));
    await c.settlesOn({ program: genesis(3), live: true, output: true });
    expect(await markerShown(c.page)).toBe(true);
    expect(await c.page.locator('[data-monitor="live"]').getByText('Room not updated').count()).toBe(0);
    // Verse 3, blanked by the late clear, and back.
    expect(await roomEvents(c.room, from)).toEqual([genesis(3), null, genesis(3)]);
    expect(fatal(c.errors)).toEqual([]);
  });
});

describe('the operator\'s press stands over a move of the service that crosses it', () => {
  it.each([
    ['a translation change', 'translation'],
    ['an advance', 'advance'],
    ['an Auto detection', 'detect'],
  ])('%s while a Present is held: the Present ends on air, and the console draws the text the room draws', { timeout: 120_000 }, async (_name, move) => {
    const c = await consoleAndRoom();
    await startListening(c.page, service, c.session);
    await serviceHook(service, `detect/${c.session}`, { verses: [{ reference: genesis(1), confidence: 0.92 }, { reference: genesis(2), confidence: 0.85 }], transcript: 'in the beginning' });
    await c.page.getByText(`Live: ${genesis(1)}`).first().waitFor();
    // (The switch was never pressed: the service keeps it as it starts.)
    await c.settlesOn({ program: genesis(1), live: true, output: null });
    await slowNext(service, c.session, 1.5);
    await readerRow(c.page, 5).present();
    await expect.poll(async () => (await requestLog(service, `/api/scripture/override/${c.session}`)).length).toBe(1);
    if (move === 'translation') await serviceHook(service, `translation/${c.session}`, { code: 'esv' });
    else if (move === 'advance') await serviceHook(service, `advance/${c.session}`, { index: 1 });
    else await serviceHook(service, `detect/${c.session}`, { verses: [{ reference: genesis(7), confidence: 0.92 }], transcript: 'and God made the firmament' });
    await c.roomHolds(genesis(5));
    await c.settlesOn({ program: genesis(5), live: true, output: null });
    const [onConsole, inRoom] = await Promise.all([drawnText(c.page, '[data-monitor="live"]'), drawnText(c.room)]);
    expect(onConsole).toBe(inRoom);
    if (move === 'translation') expect(inRoom).toMatch(/^\[ESV\] /);
    expect(fatal(c.errors)).toEqual([]);
  });
});

describe('a restart, and a console that loads', () => {
  it('a restart the console did not hear of (not listening): the verse goes back to the service, a new display window shows it, and the switch off and on works', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(8);
    await serviceHook(service, 'restart', {});
    // The service is told the verse again; the room keeps it all along.
    await expect.poll(async () => (await serviceHolds(service, c.session)).program, { timeout: 15_000 }).toBe(genesis(8));
    await c.settlesOn({ program: genesis(8), live: true, output: null });
    const late = await openRoom(chrome.browser, server, service, c.session, 2);
    opened.push(late.page);
    await c.roomHolds(genesis(8), late.page);
    await c.page.bringToFront();
    await c.outputSwitch.click();
    await c.roomHolds(null);
    await c.outputSwitch.click();
    await c.roomHolds(genesis(8));
    await c.roomHolds(genesis(8), late.page);
    await c.settlesOn({ program: genesis(8), live: true, output: true });
    expect(fatal(c.errors)).toEqual([]);
  });

  it('a console that loads while a verse is on air takes it with its emphasis; Start Listening then leaves the room alone', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(1);
    await dragEmphasis(c.page);
    await expect.poll(() => c.room.locator('[data-emphasis]').count(), { timeout: 15_000 }).toBeGreaterThan(0);
    await quiet(service, c.session);
    const from = await pageNow(c.room);
    await c.page.reload();
    await c.page.locator('[data-panel="bible-reader"] [data-verse-key="GEN:1:8"]').waitFor();
    await expect.poll(() => shownOn(c.page), { timeout: 15_000 }).toEqual({ program: genesis(1), staged: null, live: true, emphasis: 'Emphasis' });
    await startListening(c.page, service, c.session);
    await c.settlesOn({ program: genesis(1), live: true, output: null });
    await c.room.waitForTimeout(1000);
    expect(await roomEvents(c.room, from)).toEqual([]);
    expect(await c.room.locator('[data-emphasis]').count()).toBeGreaterThan(0);
    expect(fatal(c.errors)).toEqual([]);
  });

  it('Save sermon while not listening leaves the room as it is: no blank frame, no verse drawn anew', { timeout: 90_000 }, async () => {
    const c = await consoleAndRoom();
    await c.present(3);
    await quiet(service, c.session);
    const from = await pageNow(c.room);
    await c.page.getByRole('button', { name: 'Save sermon' }).click();
    const save = c.page.getByRole('dialog', { name: 'Save this sermon?' });
    await save.getByLabel('Title').fill('In the beginning');
    await save.getByRole('button', { name: 'Save sermon' }).click();
    await c.page.getByRole('dialog', { name: 'Sermon saved' }).waitFor();
    await c.page.keyboard.press('Escape');
    await c.settlesOn({ program: genesis(3), live: true, output: null });
    await c.room.waitForTimeout(1000);
    expect(await roomEvents(c.room, from)).toEqual([]);
    expect(fatal(c.errors)).toEqual([]);
  });
});
