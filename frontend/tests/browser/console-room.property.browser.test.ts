// The console read as the operator reads it, in Chromium against the stand-in with display pages
// open: random sequences (a fixed seed) over every road that changes what the room shows (the list
// is the room sender's own, as in the Vitest property): the operator's presses with the mouse and
// the keys, keys held down with the window losing the focus mid-hold, the Full log, the emphasis,
// the session reset, a saved sermon, detections and the service's own moves, a restart (with the
// console listening or not), the console loaded again, display windows opened, dropped and closed,
// and answers that come late, are refused once, or land after the console gave up on them.
//
// Each press means what the console showed when it was made: a Take takes the verse that showed as
// staged, a step steps from the Program verse that showed, the switch sets the output, Escape
// clears, a control not shown is not pressed. Whenever the service is quiet the console says what
// the service and every display page show; at the end of a sequence the console, the service and
// the room show what the presses mean, read in press order (unless a verse asked for was refused).
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { startForFile } from './harness/rig';
import { serviceHook, startListening } from './console-helpers';
import { consoleSteps, fatal } from './console-steps';
import {
  SWITCH,
  emphasisOn,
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
import type { RoomRoad } from '../../src/features/console/room/sender';
import { propertyRuns } from '../../src/test/property';

const PORT = 8653;
const SESSION = 'PROPQQ';
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));
const { openSettingsTab } = consoleSteps(() => ({ server, service, browser: chrome.browser }), 'PRP');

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
  | { kind: 'wait' }
  | { kind: 'rebroadcast'; pick: number }
  | { kind: 'emphasis'; clear: boolean }
  | { kind: 'reset' }
  | { kind: 'save' }
  | { kind: 'detect'; n: number; confidence: number }
  | { kind: 'advance'; index: number }
  | { kind: 'translation' }
  | { kind: 'restart'; listening: boolean }
  | { kind: 'reload' }
  | { kind: 'display'; op: 'open' | 'drop' | 'close' }
  | { kind: 'refuse'; path: 'scripture/override' | 'scripture/clear' | 'scripture/highlight' | 'output' };

let page: Page;
let room: Page;
/** Display pages opened by the sequences, besides the first. */
const rooms: Page[] = [];
let other: Page;
let errors: string[];

beforeAll(async () => {
  const opened = await openConsole(chrome.browser, server, service, SESSION, recordPresses);
  ({ page, errors } = opened);
  await startListening(page, service, SESSION);
  room = (await openRoom(chrome.browser, server, service, SESSION)).page;
  other = await page.context().newPage();
  await realFocus(page);
  await realFocus(other);
  await page.bringToFront();
}, 90_000);
afterAll(async () => {
  await Promise.all([page, room, ...rooms].map((p) => p?.context().close().catch(() => undefined)));
});

/** The stand-in's refusals: the next request of a path answers 503, once. */
const REFUSED: Record<Extract<Action, { kind: 'refuse' }>['path'], string> = {
  'scripture/override': `/api/scripture/override/${SESSION}`,
  'scripture/clear': `/api/scripture/clear/${SESSION}`,
  'scripture/highlight': `/api/scripture/highlight/${SESSION}`,
  output: `/api/control/${SESSION}/output/*`,
};

const outputSwitch = () => page.getByRole('switch', { name: SWITCH });
const deckRow = (n: number) => page.locator(`#staging-queue [data-deck-item="GEN:1:${n}"]`);

/** Once the service is quiet, waits until the console, the service and the room hold what is expected. */
async function settlesOn(expected: () => Promise<unknown>, to: unknown, log: string[]) {
  await quiet(service, SESSION);
  await expect.poll(expected, { timeout: 15_000, message: log.join(' · ') }).toEqual(to);
}

/**
 * The console's Program verse and the verse it says is on air, with its emphasis, beside the
 * service's and every display page's: whenever the service is quiet they agree (unless the console
 * says the room lags behind).
 */
