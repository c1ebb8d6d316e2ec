// The console through a whole service, as an operator works it: sermons kept apart and saved on
// every way out, a service that refuses or sends nonsense, keys, and quick actions in order.
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, requestLogMark, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { ROM, pushToStream as pushToStreamOf, serviceHook, startListening, until } from './console-helpers';
import { startForFile } from './harness/rig';

const PORT = 8472;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const hook = (path: string, body: unknown, method = 'POST') => serviceHook(service, path, body, method);
const pushToStream = (session: string, message: unknown) => pushToStreamOf(service, session, message);
const stored = async (id: string) => {
  const res = await fetch(`${service.url}/api/sermons/${encodeURIComponent(id)}`);
  return res.ok ? ((await res.json()) as { transcript: string; scriptures: unknown[] }) : null;
};
const sermonSaves = async () => (await requestLog(service, '/api/sermons/*')).filter((r) => r.method === 'POST');

const TEN = 'One. Two. Three. Four. Five. Six. Seven. Eight. Nine. Ten.';

/** A console page for a session of its own, in manual mode, listening. */
/** Opens the console listening; a mark of the request log once it has greeted the service. */
async function openConsole(page: Page, session: string) {
  await page.route('**/announcements.json', (route) => route.fulfill({ json: [] }));
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.getByRole('button', { name: 'Manual' }).click();
  return startListening(page, service, session);
}

// Each test's console goes with the test: consoles left listening would all stream the fake
// microphone through the one browser for the rest of the file.
const opened: Page[] = [];
afterEach(async () => {
  await Promise.all(opened.splice(0).map((page) => page.context().close().catch(() => undefined)));
});

