// The console read as the operator reads it, in Chromium against the stand-in with a display page
// open: random sequences (a fixed seed) of the operator's presses with the mouse and the keys, keys
// held down on a focused control with the window losing the focus mid-hold, and answers that come
// late (the stand-in holds the next request of a kind for a while, so a later one can overtake it).
//
// Each press means what the console showed when it was made: a Take takes the verse that showed as
// staged, a step steps from the Program verse that showed, the switch sets the output, Escape
// clears, a control not shown is not pressed. Whenever the service is quiet the console says what
// the service and the room show; at the end of a sequence the console, the service and the room
// show what the presses mean, read in press order.
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { serviceHook } from './console-helpers';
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
  recordPresses,
  roomShows,
  serviceHolds,
  shownOn,
  slowNext,
  takePresses,
  type Press,
} from './console-room';
import { pressMeaning } from '../../src/features/console/controller/pressMeaning.testkit';
import { propertyRuns } from '../../src/test/property';

const PORT = 8653;
const SESSION = 'PROPQQ';
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

// The stand-in's Genesis: verses per chapter.
const GENESIS = [31, 25, 24];
/** The verse a step goes to from a reference of Genesis, or null at the first verse. */
function stepped(reference: string, dir: 1 | -1): string | null {
  const [c, v] = reference.split(' ')[1].split(':').map(Number);
  if (dir > 0) return v < GENESIS[c - 1] ? `Genesis ${c}:${v + 1}` : `Genesis ${c + 1}:1`;
  if (v > 1) return `Genesis ${c}:${v - 1}`;
  return c > 1 ? `Genesis ${c - 1}:${GENESIS[c - 2]}` : null;
}

type HeldKey = 'Space' | 'Escape' | 'Enter';
type Action =
  | { kind: 'stage' | 'queue'; n: number }
  | { kind: 'present'; n: number; from: 'reader' | 'deck' }
  | { kind: 'take' }
  | { kind: 'discard'; by: 'button' | 'key' }
  | { kind: 'switch' }
  | { kind: 'step'; dir: 1 | -1 }
  | { kind: 'escape' }
  | { kind: 'hold'; key: HeldKey; on: 'switch' | 'verse'; n: number; repeats: number; blur: boolean }
  | { kind: 'slow'; path: 'scripture/override' | 'scripture/clear' | 'output'; seconds: number }
  | { kind: 'wait' };

let page: Page;
let room: Page;
let other: Page;
let errors: string[];

beforeAll(async () => {
  const opened = await openConsole(chrome.browser, server, service, SESSION, recordPresses);
  ({ page, errors } = opened);
  room = (await openRoom(chrome.browser, server, service, SESSION)).page;
  other = await page.context().newPage();
  await realFocus(page);
  await realFocus(other);
  await page.bringToFront();
}, 60_000);
afterAll(async () => {
  await Promise.all([page, room].map((p) => p?.context().close().catch(() => undefined)));
});

const outputSwitch = () => page.getByRole('switch', { name: SWITCH });
const deckRow = (n: number) => page.locator(`#staging-queue [data-deck-item="GEN:1:${n}"]`);

/** Once the service is quiet, waits until the console, the service and the room hold what is expected. */
async function settlesOn(expected: () => Promise<unknown>, to: unknown, log: string[]) {
  await quiet(service, SESSION);
  await expect.poll(expected, { timeout: 15_000, message: log.join(' · ') }).toEqual(to);
}

/**
 * The console's Program verse and the verse it says is on air, beside the service's and the room's:
 * whenever the service is quiet they agree.
 */
async function agreement() {
  const [shown, held, inRoom] = await Promise.all([shownOn(page), serviceHolds(service, SESSION), roomShows(room)]);
  const said = { program: shown.program, onAir: shown.live ? shown.program : null };
  return { said, told: { program: held.program, onAir: onAirAt(held) }, room: inRoom };
}
const agrees = (log: string[]) =>
  settlesOn(async () => {
    const a = await agreement();
    return a.said.program === a.told.program && a.said.onAir === a.told.onAir && a.room === a.told.onAir ? 'agree' : a;
  }, 'agree', log);