async function agreement() {
  const [shown, held, lagging] = await Promise.all([shownOn(page), serviceHolds(service, SESSION), page.getByText('Room not updated').count()]);
  const onConsole = shown.live && shown.program ? { verse: shown.program, emphasis: await emphasisOn(page, '[data-monitor="live"]') } : null;
  const onService = onAirAt(held);
  const displays = await Promise.all([room, ...rooms].map(async (r) => ({ verse: await roomShows(r), emphasis: await emphasisOn(r) })));
  const said = { program: shown.program, onAir: onConsole };
  return { said, told: { program: held.program, onAir: onService }, displays, lagging };
}
const agrees = (log: string[]) =>
  settlesOn(async () => {
    const a = await agreement();
    const roomOk = a.displays.every((d) => (a.said.onAir ? d.verse === a.said.onAir.verse && d.emphasis === a.said.onAir.emphasis : d.verse === null));
    return a.lagging === 0 && a.said.program === a.told.program && (a.said.onAir?.verse ?? null) === a.told.onAir && roomOk ? 'agree' : a;
  }, 'agree', log);

/** What the test knows of the service's passage and translation, and whether anything was heard since the last reset. */
let passage: string[] = [];
let translation = 'kjv';
let detected = false;

async function run(actions: Action[]) {
  await page.bringToFront();
  await agrees(['before the run']);
  const start = await shownOn(page);
  const presses = pressMeaning({ ...start, emphasis: start.emphasis ?? null, output: (await serviceHolds(service, SESSION)).output });
  const { meaning, log } = presses;
  /** A verse asked for may have been refused: its press meant nothing, so the reading in press order no longer holds. */
  let askRefused = false;

  const stopListening = async () => {
    await page.locator('#go-live-button', { hasText: 'Stop Listening' }).click();
    await page.locator('#go-live-button', { hasText: 'Start Listening' }).waitFor();
  };
  /** Clicks a control that may have gone meanwhile (a Take answered); what the page got. */
  const clickIfThere = (locator: ReturnType<Page['locator']>) => locator.click({ timeout: 2000 }).catch(() => undefined);

  for (const a of actions) {
    let held: Press | undefined;
    /** What the console showed before a drag over the Live monitor. */
    let dragged: Awaited<ReturnType<typeof shownOn>> | null = null;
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
      case 'refuse':
        presses.note(`the next ${a.path} is refused`);
        if (a.path === 'scripture/override') askRefused = true;
        await serviceHook(service, 'fail', { path: REFUSED[a.path], status: 503, times: 1 });
        continue;
      case 'rebroadcast': {
        const log_ = page.locator('[aria-label="Broadcast history"]');
        if (!(await log_.isVisible())) await page.getByRole('button', { name: /Full log/ }).click();
        const rows = log_.locator('li button');
        const count = await rows.count();
        if (count === 0) continue;
        await clickIfThere(rows.nth(a.pick % count));
        break;
      }
      case 'emphasis': {
        if (a.clear) {
          await clickIfThere(page.getByTitle('Clear emphasis'));
          break;
        }
        // A drag over the first words of the Live monitor's verse.
        dragged = await shownOn(page);
        const body = page.locator('[data-monitor="live"] [data-verse-body]');
        const box = (await body.count()) > 0 ? await body.boundingBox() : null;
        if (!box) continue;
        const y = box.y + Math.min(8, box.height / 2);
        await page.mouse.move(box.x + 1, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 4, y, { steps: 4 });
        await page.mouse.up();
        break;
      }
      // The service's own moves come while nothing else is in flight, read against the console as it then shows.
      case 'detect':
      case 'advance':
      case 'translation':
      case 'restart': {
        await quiet(service, SESSION);
        const shown = await shownOn(page);
        const auto = (await page.getByRole('button', { name: 'Auto' }).getAttribute('aria-pressed')) === 'true';
        if (a.kind === 'detect') {
          const reference = genesis(a.n);
          await serviceHook(service, `detect/${SESSION}`, { verses: [{ reference, confidence: a.confidence }], transcript: 'and God said' });
          detected = true;
          const strong = a.confidence >= 0.8;
          if (strong) passage = [reference];
          if (strong && auto && shown.program !== reference) presses.serviceOnAir(reference, 'auto-live', true);
          else presses.note(`detected ${reference} (${a.confidence})`);
        } else if (a.kind === 'advance') {
          const moved = await serviceHook(service, `advance/${SESSION}`, { index: a.index });
          if (moved.program) presses.serviceOnAir(moved.program, 'advance to', false);
          else presses.note('no advance');
        } else if (a.kind === 'translation') {
          translation = translation === 'kjv' ? 'esv' : 'kjv';
          const changed = await serviceHook(service, `translation/${SESSION}`, { code: translation });
          if (changed.program) {
            passage = [changed.program];
            presses.serviceOnAir(changed.program, `translation ${translation} of`, false);
          } else presses.note('no translation change');
        } else {
          presses.note(`the service restarts${a.listening ? '' : ' (the console not listening)'}`);
          passage = [];
          if (!a.listening) await stopListening();
          await serviceHook(service, 'restart', {});
          if (!a.listening) {
            await agrees(log);
            await startListening(page, service, SESSION);
          }
        }
        continue;
      }
      case 'reload': {
        // The console loads again with what is on air: it takes it (no Program when the room is blank).
        await quiet(service, SESSION);
        const held = await serviceHook(service, `console/${SESSION}`, undefined, 'GET');
        const ranges = (held.highlight as unknown[]).length;
        const onAir = held.output_live !== false && held.program ? { program: held.program as string, emphasis: ranges === 0 ? null : ranges === 1 ? 'Emphasis' : `Emphasis × ${ranges}` } : null;
        // Listening, the page asks before it is left: the operator stops first.
        await stopListening();
        await page.reload();
        await page.locator('[data-panel="bible-reader"] [data-verse-key="GEN:1:8"]').waitFor();
        // The page loaded anew: its focus follows the window again, as before.
        await realFocus(page);
        await page.bringToFront();
        presses.load(onAir);
        detected = false;
        await agrees(log);
        await startListening(page, service, SESSION);
        continue;
      }
      case 'reset': {
        const logged = Number((await page.getByRole('button', { name: /Full log/ }).textContent())?.replace(/\D+/g, '') || 0);
        await openSettingsTab(page, 'Data & Reset');
        await page.getByRole('button', { name: 'Reset session data' }).click();
        await page.getByRole('button', { name: 'Confirm reset' }).click();
        await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
        // A reset with nothing heard and nothing logged does nothing (the transcript holds only what detections said).
        if (logged > 0 || detected) presses.reset();
        else presses.note('Reset session with nothing to reset');
        detected = false;
        continue;
      }
      case 'save': {
        // Stop listening, save the sermon (the next one starts), listen again.
        await stopListening();
        // The button shows once the sermon holds something.
        const saveButton = page.getByRole('button', { name: /^(Save sermon|Saved)$/ });
        if ((await saveButton.count()) === 0) {
          presses.note('Stop and start listening (nothing to save)');
          await startListening(page, service, SESSION);
          continue;
        }
        await saveButton.click();
        const save = page.getByRole('dialog', { name: 'Save this sermon?' });
        await save.getByLabel('Title').fill('A sermon');
        await save.getByRole('button', { name: 'Save sermon' }).click();
        await page.getByRole('dialog', { name: 'Sermon saved' }).waitFor();
        await page.keyboard.press('Escape');
        await page.getByRole('dialog', { name: 'Sermon saved' }).waitFor({ state: 'detached' });
        presses.note('Save sermon: the next one starts');
        detected = false;
        await startListening(page, service, SESSION);
        continue;
      }
      case 'display': {
        if (a.op === 'open' && rooms.length < 2) rooms.push((await openRoom(chrome.browser, server, service, SESSION, 2 + rooms.length)).page);
        else if (a.op === 'drop') await serviceHook(service, `drop/${SESSION}`, { target: 'display' });
        else if (a.op === 'close' && rooms.length > 0) await rooms.pop()!.context().close();
        else continue;
        presses.note(`a display ${a.op}`);
        await page.bringToFront();
        continue;
      }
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
      case 'rebroadcast':
        if (click?.target.startsWith('Genesis')) presses.rebroadcast(click.target.match(/^Genesis \d+:\d+/)![0]);
        break;
      case 'emphasis': {
        if (a.clear) {
          if (click?.target === 'Emphasis' || click?.target.startsWith('Emphasis ×')) presses.emphasize(click.shown.program, null);
          break;
        }
        const after = (await shownOn(page)).emphasis ?? null;
        if (dragged?.program && dragged.live) presses.emphasize(dragged.program, after);
        break;
      }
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
    // The service's output switch is live before any press (null).
    return { console: shown, service: { program: held.program, live: held.output !== false }, room: inRoom };
  };
  await agrees(log);
  if (askRefused) return;
  const emphasis = (await shownOn(page)).emphasis ?? null;
  const expected = meaning.emphasisEither && emphasis === meaning.emphasisEither ? meaning.emphasisEither : meaning.emphasis;
  await settlesOn(end, {
    console: { program: meaning.program, staged: meaning.staged, live: meaning.live, ...(expected ? { emphasis: expected } : {}) },
    service: { program: meaning.program, live: meaning.live },
    room: meaning.live ? meaning.program : null,
  }, log);
}

