// Shared steps of the display page's browser tests: a stand-in service with its test hooks, and
// pushing socket messages to the pages of a session.
import type { Page } from 'playwright-core';
import { stepsAsWritten } from '../../src/components/stage/fitText';
import type { StandInService } from './harness/service';

export { startHookedService } from './harness/service';

export async function post(service: StandInService, path: string, body: unknown): Promise<any> {
  const res = await fetch(`${service.url}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
  return res.json();
}

/** The session's open sockets and the audio frames its stream has carried, as the stand-in counts them. */
export async function socketCounts(
  service: StandInService,
  session: string,
): Promise<{ stream: number; display: number; audio_frames: number }> {
  return (await fetch(`${service.url}/__test__/sockets/${session}`)).json();
}

export async function displaySockets(service: StandInService, session: string): Promise<number> {
  return (await socketCounts(service, session)).display;
}

/** Waits until the session has this many display sockets open. */
export async function waitForDisplays(service: StandInService, session: string, count = 1): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    if ((await displaySockets(service, session)) >= count) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no ${count} display socket(s) for ${session}`);
}

export function push(service: StandInService, session: string, message: object, channel?: string) {
  return post(service, `/__test__/push/${session}`, { message, target: 'display', ...(channel ? { channel } : {}) });
}

export function drop(service: StandInService, session: string) {
  return post(service, `/__test__/drop/${session}`, { target: 'display' });
}

export const verse = (reference: string, text: string, canonical = reference) => ({
  reference,
  canonical,
  book: reference.split(' ')[0],
  chapter: 1,
  verse: 1,
  text,
});

export const ESTHER_8_9 =
  "Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto Ethiopia, an hundred twenty and seven provinces, unto every province according to the writing thereof, and unto every people after their language, and to the Jews according to their writing, and according to their language.";

export const JOHN_3_16 =
  'For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not perish, but have everlasting life.';

/** Measures of the verse body: its font size and whether it overflows its box. */
export function verseBody(page: Page) {
  return page.evaluate(() => {
    const body = document.querySelector<HTMLElement>('[data-verse-body]');
    const box = body?.parentElement;
    if (!body || !box) return null;
    return {
      text: body.textContent,
      fontPx: parseFloat(body.style.fontSize),
      color: getComputedStyle(body).color,
      fontFamily: getComputedStyle(body).fontFamily,
      overflows: body.scrollHeight > box.clientHeight || body.scrollWidth > box.clientWidth,
    };
  });
}

/** Saves a screenshot when VELTRANE_SHOTS names a folder (for looking at the page by eye). */
export async function shot(page: Page, name: string): Promise<void> {
  const dir = process.env.VELTRANE_SHOTS;
  if (dir) await page.screenshot({ path: `${dir}/${name}.png` });
}

/**
 * The size the page chose for the verse body, and the size the search gives when run step by step
 * on the same elements (a layout per size asked, with the page's fit rule), between `min` and `max`.
 */
export function fitSizes(page: Page, min: number, max: number): Promise<{ chosen: number; expected: number }> {
  return page.evaluate(
    ({ steps, limits }) => {
      const body = document.querySelector<HTMLElement>('[data-verse-body]')!;
      const box = body.parentElement!;
      const chosen = parseFloat(body.style.fontSize);
      const fits = (s: number) => {
        body.style.fontSize = `${s}px`;
        return body.scrollHeight <= box.clientHeight && body.scrollWidth <= box.clientWidth;
      };
      const stepByStep = new Function(`return ${steps}`)() as typeof stepsAsWritten;
      const expected = stepByStep(fits, limits[0], limits[1]);
      body.style.fontSize = `${chosen}px`;
      return { chosen, expected };
    },
    { steps: stepsAsWritten.toString(), limits: [min, max] },
  );
}