async function freshConsole() {
  const session = `SVC${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  opened.push(page);
  await page.setViewportSize({ width: 1440, height: 900 });
  const listening = await openConsole(page, session);
  return { page, errors, session, listening };
}

/** Five verses and ten sentences: a sermon the console saves by itself. */
async function preach(session: string, transcript = TEN) {
  await pushToStream(session, { type: 'scripture', verses: [1, 2, 3, 4, 5].map((v) => ROM(v)), transcript, timestamp: 3, detection_latency_ms: 40 });
}

const sermonIdsOf = (session: string, saves: { path: string }[]) => [...new Set(saves.map((r) => decodeURIComponent(r.path).split('/').pop()!).filter((id) => id.startsWith(`${session}:`)))];

describe('sermons through a service', () => {
  it('every page load is a new sermon: a reload never saves over the sermon before it', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    await preach(session, `${TEN} First sermon.`);
    const first = await until(sermonSaves, (s) => sermonIdsOf(session, s).length === 1);
    const [firstId] = sermonIdsOf(session, first);
    await page.locator('#go-live-button', { hasText: 'Stop Listening' }).click();
    await page.reload();
    await openConsole(page, session);
    await preach(session, `${TEN} Second sermon.`);
    const both = sermonIdsOf(session, await until(sermonSaves, (s) => sermonIdsOf(session, s).length === 2));
    expect(both).toHaveLength(2);
    expect((await stored(firstId))?.transcript).toContain('First sermon.');
    expect((await stored(both[1]))?.transcript).toContain('Second sermon.');
    expect(await page.title()).toBe('Veltrane - Real-Time Scripture Display');
    expect(errors).toEqual([]);
  });

  it('a refused save leaves the sermon unsaved; the Library button saves it again before it leaves', { timeout: 90_000 }, async () => {
    await hook('fail', { path: '/api/sermons/SVC*', method: 'POST', status: 500, times: 1 });
    const { page, errors, session } = await freshConsole();
    await preach(session);
    const refused = await until(sermonSaves, (s) => s.some((r) => r.path.includes(session)));
    expect(refused.filter((r) => r.path.includes(session)).map((r) => r.status)).toEqual([500]);
    await page.locator('#go-live-button', { hasText: 'Stop Listening' }).click();
    await page.getByRole('button', { name: 'Save sermon' }).waitFor();
    expect(await page.getByRole('button', { name: 'Saved' }).count()).toBe(0);

    await Promise.all([page.waitForURL('**/library/', { waitUntil: 'commit' }), page.getByRole('link', { name: 'Library' }).click()]);
    const saves = (await sermonSaves()).filter((r) => r.path.includes(session));
    expect(saves.map((r) => r.status)).toEqual([500, 200]);
    const [id] = sermonIdsOf(session, saves);
    expect((await stored(id))?.scriptures).toHaveLength(5);
    expect(errors.filter((e) => !e.includes('500'))).toEqual([]);
  });

  it('a long sermon (over the beacon limit) is saved periodically while it grows', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    const long = `${TEN} ${'And the word went out to every corner of the land. '.repeat(3200)}`;
    expect(long.length).toBeGreaterThan(150 * 1024);
    await preach(session, long);
    const [id] = sermonIdsOf(session, await until(sermonSaves, (s) => sermonIdsOf(session, s).length === 1));
    expect((await stored(id))?.transcript.length).toBeGreaterThan(150 * 1024);
    await pushToStream(session, { type: 'transcript', text: 'The closing prayer.', timestamp: 60 });
    const later = await until(() => stored(id), (s) => !!s?.transcript.endsWith('The closing prayer.'), 40_000);
    expect(later?.transcript.endsWith('The closing prayer.')).toBe(true);
    expect((await sermonSaves()).filter((r) => r.path.includes(session)).every((r) => r.status === 200)).toBe(true);
    await page.close();
    expect(errors).toEqual([]);
  });
});

describe('a sermon kept for the next console', () => {
  it('the end of the sermon reaches the service after "Keep in Library" and a generated outline, and the library makes the outline and quotes again', { timeout: 150_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    const long = `${TEN} ${'And the word went out to every corner of the land. '.repeat(3200)}`;
    await preach(session, long);
    const [id] = sermonIdsOf(session, await until(sermonSaves, (s) => sermonIdsOf(session, s).length === 1));
    await until(() => stored(id), (s) => !!s);
    // Heard after the last save; the page then goes without saving it (too long for a beacon), so it is kept.
    await pushToStream(session, { type: 'transcript', text: 'The closing prayer.', timestamp: 60 });
    await page.locator('[data-transcript-body]', { hasText: 'The closing prayer.' }).waitFor();
    await page.locator('#go-live-button', { hasText: 'Stop Listening' }).click();
    await page.goto(`${server.url}/library/?id=${encodeURIComponent(id)}`);
    expect(await page.evaluate(() => localStorage.getItem('veltrane-unsent-sermon'))).toContain('The closing prayer.');
    // The library makes the outline and quotes of a long sermon by itself; the operator keeps it.
    const full = async () => (await fetch(`${service.url}/api/sermons/${encodeURIComponent(id)}`)).json() as Promise<any>;
    await until(full, (s) => !!s.outline && s.quotes.length > 0, 30_000);
    expect((await full()).transcript.endsWith('The closing prayer.')).toBe(false);
    await page.getByRole('button', { name: 'Keep in Library' }).click();
    await page.getByText('Kept in your Library').waitFor();

    // The next console sends the kept copy: the transcript's end arrives, under the kept state.
    await page.goto(`${server.url}/control/?session=${session}`);
    const sent = await until(full, (s) => s.transcript.endsWith('The closing prayer.'), 20_000);
    expect(sent.transcript.endsWith('The closing prayer.')).toBe(true);
    expect(sent.auto_saved).toBe(false);
    expect(sent.scriptures).toHaveLength(5);
    await until(async () => page.evaluate(() => localStorage.getItem('veltrane-unsent-sermon')), (v) => v === null, 10_000);
    expect(await page.evaluate(() => localStorage.getItem('veltrane-unsent-sermon'))).toBeNull();

    // The save replaced the outline and quotes; the library's next opening makes them again, from the whole sermon.
    const generatedBefore = await requestLogMark(service);
    const generations = async () => (await requestLog(service, `/api/sermons/${id}/*`, generatedBefore)).filter((r) => r.method === 'POST').length;
    await page.goto(`${server.url}/library/?id=${encodeURIComponent(id)}`);
    const again = await until(full, (s) => !!s.outline && s.quotes.length > 0, 30_000);
    expect(again.outline?.outline_md).toBeTruthy();
    expect(again.quotes.length).toBeGreaterThan(0);
    expect(again.transcript.endsWith('The closing prayer.')).toBe(true);
    expect(await generations()).toBe(2);
    expect(errors).toEqual([]);
  });
});

describe('what the service sends is checked', () => {
  it('malformed messages are dropped; the console stays whole and takes the next good message', async () => {
    const { page, errors, session } = await freshConsole();
    await pushToStream(session, { type: 'translation_change', name: 'No code' });
    await pushToStream(session, { type: 'scripture', verses: [{ ...ROM(1), text: 42 }, { ...ROM(2, 'A well formed verse.'), confidence: 0.9 }], transcript: 7, timestamp: 'x', detection_latency_ms: null });
    await pushToStream(session, { type: 'transcript', text: { bad: true } });
    await pushToStream(session, { type: 'transcript', text: 'Still listening.', timestamp: 4 });
    await page.locator('[data-transcript-body]', { hasText: 'Still listening.' }).waitFor();
    await page.locator('#staging-queue [data-deck-item="ROM:8:2"]').waitFor();
    expect(await page.locator('#staging-queue [data-deck-item="ROM:8:1"]').count()).toBe(0);
    expect(await page.locator('#go-live-button').count()).toBe(1);
    expect(await page.getByRole('alert').filter({ hasText: 'could not be shown' }).count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe('Bible metadata the service sends is checked', () => {
  it('malformed books are dropped and the rest works: the console stays whole, presents and steps', { timeout: 90_000 }, async () => {
    const books = [
      { code: 'XXX', chapters: [{ number: 1, verses: 3 }] },
      { name: 'Genesis', code: 'GEN', chapters: [{ number: 1, verses: 31 }, { number: 2, verses: 25 }] },
      { name: 'Exodus', code: 'EXO', chapters: 'many' },
      { name: 'John', code: 'JHN', chapters: [51, 25, 36].map((verses, i) => ({ number: i + 1, verses })) },
    ];
    await hook('fail', { path: '/api/scripture/metadata', method: 'GET', status: 200, body: JSON.stringify({ books }), times: 1 });
    const { page, errors, session } = await freshConsole();
    const reader = page.locator('#override-input');
    await reader.locator('[data-verse-key="GEN:1:1"]').hover();
    await reader.getByRole('button', { name: 'Present Genesis 1:1 to the audience' }).click();
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'In the beginning' }).waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('ArrowRight');
    await until(() => hook(`console/${session}`, undefined, 'GET'), (s) => s.program === 'Genesis 1:2');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'without form' }).waitFor();
    expect(await page.locator('#go-live-button').count()).toBe(1);
    expect(await page.getByRole('alert').filter({ hasText: 'could not be shown' }).count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe("the operator's actions reach the service in order", () => {
  it('Escape behind a slow step blanks both monitors and the projector at once; the step landing after cannot bring its verse back', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    await page.keyboard.press('Escape'); // nothing on air yet
    await pushToStream(session, { type: 'suggestions', candidates: [ROM(2)], trigger: 'x', transcript: '' });
    await page.locator('#staging-queue [data-deck-item="ROM:8:2"]').waitFor();
    await page.locator('#staging-queue [data-deck-item="ROM:8:2"]').hover();
    await page.getByRole('button', { name: /Present Romans 8:2/ }).first().click();
    await page.locator('[data-monitor="live"] [data-verse-body]').waitFor();
    // A step needs the Bible's books, which come on their own (late on a busy machine): until then → does nothing.
    await page.getByRole('button', { name: 'Next verse' }).and(page.locator(':enabled')).first().waitFor({ timeout: 30_000 });
    // Held until released below (a fixed delay can run out before the keys on a busy machine).
    await hook('slow', { path: `/api/scripture/override/${session}`, seconds: 120, times: 1 });
    const earlier = await requestLogMark(service);
    const screenPosts = async () => (await requestLog(service, `/api/scripture/*/${session}`, earlier)).filter((r) => r.method === 'POST');
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    // One step out (the second asks for the same verse); the monitors blank at once, and the clear goes beside the step.
    await until(screenPosts, (log) => log.length === 2, 6000);
    expect((await screenPosts()).map((r) => r.path.split('/')[3])).toEqual(['override', 'clear']);
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
    expect(await page.locator('[data-monitor="preview"] [data-verse-body]').count()).toBe(0);
    await page.waitForTimeout(300);
    expect(await screenPosts()).toHaveLength(2);
    await hook('slow', undefined, 'DELETE');
    // Once the step lands, the clear goes again: the projector and the monitors stay blank.
    const settled = (await until(screenPosts, (log) => log.filter((r) => r.status === 200).length === 3, 20_000)).map(
      (r) => `${r.path.split('/')[3]} ${r.body?.reference ?? ''}`.trim(),
    );
    expect(settled).toEqual(['override Romans 8:3', 'clear', 'clear']);
    await until(() => hook(`console/${session}`, undefined, 'GET'), (s) => s.output_live === false);
    expect((await hook(`console/${session}`, undefined, 'GET')).program).toBeNull();
    await page.waitForTimeout(500);
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('the output switch turned off behind a slow Present and a slow Take stays off; a double Take and a held Space send the staged verse once', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    const state = () => hook(`console/${session}`, undefined, 'GET');
    const overrides = async (reference: string) => (await requestLog(service, `/api/scripture/override/${session}`)).filter((r) => r.body?.reference === reference);
    const deck = page.locator('#staging-queue');
    const outputSwitch = page.getByRole('switch', { name: 'Audience display output (live or blanked)' });
    const switchedTo = async (live: boolean) => {
      await until(state, (s) => s.output_live === live, 5000);
      await page.getByText(live ? 'Output live' : 'Display blanked', { exact: true }).waitFor();
    };
    /** After the slow answer came (the Preview follows the verse on air): the console still shows what it was last told, as the service does. */
    const staysBlanked = async (program: string) => {
      await until(state, (s) => s.program === program, 10_000);
      await page.locator('[data-monitor="preview"] [data-verse-body]', { hasText: `${program} (stand-in text).` }).waitFor();
      await until(state, (s) => s.output_live === false, 5000);
      await page.waitForTimeout(300);
      expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(0);
      expect(await outputSwitch.getAttribute('aria-checked')).toBe('false');
      expect(await page.getByText('Display blanked', { exact: true }).count()).toBe(1);
      expect((await state()).output_live).toBe(false);
    };
    await pushToStream(session, { type: 'suggestions', candidates: [2, 3, 4, 5].map((v) => ROM(v)), trigger: 'x', transcript: '' });
    await deck.locator('[data-deck-item="ROM:8:5"]').waitFor();

    // A slow Present, and the switch turned off while it waits.
    await hook('slow', { path: `/api/scripture/override/${session}`, seconds: 2, times: 1 });
    await deck.locator('[data-deck-item="ROM:8:2"]').hover();
    await page.getByRole('button', { name: /Present Romans 8:2/ }).first().click();
    await outputSwitch.click();
    await page.getByText('Display blanked', { exact: true }).waitFor();
    await staysBlanked('Romans 8:2');

    // A slow Take, and the switch turned off while it waits.
    await outputSwitch.click();
    await switchedTo(true);
    await deck.locator('[data-deck-item="ROM:8:3"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:3' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();
    await hook('slow', { path: `/api/scripture/override/${session}`, seconds: 2, times: 1 });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Space');
    await outputSwitch.click();
    await page.getByText('Display blanked', { exact: true }).waitFor();
    await staysBlanked('Romans 8:3');

    // Take pressed twice, and Space held, while the first Take's answer is awaited: one override.
    await outputSwitch.click();
    await switchedTo(true);
    await deck.locator('[data-deck-item="ROM:8:4"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:4' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();
    await hook('slow', { path: `/api/scripture/override/${session}`, seconds: 2, times: 1 });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Space');
    await page.keyboard.press('Space');
    for (let i = 0; i < 5; i++) await page.keyboard.down('Space');
    await page.keyboard.up('Space');
    await until(state, (s) => s.program === 'Romans 8:4', 10_000);
    await page.getByText('Staged', { exact: true }).waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    expect(await overrides('Romans 8:4')).toHaveLength(1);
    expect(await page.getByText('Output live', { exact: true }).count()).toBe(1);

    // A held Space is one press: the Take it made failed, and its repeats do not try again.
    await deck.locator('[data-deck-item="ROM:8:5"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:5' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();
    await hook('fail', { path: `/api/scripture/override/${session}`, method: 'POST', status: 500, times: 1 });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    for (let i = 0; i < 8; i++) {
      await page.keyboard.down('Space');
      await page.waitForTimeout(100);
    }
    await page.keyboard.up('Space');
    await page.waitForTimeout(500);
    expect((await overrides('Romans 8:5')).map((r) => r.status)).toEqual([500]);
    expect(await page.getByText('Staged', { exact: true }).count()).toBe(1);
    await page.keyboard.press('Space');
    await until(state, (s) => s.program === 'Romans 8:5', 10_000);
    expect((await overrides('Romans 8:5')).map((r) => r.status)).toEqual([500, 200]);
    expect(errors.filter((e) => !e.includes('500'))).toEqual([]);
  });

  it('Escape clears the display even when it also closes a tooltip', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    await pushToStream(session, { type: 'suggestions', candidates: [ROM(9)], trigger: 'x', transcript: '' });
    await page.locator('#staging-queue [data-deck-item="ROM:8:9"]').hover();
    await page.getByRole('button', { name: /Present Romans 8:9/ }).first().click();
    await until(() => hook(`console/${session}`, undefined, 'GET'), (s) => s.program === 'Romans 8:9');
    await page.getByRole('button', { name: 'Display design' }).hover();
    await page.getByRole('tooltip').first().waitFor({ state: 'attached' });
    await page.keyboard.press('Escape');
    const state = await until(() => hook(`console/${session}`, undefined, 'GET'), (s) => s.program === null, 5000);
    expect(state.program).toBeNull();
    expect(errors).toEqual([]);
  });
});

describe('keys a focused widget handles stay with it', () => {
  it('a keyboard drag On Deck, the translation picker and the Export menu neither take the staged verse nor clear the display', { timeout: 120_000 }, async () => {
    const { page, errors, session, listening } = await freshConsole();
    await pushToStream(session, { type: 'suggestions', candidates: [ROM(5), ROM(6)], trigger: 'x', transcript: '' });
    const deck = page.locator('#staging-queue');
    await deck.locator('[data-deck-item="ROM:8:6"]').waitFor();
    await deck.locator('[data-deck-item="ROM:8:6"]').hover();
    await page.getByRole('button', { name: /Present Romans 8:6/ }).first().click();
    await until(() => hook(`console/${session}`, undefined, 'GET'), (s) => s.program === 'Romans 8:6');
    await deck.locator('[data-deck-item="ROM:8:5"]').hover();
    await deck.getByRole('button', { name: 'Preview Romans 8:5' }).click();
    await page.getByText('Staged', { exact: true }).waitFor();

    const handle = deck.getByRole('button', { name: 'Drag Romans 8:6 to reorder', exact: true });
    await handle.focus();
    await page.keyboard.press('Space'); // pick up
    await page.waitForTimeout(300);
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(300);
    await page.keyboard.press('Space'); // drop
    await until(() => deck.locator('[data-deck-item]').evaluateAll((els) => els.map((e) => e.getAttribute('data-deck-item'))), (order) => order[0] === 'ROM:8:6', 5000);
    expect(await deck.locator('[data-deck-item]').evaluateAll((els) => els.map((e) => e.getAttribute('data-deck-item')))).toEqual(['ROM:8:6', 'ROM:8:5']);
    await handle.focus();
    await page.keyboard.press('Space'); // pick up again
    await page.waitForTimeout(300);
    await page.keyboard.press('Escape'); // and cancel

    await page.locator('#translation-selector').focus();
    await page.keyboard.press('Space');
    await page.getByRole('listbox').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor({ state: 'detached' });

    await page.getByRole('button', { name: /Full log/ }).click();
    await page.getByRole('button', { name: 'Export' }).focus();
    await page.keyboard.press('Space');
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });

    await page.waitForTimeout(500);
    const log = (await requestLog(service, `/api/scripture/*/${session}`, listening)).filter((r) => r.method === 'POST');
    expect(log.map((r) => `${r.path.split('/')[3]} ${r.body?.reference ?? ''}`.trim())).toEqual(['override Romans 8:6']);
    expect((await hook(`console/${session}`, undefined, 'GET')).program).toBe('Romans 8:6');
    expect(await page.getByText('Staged', { exact: true }).count()).toBe(1);
    expect(await page.locator('[data-monitor="live"] [data-verse-body]').count()).toBe(1);
    expect(errors).toEqual([]);
  });
});

describe('Bible reader', () => {
  it("Enter on a row's Preview button stages that verse instead of presenting the selected one", { timeout: 90_000 }, async () => {
    const { page, errors, session } = await freshConsole();
    const reader = page.locator('#override-input');
    const row = (n: number) => reader.locator(`[data-verse-key$=":1:${n}"]`).first();
    await row(1).waitFor();
    await row(1).click();
    await row(3).hover();
    await reader.getByRole('button', { name: /^Preview Genesis 1:3$/ }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('Staged', { exact: true }).waitFor();
    expect(await page.locator('[data-monitor="preview"] [data-verse-body]').textContent()).toContain('light');
    expect(await requestLog(service, `/api/scripture/override/${session}`)).toEqual([]);
    expect(errors).toEqual([]);
  });
});
