// What an operator typed, cancelled or rotated holds: the control key after a rotation (also on a
// page that did not rotate it), typed values, Escape inside dialogs, the voice install's chain, help
// jumps, the shared monitor poll, OSC after a restart, and no operator UI on display pages.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { downloadSeconds } from './console-helpers';
import { consoleSteps, fatal } from './console-steps';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8537;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const requests = (path: string) => requestLog(service, path);
const { nextSession, serviceJson, openConsole, openSettingsTab } = consoleSteps(() => ({ server, service, browser: chrome.browser }), 'OPE');

async function failNext(path: string, method: string, times: number, status = 503) {
  await fetch(`${service.url}/__test__/fail`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path, method, status, times, detail: 'not yet' }),
  });
}

/** Opens the Output Center and waits until it can add outputs (the roster of the session has loaded). */
async function openOutputs(page: Page) {
  await page.keyboard.press('Shift+O');
  const center = page.getByTestId('output-center');
  await expect.poll(() => center.getByRole('button', { name: 'NDI feed' }).isEnabled(), { timeout: 15_000 }).toBe(true);
  return center;
}

/** Adds a screen output in the Output Center and sets its portions to Manual (12 words). */
async function manualScreen(page: Page) {
  const center = await openOutputs(page);
  await center.getByRole('button', { name: 'Screen', exact: true }).click();
  const card = center.locator('[data-output-card]', { hasText: 'Screen 2' });
  await card.getByRole('button', { name: 'Manual' }).click();
  const words = card.getByLabel('Words per portion');
  await expect.poll(() => words.inputValue()).toBe('12');
  return { center, card, words };
}