const n = fc.integer({ min: 4, max: 8 });
const holdOf = (keys: HeldKey[], on: Array<'switch' | 'verse'>) =>
  fc.record({
    kind: fc.constant('hold' as const),
    key: fc.constantFrom(...keys),
    on: fc.constantFrom(...on),
    n,
    repeats: fc.integer({ min: 1, max: 6 }),
    blur: fc.boolean(),
  });

/** Every road that changes what the room shows, as the sender names them, with the actions that take it. */
const ROADS: Record<RoomRoad, fc.Arbitrary<Action>> = {
  take: fc.oneof(fc.constant({ kind: 'take' as const }), holdOf(['Space'], ['switch'])),
  // Asked by the sender itself when the output refuses the switch turned on.
  broadcast: fc.constant({ kind: 'refuse' as const, path: 'output' as const }),
  present: fc.oneof(fc.record({ kind: fc.constant('present' as const), n, from: fc.constantFrom('reader' as const, 'deck' as const) }), holdOf(['Enter'], ['verse'])),
  rebroadcast: fc.nat(5).map((pick) => ({ kind: 'rebroadcast' as const, pick })),
  step: fc.record({ kind: fc.constant('step' as const), dir: fc.constantFrom<1 | -1>(1, -1) }),
  clear: fc.oneof(fc.constant({ kind: 'escape' as const }), holdOf(['Escape'], ['switch'])),
  switch: fc.oneof(fc.constant({ kind: 'switch' as const }), holdOf(['Enter'], ['switch'])),
  emphasis: fc.boolean().map((clear) => ({ kind: 'emphasis' as const, clear })),
  fullReset: fc.constant({ kind: 'reset' as const }),
  autoLive: fc.record({ kind: fc.constant('detect' as const), n, confidence: fc.constantFrom(0.92, 0.75) }),
  advance: fc.constant({ kind: 'advance' as const, index: 0 }),
  translation: fc.constant({ kind: 'translation' as const }),
  resetSession: fc.constant({ kind: 'save' as const }),
  // A clear the console gives up on after its 2 s, carried out a moment later.
  lateLanding: fc.constant({ kind: 'slow' as const, path: 'scripture/clear' as const, seconds: 2.6 }),
  restart: fc.boolean().map((listening) => ({ kind: 'restart' as const, listening })),
  load: fc.constant({ kind: 'reload' as const }),
};

