// Steps shared by the tests of the console and the room: a console of its own session beside a
// display page of that session, what each of them and the stand-in show, and slow answers.
import type { Browser, Page } from 'playwright-core';
import { expect } from 'vitest';
import { newPage } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import type { Shown } from '../../src/features/console/controller/pressMeaning.testkit';
import { quiet, serviceHook } from './console-helpers';

export { quiet };
import { waitForDisplays } from './display-helpers';

/** The stand-in's texts of Genesis 1:1-3; every other verse of Genesis reads "Genesis <c>:<v> (stand-in text).". */
const KNOWN = [
  'In the beginning God created the heaven and the earth.',
  'And the earth was without form, and void; and darkness was upon the face of the deep.',
  'And God said, Let there be light: and there was light.',
];
export const genesis = (n: number) => `Genesis 1:${n}`;
/** The reference of a verse of Genesis shown with its text. */
export const referenceOf = (text: string | null | undefined): string | null => {
  if (!text) return null;
  // A translation marks the stand-in's text ("[ESV] In the beginning ...").
  text = text.replace(/^\[[A-Z]+\] /, '');
  const known = KNOWN.indexOf(text);
  return known >= 0 ? genesis(known + 1) : (/^(Genesis \d+:\d+) \(stand-in text\)\.$/.exec(text)?.[1] ?? text);
};

export type { Shown };

export const SWITCH = 'Audience display output (live or blanked)';

/** The console's screen as read in the page: the switch, the staged verse's text, the Program verse's key in the Bible Reader, the emphasis pill. */
interface RawShown {
  live: boolean;
  staged: string | null;
  key: string | null;
  emphasis: string | null;
}

/** Runs in the page (passed as source): reads the console's screen. */
function rawShown(label: string): RawShown {
  const live = document.querySelector(`[role="switch"][aria-label="${label}"]`)?.getAttribute('aria-checked') === 'true';
  const preview = document.querySelector('[data-monitor="preview"]');
  const staged = Array.from(preview?.querySelectorAll('span') ?? []).some((s) => s.textContent === 'Staged');
  const key = document.querySelector('[data-panel="bible-reader"] [aria-current="true"]')?.getAttribute('data-verse-key') ?? null;
  const emphasis = document.querySelector('[data-monitor="live"] button[title="Clear emphasis"]')?.textContent ?? null;
  return { live, staged: staged ? (preview?.querySelector('[data-verse-body]')?.textContent ?? null) : null, key, emphasis };
}

/** The stand-in's books by code, as references name them. */
const BOOK_NAMES: Record<string, string> = { GEN: 'Genesis', PSA: 'Psalms', JHN: 'John', ROM: 'Romans' };

const fromRaw = (raw: RawShown): Shown => ({
  program: raw.key ? `${BOOK_NAMES[raw.key.split(':')[0]] ?? raw.key.split(':')[0]} ${raw.key.split(':').slice(1).join(':')}` : null,
  staged: raw.staged === null ? null : referenceOf(raw.staged),
  live: raw.live,
  // Left out when there is none, so a picture without emphasis equals one that does not name it.
  ...(raw.emphasis ? { emphasis: raw.emphasis } : {}),
});

/** Reads the console as the operator sees it (the Program verse as the Bible Reader marks it). */
export async function shownOn(page: Page): Promise<Shown> {
  return fromRaw(await page.evaluate(rawShown, SWITCH));
}

/** A key or click event the page got, with what the console showed as it came, before any of the page's handlers. */
export interface Press {
  type: 'keydown' | 'keyup' | 'click';
  key: string | null;
  repeat: boolean;
  /** A click's count: 0 for one a key made. */
  detail: number;
  /** The control's accessible name, else its text (the control: the closest button, link or list item). */
  target: string;
  shown: Shown;
}

/**
 * Records every key and click event of the page with what the console showed at that moment, from a
 * listener that comes before all of the page's own (call before the page loads).
 */
export async function recordPresses(page: Page): Promise<void> {
  await page.addInitScript({
    content: `(() => {
      const shown = ${rawShown.toString()};
      const events = (window.__presses = []);
      for (const type of ['keydown', 'keyup', 'click']) {
        window.addEventListener(type, (e) => {
          const hit = e.target instanceof Element ? e.target : null;
          const el = hit ? (hit.closest('button, [role="button"], [role="switch"], a, li') ?? hit) : null;
          const target = el ? (el.getAttribute('aria-label') ?? (el.textContent ?? '').trim().slice(0, 40)) : '';
          events.push({ type, key: e.key ?? null, repeat: !!e.repeat, detail: e.detail ?? 0, target, shown: shown(${JSON.stringify(SWITCH)}) });
        }, true);
      }
    })();`,
  });
}