describe('the control key', () => {
  it('after "Rotate key" the Output Center keeps working, on this page and on a page that did not rotate it', async () => {
    const session = nextSession();
    const a = await openConsole(session);
    const b = await openConsole(session);
    const centerB = await openOutputs(b.page);
    const { api_key: oldKey } = await serviceJson(`/api/control/${session}/key`);

    await openSettingsTab(a.page, 'Remote control');
    await a.page.getByRole('button', { name: 'Rotate key' }).click();
    await a.page.getByText('API key rotated').waitFor();
    const { api_key: newKey } = await serviceJson(`/api/control/${session}/key`);
    expect(newKey).not.toBe(oldKey);
    await a.page.keyboard.press('Escape');
    await a.page.getByTestId('settings-dialog').waitFor({ state: 'detached' });

    // The rotating page: adding and renaming go through with the new key at once.
    const centerA = await openOutputs(a.page);
    await centerA.getByRole('button', { name: 'NDI feed' }).click();
    await a.page.getByText('"NDI 1" is broadcasting — pick it up in OBS or vMix').waitFor();

    // The other page still holds the old key: its first try is refused, then it fetches the key and goes on.
    await centerB.getByRole('button', { name: 'Screen', exact: true }).click();
    await b.page.getByText('"Screen 2" added — pick a screen or open a new window').waitFor();
    const card = centerB.locator('[data-output-card]', { hasText: 'NDI 1' });
    await card.waitFor();
    await card.getByRole('button', { name: 'Rename NDI 1' }).click();
    await b.page.keyboard.type(' Foyer');
    await b.page.keyboard.press('Enter');
    await centerB.getByRole('button', { name: 'Rename NDI 1 Foyer' }).waitFor();

    const creates = (await requests(`/api/control/${session}/channels`)).filter((r) => r.method === 'POST');
    expect(creates.map((r: any) => [r.headers['x-api-key'] === newKey ? 'new' : 'old', r.status])).toEqual([
      ['new', 200],
      ['old', 401],
      ['new', 200],
    ]);
    expect(a.errors.concat(b.errors).filter((e) => !/Failed to load resource|net::ERR|401/.test(e))).toEqual([]);
    await a.page.context().close();
    await b.page.context().close();
  });

  it('a key fetch that failed at start is tried again, so the outputs work without a reload', async () => {
    const session = nextSession();
    await failNext(`/api/control/${session}/key`, 'GET', 2);
    const { page, errors } = await openConsole(session);
    const center = await openOutputs(page);
    await center.getByRole('button', { name: 'NDI feed' }).click();
    await page.getByText('"NDI 1" is broadcasting — pick it up in OBS or vMix').waitFor();
    const keys = await requests(`/api/control/${session}/key`);
    expect(keys.filter((r: any) => r.status === 503).length).toBe(2);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('typed values and Escape', () => {
  it('the words-per-portion field keeps what is typed and the service ends with it', async () => {
    const { page, errors, session } = await openConsole();
    const { center, card, words } = await manualScreen(page);
    await words.click();
    await words.press('End');
    await words.press('Backspace');
    await words.press('Backspace');
    await page.waitForTimeout(300); // the echo of the cleared field has come back
    expect(await words.inputValue()).toBe('');
    await words.press('8');
    await page.waitForTimeout(300);
    expect(await words.inputValue()).toBe('8');
    const { api_key: key } = await serviceJson(`/api/control/${session}/key`);
    const screen = async () => ((await serviceJson(`/api/control/${session}/channels`, key)).channels as any[]).find((c) => c.name === 'Screen 2');
    await expect.poll(async () => (await screen())?.pagination).toEqual({ mode: 'manual', words_per_portion: 8 });

    // Cleared and left: the field shows the value the service holds.
    await words.press('Backspace');
    await center.getByText('Portions').first().click();
    await expect.poll(() => words.inputValue()).toBe('1');
    await expect.poll(async () => (await screen())?.pagination).toEqual({ mode: 'manual', words_per_portion: 1 });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('a typed portion size followed at once by a mode button ends on the mode, and the field follows the service again', async () => {
    const { page, errors, session } = await openConsole();
    const { card, words } = await manualScreen(page);
    const { api_key: key } = await serviceJson(`/api/control/${session}/key`);
    const screen = async () => ((await serviceJson(`/api/control/${session}/channels`, key)).channels as any[]).find((c) => c.name === 'Screen 2');

    // The typed size is still on its way (held three seconds) when "Off" is pressed.
    await fetch(`${service.url}/__test__/slow`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: `/api/control/${session}/channels/*`, method: 'PATCH', seconds: 3, times: 1 }),
    });
    await words.fill('30');
    await card.getByRole('button', { name: 'Off' }).click();
    // Both changes have reached the service once the held one is answered.
    await expect.poll(async () => (await requests(`/api/control/${session}/channels/*`)).filter((r) => r.method === 'PATCH' && r.status).length, { timeout: 15_000 }).toBe(3);
    expect((await screen())?.pagination?.mode).toBe('off');
    await expect.poll(() => card.getByRole('button', { name: 'Off' }).getAttribute('aria-pressed')).toBe('true');

    // The field was focused when it left: back in manual mode it shows what the service holds.
    await card.getByRole('button', { name: 'Manual' }).click();
    await expect.poll(async () => (await screen())?.pagination).toEqual({ mode: 'manual', words_per_portion: 12 });
    await expect.poll(() => words.inputValue()).toBe('12');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('Escape while renaming restores the name and keeps the Output Center open; Escape in a feedback field keeps Settings', async () => {
    const { page, errors } = await openConsole();
    const center = await openOutputs(page);
    await center.getByRole('button', { name: 'Screen', exact: true }).click();
    for (const name of ['Main Display', 'Screen 2']) {
      await center.getByRole('button', { name: `Rename ${name}` }).click();
      await page.keyboard.type(' typo');
      await page.keyboard.press('Escape');
      await center.getByRole('button', { name: `Rename ${name}` }).waitFor();
      expect(await center.isVisible()).toBe(true);
    }
    // Outside a field Escape still closes the dialog.
    await page.keyboard.press('Escape');
    await center.waitFor({ state: 'detached' });

    await openSettingsTab(page, 'Feedback');
    const field = page.getByPlaceholder('Describe the problem you ran into');
    await field.fill('The display froze when');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    expect(await page.getByTestId('settings-dialog').isVisible()).toBe(true);
    expect(await field.inputValue()).toBe('The display froze when');
    await page.keyboard.press('Escape');
    await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('voice cues typed key by key reach the service as typed last', async () => {
    const { page, errors, session } = await openConsole();
    await openSettingsTab(page, 'Voice control');
    await page.getByRole('button', { name: 'Add passage cue' }).click();
    await page.getByLabel('Passage phrase').pressSequentially('our church verse');
    await page.getByLabel('Passage reference').pressSequentially('2 Chronicles 7:14');
    const passages = [{ phrase: 'our church verse', reference: '2 Chronicles 7:14' }];
    await expect.poll(async () => (await requests(`/api/session/${session}/cues`)).at(-1)?.body).toEqual({ synonyms: [], passages });
    expect((await serviceJson(`/__test__/session/${session}`)).cues).toEqual({ synonyms: [], passages });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('the voice install', () => {
  it('waits for the first status, and a cancelled download never starts again by itself', async () => {
    // The first status answer fails: the page only has its assumed start, which says the engine is there.
    await failNext('/api/tts/install/status', 'GET', 1, 500);
    // Each download is held until the test has seen it running (their usual 3 s can run out before
    // the page's next status, or before the click, on a busy machine): the engine's until stage 1
    // shows, the models' until the test cancels it (a finished download has nothing to cancel).
    await downloadSeconds(service, 'tts-runtime', 600);
    await downloadSeconds(service, 'models', 600);
    try {
      const { page, errors } = await openConsole();
      await openSettingsTab(page, 'Audio & Voice');
      await page.getByText('HTTP 500').waitFor();
      await page.getByRole('button', { name: 'Download TTS models' }).click();
      await page.getByText('Stage 1 of 2 — voice engine', { exact: false }).waitFor();
      await downloadSeconds(service, 'tts-runtime', 0);
      await page.getByText('Stage 2 of 2 — voice models', { exact: false }).waitFor({ timeout: 15_000 });
      const starts = async () => (await requests('/api/*/install')).filter((r) => r.method === 'POST').map((r) => r.path);
      expect(await starts()).toEqual(['/api/packs/tts-runtime/install', '/api/tts/install']);

      await page.getByRole('button', { name: 'Cancel download' }).click();
      await page.getByRole('button', { name: 'Download TTS models' }).waitFor();
      // Reopening the tab, and the whole dialog, starts nothing.
      await openSettingsTab(page, 'General');
      await openSettingsTab(page, 'Audio & Voice');
      await page.keyboard.press('Escape');
      await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
      await openSettingsTab(page, 'Audio & Voice');
      await page.getByRole('button', { name: 'Dismiss Veltrane voice upgrade banner' }).click();
      await openSettingsTab(page, 'General');
      await openSettingsTab(page, 'Audio & Voice');
      await page.waitForTimeout(1500);
      expect(await starts()).toEqual(['/api/packs/tts-runtime/install', '/api/tts/install']);
      expect(fatal(errors)).toEqual([]);
      await page.context().close();
    } finally {
      await downloadSeconds(service, 'tts-runtime', null);
      await downloadSeconds(service, 'models', null);
    }
  });
});

describe('help, monitors and OSC', () => {
  it('"Examples" opens help with the REST API heading at the top and marked in the rail', async () => {
    const { page, errors } = await openConsole();
    await openSettingsTab(page, 'Remote control');
    await page.getByRole('button', { name: 'Examples' }).click();
    const rail = page.getByRole('navigation', { name: 'Help sections' });
    await page.waitForTimeout(1200);
    const offset = await page.evaluate(() => {
      const scroller = document.querySelector('[data-testid="help-content"]')!;
      const heading = document.getElementById('help-rest-api')!;
      return heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    });
    expect(Math.abs(offset)).toBeLessThanOrEqual(2);
    expect(await rail.getByRole('button', { name: 'REST API' }).getAttribute('aria-current')).toBe('true');
    await shot(page, 'help-rest-api-jump');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('screen pickers share one slow monitor poll, show the stored screen meanwhile, and a press waits for the list', async () => {
    const { page, errors, session } = await openConsole(nextSession(), () => {
      localStorage.setItem('veltrane-main-display-monitor', 'HDMI-2');
      const calls: Array<[string, unknown, number]> = [];
      (window as any).__shellCalls = calls;
      (window as any).__VELTRANE_SHELL__ = {
        label: 'main',
        invoke: async (command: string, args?: unknown) => {
          calls.push([command, args, Date.now()]);
          if (command === 'list_monitors') {
            await new Promise((ok) => setTimeout(ok, 1500));
            return [
              { name: 'Built-in', index: 0, width: 2560, height: 1600, is_primary: true },
              { name: 'HDMI-2', index: 1, width: 1920, height: 1080, is_primary: false },
            ];
          }
          if (command === 'open_display_window') return { fell_back_to_window: false, monitor_name: 'HDMI-2', covers_control_window: false };
          if (command === 'window|is_maximized') return false;
          return null;
        },
        listen: async () => () => {},
      };
    });
    const center = await openOutputs(page);
    const target = page.getByTestId('output-card-main').getByTestId('screen-target');
    expect(await target.textContent()).toBe('HDMI-2');
    await target.click();
    await expect
      .poll(async () => ((await page.evaluate(() => (window as any).__shellCalls)) as any[]).filter(([c]) => c === 'open_display_window').length, { timeout: 15_000 })
      .toBe(1);
    expect(await page.getByRole('menu').count()).toBe(0);
    const opened = ((await page.evaluate(() => (window as any).__shellCalls)) as any[]).find(([c]) => c === 'open_display_window');
    expect(opened[1]).toMatchObject({ session, monitor: 'HDMI-2' });

    // A second picker (a screen output) joins the same poll.
    await center.getByRole('button', { name: 'Screen', exact: true }).click();
    await center.locator('[data-output-card]', { hasText: 'Screen 2' }).getByTestId('screen-target').waitFor();
    const from = Date.now();
    await page.waitForTimeout(6500);
    const lists = ((await page.evaluate(() => (window as any).__shellCalls)) as Array<[string, unknown, number]>).filter(
      ([c, , t]) => c === 'list_monitors' && t >= from,
    );
    // One poll every 2 s, each read answered after 1.5 s: at most four reads in 6.5 s.
    expect(lists.length).toBeLessThanOrEqual(4);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('OSC left on is switched back on when the console starts, without opening Settings', async () => {
    const { page, errors, session } = await openConsole(nextSession(), () => localStorage.setItem('veltrane-osc-enabled', '1'));
    const { api_key: key } = await serviceJson(`/api/control/${session}/key`);
    await expect.poll(async () => (await serviceJson(`/api/control/${session}/state`, key)).osc_running, { timeout: 10_000 }).toBe(true);
    const enables = (await requests('/api/control/osc/enable')).filter((r) => r.query?.includes(session));
    expect(enables).toHaveLength(1);
    expect(await page.getByTestId('settings-dialog').count()).toBe(0);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('display pages', () => {
  it('show no shortcuts overlay or toast host, and Escape inside the shell leaves full screen', async () => {
    const session = nextSession();
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.addInitScript(() => {
      const calls: Array<[string, unknown]> = [];
      (window as any).__shellCalls = calls;
      (window as any).__VELTRANE_SHELL__ = {
        label: 'display-x',
        invoke: async (command: string, args?: unknown) => {
          calls.push([command, args]);
          return command === 'exit_display_fullscreen' ? true : null;
        },
        listen: async () => () => {},
      };
    });
    await page.goto(`${server.url}/display/?session=${session}`);
    await page.locator('body').click();
    await page.keyboard.press('Shift+Slash');
    await page.waitForTimeout(400);
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(await page.getByText('Keyboard shortcuts').count()).toBe(0);
    expect(await page.locator('section[aria-label^="Notifications"]').count()).toBe(0);
    await page.keyboard.press('Escape');
    await expect
      .poll(async () => ((await page.evaluate(() => (window as any).__shellCalls)) as any[]).map(([c]) => c))
      .toContain('exit_display_fullscreen');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});
