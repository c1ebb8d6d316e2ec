// The console's controller and keys against the model of the screen's ordering rules
// (screenModel.testkit.ts): random sequences of the operator's screen presses (stage, Present,
// Take, Take again, Escape, the switch off and on, Space and Escape held down) and of the service's
// answers, which come late, out of order or fail. After every step the console shows what the model
// says and the service holds the requests the model says; once every answer is in, the service's
// verse on air and output agree with the model too.
import { act, renderHook } from '@testing-library/react';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { propertyRuns, propertyTimeout } from '@/test/property';
import { record, route, useFakeService, verse } from './fakeService.testkit';
import { ScreenModel, type HeldKey, type Press } from './screenModel.testkit';
import { useConsoleCommands } from './useConsoleCommands';
import { useConsoleController } from './useConsoleController';

useFakeService();

const reference = (n: number) => `Genesis 1:${n}`;
const verseOf = (ref: string) => verse('Genesis', 'GEN', 1, Number(ref.split(':')[1]));

/** A service that holds every screen request until the test answers it. */
function holdingService() {
  const held: { call: string; answer: (ok: boolean) => void }[] = [];
  const service = { program: null as string | null, output: null as boolean | null, held };
  const screenCall = (path: string, method: string, body: { reference?: string } | undefined): string | null => {
    if (method === 'POST' && path.startsWith('/api/scripture/override/')) return `override ${body?.reference}`;
    if (method === 'POST' && path.startsWith('/api/scripture/clear/')) return 'clear';
    if (/^\/api\/control\/[^/]+\/key$/.test(path)) return 'key';
    const output = /^\/api\/control\/[^/]+\/output\/(on|off)$/.exec(path);
    return output ? `output ${output[1]}` : null;
  };
  vi.mocked(fetch).mockImplementation(async (input, init) => {
    const { url, method, body } = record(String(input), init);
    const call = screenCall(url.pathname, method, body as { reference?: string });
    if (call === null) return route(url.pathname, method, body);
    return new Promise<Response>((resolve) => {
      held.push({
        call,
        answer: (ok) => {
          if (!ok) return resolve(Response.json({ detail: 'refused' }, { status: 500 }));
          if (call === 'key') return resolve(Response.json({ api_key: 'K' }));
          if (call === 'clear') service.program = null;
          if (call.startsWith('output ')) service.output = call === 'output on';
          if (!call.startsWith('override ')) return resolve(Response.json({ ok: true }));
          const reference = call.slice('override '.length);
          service.program = reference;
          resolve(Response.json({ verses: [verseOf(reference)] }));
        },
      });
    });
  });
  return service;
}

/** Lets the answers given and the requests they release run their course. */
const settle = () => act(async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
});

/** The console's controller with its keys bound to the window, as the console page has them. */
async function screenConsole() {
  const service = holdingService();
  const hook = renderHook(() => {
    const c = useConsoleController();
    useConsoleCommands(c, { openAlert: () => undefined });
    return c;
  });
  for (let i = 0; i < 50 && !hook.result.current.state.metadataReady; i++) await settle();
  expect(hook.result.current.state.metadataReady).toBe(true);
  return { c: () => hook.result.current, service, unmount: hook.unmount };
}
type Real = Awaited<ReturnType<typeof screenConsole>>;
type Model = { m: ScreenModel };

function expectAgree(m: ScreenModel, r: Real, after: string) {
  const s = r.c().stateRef.current;
  expect(
    { program: s.programVerse?.reference ?? null, staged: s.staged ? (s.previewVerse?.reference ?? null) : null, live: s.displayLive, held: r.service.held.map((h) => h.call) },
    after,
  ).toEqual({ ...m.console, held: m.pending.map((p) => p.call) });
}

const KEYS: Record<HeldKey, string> = { Space: ' ', Escape: 'Escape' };

/** A key event at the page, as the browser sends it; whether the page kept the browser from acting on it. */
function keyEvent(key: HeldKey, type: 'keydown' | 'keyup', repeat = false): boolean {
  const e = new KeyboardEvent(type, { key: KEYS[key], code: key, repeat, bubbles: true, cancelable: true });
  act(() => void document.body.dispatchEvent(e));
  return e.defaultPrevented;
}