async function run(actions: Action[]) {
  await page.bringToFront();
  await agrees(['before the run']);
  const presses = pressMeaning({ ...(await shownOn(page)), output: (await serviceHolds(service, SESSION)).output });
  const { meaning, log } = presses;

  /** Clicks a control that may have gone meanwhile (a Take answered); what the page got. */
  const clickIfThere = (locator: ReturnType<Page['locator']>) => locator.click({ timeout: 2000 }).catch(() => undefined);

  for (const a of actions) {
    let held: Press | undefined;
    await takePresses(page);
    if (a.kind === 'hold') {
      if (a.on === 'verse') await readerRow(page, a.n).select();
      else await outputSwitch().focus();
      await takePresses(page);
    }
    // The press, then what the console showed as its events came.
    switch (a.kind) {
      case 'stage':
        await readerRow(page, a.n).stage();
        break;
      case 'queue':
        await readerRow(page, a.n).queue();
        break;
      case 'present':
        if (a.from === 'deck') {
          if ((await deckRow(a.n).count()) === 0) continue;
          await deckRow(a.n).hover();
          await clickIfThere(deckRow(a.n).getByRole('button', { name: `Present ${genesis(a.n)} to the audience` }));
        } else await readerRow(page, a.n).present();
        break;
      case 'take':
        if ((await shownOn(page)).staged === null) continue;
        await clickIfThere(page.getByRole('button', { name: /^Take/ }));
        break;
      case 'discard':
        if ((await shownOn(page)).staged === null) continue;
        if (a.by === 'button') await clickIfThere(page.getByRole('button', { name: /^Discard/ }));
        else {
          await focusNothing(page);
          await page.keyboard.press('x');
        }
        break;
      case 'switch':
        await outputSwitch().click();
        break;
      case 'step':
        await focusNothing(page);
        await page.keyboard.press(a.dir > 0 ? 'ArrowRight' : 'ArrowLeft');
        break;
      case 'escape':
        await focusNothing(page);
        await page.keyboard.press('Escape');
        break;
      case 'hold': {
        const key = a.on === 'verse' ? 'Enter' : a.key === 'Space' ? ' ' : a.key;
        await page.keyboard.down(key);
        // The window loses the focus mid-hold, unless the browser holds the key (Space on the switch
        // with nothing staged: the switch's own press, clicked on release).
        [held] = await takePresses(page);
        const browsers = key === ' ' && held.shown.staged === null;
        if (a.blur && !browsers) await loseFocus(page, other);
        for (let i = 0; i < a.repeats; i++) {
          await page.waitForTimeout(35);
          await page.keyboard.down(key);
        }
        await page.keyboard.up(key);
        break;
      }
      case 'slow':
        presses.note(`the next ${a.path} answers after ${a.seconds} s`);
        await slowNext(service, SESSION, a.seconds, 1, a.path);
        continue;
      case 'wait':
        presses.note('quiet');
        await agrees(log);
        continue;
    }
    const events = await takePresses(page);
    const click = events.find((e) => e.type === 'click' && e.detail > 0);
    const press = held ?? events.find((e) => e.type === 'keydown' && !e.repeat);
    switch (a.kind) {
      case 'stage':
        if (click?.target === `Preview ${genesis(a.n)}`) presses.stage(genesis(a.n));
        break;
      case 'queue':
        presses.note(`queue ${genesis(a.n)}`);
        break;
      case 'present':
        if (click?.target === `Present ${genesis(a.n)} to the audience`) presses.present(genesis(a.n), a.from === 'deck' ? 'Present On Deck' : 'Present');
        break;
      case 'take': {
        const staged = click?.target.startsWith('Take') ? click.shown.staged : null;
        if (staged) presses.take(staged);
        break;
      }
      case 'discard': {
        const at = a.by === 'button' ? (click?.target.startsWith('Discard') ? click : null) : press;
        if (at?.shown.staged) presses.discard(`Discard by ${a.by}`);
        break;
      }
      case 'switch':
        if (click?.target === SWITCH) presses.toggle(click.shown.live);
        break;
      case 'step': {
        const target = press?.shown.program ? stepped(press.shown.program, a.dir) : null;
        if (target) presses.step(target);
        else presses.note('a step with no verse to step to');
        break;
      }
      case 'escape':
        presses.clear();
        break;
      case 'hold': {
        const at = press!.shown;
        const repeats = `${a.repeats} repeats${a.blur ? ' with a blur' : ''}`;
        if (a.on === 'verse') presses.present(genesis(a.n), `Enter held (${repeats}) on`);
        else if (a.key === 'Escape') presses.clear(`Escape held (${repeats})`);
        else if (a.key === 'Enter') presses.toggle(at.live, `Enter held (${repeats}) on the `);
        else if (at.staged !== null) presses.take(at.staged, `Space held (${repeats}) takes`);
        // Else the switch's own press: it turns on the release.
        else presses.toggle(events.find((e) => e.type === 'keyup')!.shown.live, `Space held (${repeats}) on the `);
        break;
      }
    }
  }
  // Every answer comes in.
  await serviceHook(service, 'slow', undefined, 'DELETE');
  const end = async () => {
    const [shown, held, inRoom] = await Promise.all([shownOn(page), serviceHolds(service, SESSION), roomShows(room)]);
    return { console: shown, service: held, room: inRoom };
  };
  await settlesOn(end, {
    console: { program: meaning.program, staged: meaning.staged, live: meaning.live },
    service: { program: meaning.program, output: meaning.output },
    room: meaning.live ? meaning.program : null,
  }, log);
}