/** The events recorded since the last call. */
export async function takePresses(page: Page): Promise<Press[]> {
  const raw = await page.evaluate(() => (window as unknown as { __presses: Array<Omit<Press, 'shown'> & { shown: RawShown }> }).__presses.splice(0));
  return raw.map((e) => ({ ...e, shown: fromRaw(e.shown) }));
}

/** The reference a display page shows, or null for the watermark. */
export async function roomShows(display: Page): Promise<string | null> {
  const text = await display.evaluate(() => (document.querySelector('[data-watermark]') ? null : (document.querySelector('[data-verse-body]')?.textContent ?? null)));
  return referenceOf(text);
}

/** What the stand-in holds: the reference on air and the output switch (null before any). */
export async function serviceHolds(service: StandInService, session: string): Promise<{ program: string | null; output: boolean | null }> {
  const s = await serviceHook(service, `console/${session}`, undefined, 'GET');
  return { program: s.program, output: s.output_live };
}

/** The words a page draws emphasised (on a console, in its Live monitor), joined; null for none. */
export async function emphasisOn(page: Page, within = 'body'): Promise<string | null> {
  const words = await page.locator(`${within} [data-emphasis]`).allTextContents();
  return words.length > 0 ? words.join('|') : null;
}

/** What reaches the room by the service's state: the Program while the output is not off. */
export const onAirAt = (s: { program: string | null; output: boolean | null }) => (s.output !== false ? s.program : null);

/** Holds the next screen requests of the session (overrides, clears, the output switch) for the given seconds each. */
export async function slowNext(service: StandInService, session: string, seconds: number, times = 1, path = 'scripture/override'): Promise<void> {
  const paths: Record<string, string> = {
    'scripture/override': `/api/scripture/override/${session}`,
    'scripture/clear': `/api/scripture/clear/${session}`,
    output: `/api/control/${session}/output/*`,
  };
  await serviceHook(service, 'slow', { path: paths[path] ?? path, seconds, times });
}

/** A console of a new session in a window of 1440 by 900, with the Bible Reader at Genesis 1. */
export async function openConsole(browser: Browser, server: StaticServer, service: StandInService, session: string, beforeLoad?: (page: Page) => Promise<void>) {
  const { page, errors } = await newPage(browser, { backendUrl: service.url });
  await beforeLoad?.(page);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.locator('[data-panel="bible-reader"] [data-verse-key="GEN:1:8"]').waitFor();
  return { page, errors };
}

/** A display page of the session (its own window). */
export async function openRoom(browser: Browser, server: StaticServer, service: StandInService, session: string, displays = 1) {
  const { page, errors } = await newPage(browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 960, height: 540 });
  await page.goto(`${server.url}/display?session=${session}`);
  await waitForDisplays(service, session, displays);
  return { page, errors };
}

/** The Bible Reader's row of a verse, and its buttons (shown while the row is hovered or focused). */
export function readerRow(page: Page, n: number) {
  const row = page.locator(`[data-panel="bible-reader"] [data-verse-key="GEN:1:${n}"]`);
  // The row shows its buttons while hovered or while it holds the focus; the Reader may scroll it
  // away from under the mouse (to a new Program verse), so the row is focused first and the click
  // tried again.
  const button = async (name: string) => {
    const control = row.getByRole('button', { name });
    for (let attempt = 1; ; attempt++) {
      await row.scrollIntoViewIfNeeded();
      await row.focus();
      try {
        await control.click({ timeout: 3000 });
        return;
      } catch (err) {
        if (attempt === 4) throw err;
      }
    }
  };
  return {
    row,
    present: () => button(`Present ${genesis(n)} to the audience`),
    stage: () => button(`Preview ${genesis(n)}`),
    queue: () => button(`Add ${genesis(n)} to Deck`),
    /** Selects the verse with a click on its text; the row then has the focus. */
    select: async () => {
      for (let attempt = 1; ; attempt++) {
        await row.scrollIntoViewIfNeeded();
        try {
          await row.locator('span').nth(1).click({ timeout: 3000 });
          await page.locator(`[data-verse-key="GEN:1:${n}"][aria-selected="true"]`).waitFor({ timeout: 3000 });
          return;
        } catch (err) {
          if (attempt === 4) throw err;
        }
      }
    },
  };
}

/** Moves the focus off every control, so that keys reach the page itself. */
export const focusNothing = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

/**
 * Lets the window lose the focus and get it back, for real: the console and a page of its own
 * browser window take turns in front (the pages must have their focus emulation off, see `realFocus`).
 */