const step = (name: string, check: (m: ScreenModel) => boolean, run: (m: ScreenModel, r: Real) => void) => ({
  check: ({ m }: Model) => check(m),
  async run({ m }: Model, r: Real) {
    run(m, r);
    await settle();
    expectAgree(m, r, name);
  },
  toString: () => name,
});

/** A press made with the mouse (a Take with the button). */
const click = (p: Press) =>
  step(`click ${JSON.stringify(p)}`, () => true, (m, r) => {
    m.press(p);
    act(() => {
      const c = r.c();
      if (p.kind === 'stage') c.stageVerse(verseOf(p.reference));
      else if (p.kind === 'discard') c.discardPreview();
      else if (p.kind === 'present') void c.presentVerse(verseOf(p.reference));
      else if (p.kind === 'take') void c.takePreview();
      else if (p.kind === 'switch') void c.setDisplayLive(p.on);
      else void c.clearDisplay();
    });
  });

/** A key goes down: the console takes it when its command ran. */
const down = (m: ScreenModel, key: HeldKey) => expect(keyEvent(key, 'keydown'), `${key} down taken`).toBe(m.keyDown(key));
const up = (m: ScreenModel, key: HeldKey) => {
  m.keyUp(key);
  keyEvent(key, 'keyup');
};
const keyDown = (key: HeldKey) => step(`${key} down`, (m) => !m.held.has(key), (m) => down(m, key));
const keyRepeat = (key: HeldKey) =>
  step(`${key} repeat`, (m) => m.held.has(key), (m) => expect(keyEvent(key, 'keydown', true), `${key} repeat taken`).toBe(m.keyRepeat(key)));
const keyUp = (key: HeldKey) => step(`${key} up`, (m) => m.held.has(key), (m) => up(m, key));
/** A key pressed and let go before it repeats. */
const tap = (key: HeldKey) =>
  step(key, (m) => !m.held.has(key), (m) => {
    down(m, key);
    up(m, key);
  });

const answer = (pick: number, ok: boolean) =>
  step(`answer #${pick} ${ok ? 'ok' : 'failed'}`, (m) => m.pending.length > 0, (m, r) => {
    const i = pick % m.pending.length;
    m.answer(i, ok);
    const [held] = r.service.held.splice(i, 1);
    act(() => held.answer(ok));
  });

const verseNumber = fc.integer({ min: 1, max: 3 });
const anAnswer = fc.tuple(fc.nat(3), fc.constantFrom(true, true, true, false)).map(([pick, ok]) => answer(pick, ok));
const aKey = fc.constantFrom<HeldKey>('Space', 'Escape');
const screenSteps = fc.commands(
  [
    verseNumber.map((n) => click({ kind: 'stage', reference: reference(n) })),
    verseNumber.map((n) => click({ kind: 'present', reference: reference(n) })),
    fc.constant(click({ kind: 'take' })),
    fc.constant(click({ kind: 'discard' })),
    fc.boolean().map((on) => click({ kind: 'switch', on })),
    aKey.map(tap),
    aKey.map(keyDown),
    aKey.map(keyRepeat),
    aKey.map(keyUp),
    anAnswer,
    anAnswer,
  ],
  { maxCommands: 30, size: 'max' },
);

let unmount: (() => void) | null = null;
afterEach(() => unmount?.());

describe("the screen's ordering rules", () => {
  it(
    'hold for every sequence of presses and answers, once every answer is in too',
    async () => {
      await fc.assert(
        fc.asyncProperty(screenSteps, async (steps) => {
          unmount?.();
          const real = await screenConsole();
          unmount = real.unmount;
          const model = { m: new ScreenModel() };
          await fc.asyncModelRun(() => ({ model, real }), steps);
          // Every answer comes in, in the order the requests were sent.
          for (let n = 0; model.m.pending.length > 0 && n < 50; n++) await answer(0, true).run(model, real);
          expect({ program: real.service.program, output: real.service.output }, 'the service').toEqual(model.m.service);
        }),
        propertyRuns(200),
      );
    },
    propertyTimeout,
  );
});