const n = fc.integer({ min: 4, max: 8 });
const action: fc.Arbitrary<Action> = fc.oneof(
  { arbitrary: n.map((n) => ({ kind: 'stage' as const, n })), weight: 3 },
  { arbitrary: n.map((n) => ({ kind: 'queue' as const, n })), weight: 1 },
  { arbitrary: fc.record({ kind: fc.constant('present' as const), n, from: fc.constantFrom('reader' as const, 'deck' as const) }), weight: 3 },
  { arbitrary: fc.constant({ kind: 'take' as const }), weight: 3 },
  { arbitrary: fc.record({ kind: fc.constant('discard' as const), by: fc.constantFrom('button' as const, 'key' as const) }), weight: 1 },
  { arbitrary: fc.constant({ kind: 'switch' as const }), weight: 3 },
  { arbitrary: fc.record({ kind: fc.constant('step' as const), dir: fc.constantFrom<1 | -1>(1, -1) }), weight: 2 },
  { arbitrary: fc.constant({ kind: 'escape' as const }), weight: 1 },
  {
    arbitrary: fc.record({
      kind: fc.constant('hold' as const),
      key: fc.constantFrom<HeldKey>('Space', 'Escape', 'Enter'),
      on: fc.constantFrom('switch' as const, 'verse' as const),
      n,
      repeats: fc.integer({ min: 1, max: 6 }),
      blur: fc.boolean(),
    }),
    weight: 3,
  },
  {
    arbitrary: fc.record({
      kind: fc.constant('slow' as const),
      path: fc.constantFrom('scripture/override' as const, 'scripture/override' as const, 'scripture/clear' as const, 'output' as const),
      seconds: fc.constantFrom(0.3, 0.8, 1.5),
    }),
    weight: 4,
  },
  { arbitrary: fc.constant({ kind: 'wait' as const }), weight: 1 },
);

describe('every press means what the console showed when it was made, in Chromium with a display open', () => {
  it('for random sequences of presses, held keys and late answers', { timeout: 300_000 }, async () => {
    await fc.assert(fc.asyncProperty(fc.array(action, { minLength: 6, maxLength: 16 }), run), { ...propertyRuns(12), endOnFailure: true });
    expect(fatal(errors)).toEqual([]);
  });
});