const action: fc.Arbitrary<Action> = fc.oneof(
  ...Object.values(ROADS).map((arbitrary) => ({ arbitrary, weight: 2 })),
  { arbitrary: n.map((n) => ({ kind: 'stage' as const, n })), weight: 3 },
  { arbitrary: n.map((n) => ({ kind: 'queue' as const, n })), weight: 1 },
  { arbitrary: fc.record({ kind: fc.constant('discard' as const), by: fc.constantFrom('button' as const, 'key' as const) }), weight: 1 },
  { arbitrary: fc.record({ kind: fc.constant('display' as const), op: fc.constantFrom('open' as const, 'drop' as const, 'close' as const) }), weight: 1 },
  { arbitrary: fc.constantFrom(...(['scripture/clear', 'scripture/highlight', 'scripture/override'] as const)).map((path) => ({ kind: 'refuse' as const, path })), weight: 1 },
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

describe('console and room agree, and every press means what the console showed when it was made, in Chromium with displays open', () => {
  it('for random sequences over every road, with late and refused answers', { timeout: 300_000 }, async () => {
    await fc.assert(fc.asyncProperty(fc.array(action, { minLength: 6, maxLength: 14 }), run), { ...propertyRuns(10), endOnFailure: true });
    expect(fatal(errors)).toEqual([]);
  });
});