export async function loseFocus(page: Page, other: Page): Promise<void> {
  await other.bringToFront();
  await page.waitForFunction(() => !document.hasFocus());
  await page.bringToFront();
  await page.waitForFunction(() => document.hasFocus());
}

/** Turns the page's focus emulation off, so that another page brought to front takes its focus. */
export async function realFocus(page: Page): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
}

/**
 * Starts recording what a display page draws: every change of the verse it shows (or of the
 * watermark), even for one frame, with the page's time. Read with `roomEvents`.
 */
export async function watchRoom(display: Page): Promise<void> {
  await display.evaluate(() => {
    const w = window as unknown as { __room?: Array<{ at: number; text: string | null }> };
    const events: Array<{ at: number; text: string | null }> = (w.__room = []);
    let last: { body: Element | null; text: string | null } | null = null;
    const note = () => {
      // A verse drawn anew is a new body element, even with the same text.
      const body = document.querySelector('[data-watermark]') ? null : document.querySelector('[data-verse-body]');
      const text = body?.textContent ?? null;
      if (last && body === last.body && text === last.text) return;
      last = { body, text };
      events.push({ at: performance.now(), text });
    };
    note();
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

/** What a watched display page drew since it was watched (or since `from`, its page time): the references, null for the watermark. */
export async function roomEvents(display: Page, from = 0): Promise<Array<string | null>> {
  const events = await display.evaluate(() => (window as unknown as { __room: Array<{ at: number; text: string | null }> }).__room);
  return events.filter((e) => e.at >= from).map((e) => referenceOf(e.text));
}

/** The page's clock (for `roomEvents`). */
export const pageNow = (page: Page) => page.evaluate(() => performance.now());

/** The text of the verse a page draws: a display page's, or (within `[data-monitor="live"]`) a console's Live monitor's. */
export const drawnText = (page: Page, within = 'body') => page.evaluate((sel) => document.querySelector(`${sel} [data-verse-body]`)?.textContent ?? null, within);

/** Starts recording whether the console's Live monitor shows its "Room not updated" marker, even for a moment. */
export async function watchMarker(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __marked?: boolean };
    w.__marked = false;
    const look = () => {
      if (document.querySelector('[data-monitor="live"]')?.textContent?.includes('Room not updated')) w.__marked = true;
    };
    new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

/** Whether the console showed its marker since `watchMarker`. */
export const markerShown = (page: Page) => page.evaluate(() => (window as unknown as { __marked: boolean }).__marked);

/**
 * A console of a new session and a display page of it, with the steps the room tests take: waiting
 * until the room holds a verse (and still does a moment later), until the console and the service
 * settle on a picture, and a Present from the Bible Reader that reaches the room.
 */
export async function consoleBesideRoom(browser: Browser, server: StaticServer, service: StandInService, session: string) {
  const { page, errors } = await openConsole(browser, server, service, session);
  const room = await openRoom(browser, server, service, session);
  await page.bringToFront();
  const outputSwitch = page.getByRole('switch', { name: SWITCH });
  /** Waits until the room shows the reference (null: the watermark) and still does a moment later. */
  const roomHolds = async (reference: string | null, on: Page = room.page) => {
    await expect.poll(() => roomShows(on), { timeout: 15_000 }).toBe(reference);
    await on.waitForTimeout(500);
    expect(await roomShows(on)).toBe(reference);
  };
  /** Once the service is quiet: the console's Live monitor and switch, and what the service holds. */
  const settlesOn = async (to: { program: string | null; live: boolean; output: boolean | null }) => {
    await quiet(service, session);
    await expect
      .poll(async () => {
        const [shown, held] = await Promise.all([shownOn(page), serviceHolds(service, session)]);
        return { program: shown.program, live: shown.live, serviceProgram: held.program, output: held.output };
      }, { timeout: 15_000 })
      .toEqual({ program: to.program, live: to.live, serviceProgram: to.program, output: to.output });
  };
  const present = async (n: number) => {
    await readerRow(page, n).present();
    await roomHolds(genesis(n));
  };
  return { page, errors, room: room.page, session, outputSwitch, roomHolds, settlesOn, present };
}

/** The operator drags over the first words of the verse on the console's Live monitor (an emphasis). */
export async function dragEmphasis(page: Page): Promise<void> {
  const box = (await page.locator('[data-monitor="live"] [data-verse-body]').boundingBox())!;
  const y = box.y + Math.min(8, box.height / 2);
  await page.mouse.move(box.x + 1, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 3, y, { steps: 5 });
  await page.mouse.up();
}
