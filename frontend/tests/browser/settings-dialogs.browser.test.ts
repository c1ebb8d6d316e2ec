// The settings, help and Output Center dialogs on the console page against the stand-in service:
// settings that persist, what the service receives, and the paths an operator takes.
import { describe, expect, it } from 'vitest';
import { downloadSeconds } from './console-helpers';
import { consoleSteps, fatal } from './console-steps';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8491;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const requests = (path: string) => requestLog(service, path);
const { nextSession, serviceJson, openConsole, openSettingsTab } = consoleSteps(() => ({ server, service, browser: chrome.browser }), 'SET');

describe('settings dialog', () => {
  it('opens on General; the interface theme and read-aloud persist across a reload', async () => {
    const { page, errors } = await openConsole();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByText('Pre-service setup. Live operation stays on the Control panel.').waitFor();
    await dialog.getByRole('radio', { name: 'Light' }).click();
    expect(await page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);
    await shot(page, 'settings-general');

    await openSettingsTab(page, 'Audio & Voice');
    // The service's default engine is on-device and not installed: the console runs on the cloud engine and says why.
    await dialog.getByText('Deepgram Streaming', { exact: true }).first().waitFor();
    await dialog.getByText('Now using Deepgram for transcription').waitFor();
    await dialog.getByRole('button', { name: 'Dismiss transcription engine notice' }).click();
    await dialog.getByText('Now using Deepgram for transcription').waitFor({ state: 'detached' });
    await dialog.getByText('On — filtering background noise and echo. Best for a live microphone.').waitFor();
    await dialog.getByRole('switch', { name: 'Read verses aloud' }).click();
    await shot(page, 'settings-audio');

    await page.reload();
    await openSettingsTab(page, 'Audio & Voice');
    expect(await page.getByRole('switch', { name: 'Read verses aloud' }).getAttribute('aria-checked')).toBe('true');
    expect(await page.getByText('Now using Deepgram for transcription').count()).toBe(0);
    expect(await page.evaluate(() => [localStorage.getItem('veltrane-tts-default-enabled'), document.documentElement.className])).toEqual([
      'true',
      expect.stringContaining('light'),
    ]);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('installs the server voice in two stages without a second click', async () => {
    // Each stage's download is held until the page has shown it (their usual 3 s can run out before
    // the page's next status on a busy machine, and a stage never seen running is never shown).
    await downloadSeconds(service, 'tts-runtime', 600);
    await downloadSeconds(service, 'models', 600);
    try {
      const { page, errors } = await openConsole();
      await openSettingsTab(page, 'Audio & Voice');
      await page.getByRole('button', { name: 'Download TTS models' }).click();
      await page.getByText('Stage 1 of 2 — voice engine', { exact: false }).waitFor();
      await shot(page, 'settings-voice-progress');
      await downloadSeconds(service, 'tts-runtime', 0);
      await page.getByText('Stage 2 of 2 — voice models', { exact: false }).waitFor({ timeout: 15_000 });
      await downloadSeconds(service, 'models', 0);
      await page.getByText('Veltrane voice (Kokoro TTS) — installed and ready.').waitFor({ timeout: 15_000 });
      const starts = await requests('/api/tts/install');
      expect(starts.filter((r) => r.method === 'POST' && r.path === '/api/tts/install')).toHaveLength(1);
      expect(fatal(errors)).toEqual([]);
      await page.context().close();
    } finally {
      await downloadSeconds(service, 'tts-runtime', null);
      await downloadSeconds(service, 'models', null);
    }
  });

  it('shows the session key masked, switches OSC on at the service and rotates the key', async () => {
    const { page, errors, session } = await openConsole();
    await openSettingsTab(page, 'Remote control');
    const { api_key: key } = await serviceJson(`/api/control/${session}/key`);
    const box = page.getByTestId('api-key');
    await expect.poll(() => box.textContent()).toBe('•'.repeat(24));
    await page.getByRole('button', { name: 'Show key' }).click();
    expect(await box.textContent()).toBe(key);

    await page.getByRole('switch', { name: 'Toggle OSC server' }).click();
    await page.getByText('UDP :8010').waitFor();
    await page.getByText('127.0.0.1:8010').waitFor();
    expect((await serviceJson(`/api/control/${session}/state`, key)).osc_running).toBe(true);
    expect(await page.evaluate(() => localStorage.getItem('veltrane-osc-enabled'))).toBe('1');
    await shot(page, 'settings-remote');

    await page.getByRole('button', { name: 'Rotate key' }).click();
    await page.getByText('API key rotated').waitFor();
    const { api_key: rotated } = await serviceJson(`/api/control/${session}/key`);
    expect(rotated).not.toBe(key);
    await expect.poll(() => box.textContent()).toBe(rotated);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('turns a consent off at the service and posts only complete voice cues', async () => {
    const { page, errors, session } = await openConsole();
    await openSettingsTab(page, 'Privacy');
    const diag = page.getByRole('switch', { name: 'Share diagnostic data' });
    await expect.poll(() => diag.isEnabled()).toBe(true);
    await diag.click();
    await expect.poll(async () => (await serviceJson('/api/diagnostics/consent')).enabled).toBe(false);
    await shot(page, 'settings-privacy');

    await openSettingsTab(page, 'Voice control');
    await page.getByRole('button', { name: 'Add passage cue' }).click();
    await page.getByRole('button', { name: 'Add action phrase' }).click();
    await page.getByLabel('Passage phrase').fill('our church verse');
    await page.getByLabel('Passage reference').fill('2 Chronicles 7:14');
    await shot(page, 'settings-voice-control');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('veltrane-custom-cues')!));
    expect(stored).toEqual({
      synonyms: [{ phrase: '', action: 'next_verse' }],
      passages: [{ phrase: 'our church verse', reference: '2 Chronicles 7:14' }],
    });
    const posts = await requests(`/api/session/${session}/cues`);
    expect(posts.at(-1)!.body).toEqual({ synonyms: [], passages: [{ phrase: 'our church verse', reference: '2 Chronicles 7:14' }] });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('help and setup guide', () => {
  it('opens on NDI + OBS, follows the rail, shows the service address and leads to feedback', async () => {
    const { page, errors } = await openConsole();
    await page.getByRole('button', { name: 'Help & setup' }).click();
    const rail = page.getByRole('navigation', { name: 'Help sections' });
    await expect.poll(() => rail.getByRole('button', { name: 'NDI + OBS' }).getAttribute('aria-current')).toBe('true');
    await shot(page, 'help-ndi');

    await rail.getByRole('button', { name: 'REST API' }).click();
    await expect.poll(() => rail.getByRole('button', { name: 'REST API' }).getAttribute('aria-current')).toBe('true');
    // Once the smooth scroll has settled (later on a busy machine), the spy agrees with the rail.
    await page.waitForTimeout(1200);
    await expect.poll(() => rail.getByRole('button', { name: 'REST API' }).getAttribute('aria-current'), { timeout: 5000 }).toBe('true');
    await page.getByText('Advanced — example requests').click();
    expect(await page.getByTestId('rest-examples').textContent()).toContain(`${service.url}/api/control/$SID/push`);

    await rail.getByRole('button', { name: 'Send feedback' }).click();
    await page.getByTestId('settings-dialog').getByText('Send feedback').first().waitFor();
    await page.getByRole('button', { name: 'Submit bug report' }).waitFor();
    await page.getByTestId('help-dialog').waitFor({ state: 'detached' });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('Output Center', () => {
  it('adds named outputs, counts live ones, clamps portions, removes on a second choice and stops at the limit', async () => {
    const { page, errors, session } = await openConsole();
    await page.keyboard.press('Shift+O');
    const center = page.getByTestId('output-center');
    // The console starts with its audience output live.
    await center.getByText('Every screen this workspace is feeding. 1 of 1 live.').waitFor();

    await center.getByRole('button', { name: 'NDI feed' }).click();
    await page.getByText('"NDI 1" is broadcasting — pick it up in OBS or vMix').waitFor();
    await center.getByRole('button', { name: 'Screen', exact: true }).click();
    await page.getByText('"Screen 2" added — pick a screen or open a new window').waitFor();
    await center.getByText('2 of 3 live.', { exact: false }).waitFor();
    await shot(page, 'outputs-center');

    const screen = center.locator('[data-output-card]', { hasText: 'Screen 2' });
    await screen.getByRole('button', { name: 'Manual' }).click();
    const words = screen.getByLabel('Words per portion');
    await words.fill('500');
    const { api_key: key } = await serviceJson(`/api/control/${session}/key`);
    const byName = async (name: string) =>
      ((await serviceJson(`/api/control/${session}/channels`, key)).channels as any[]).find((c) => c.name === name);
    await expect.poll(async () => (await byName('Screen 2'))?.pagination).toEqual({ mode: 'manual', words_per_portion: 200 });

    // Removing needs a second choice; closing the menu in between forgets the first.
    const ndi = center.locator('[data-output-card]', { hasText: 'NDI 1' });
    await ndi.getByRole('button', { name: 'More output actions' }).click();
    await page.getByRole('menuitem', { name: 'Remove output' }).click();
    await page.getByRole('menuitem', { name: 'Click again to confirm' }).waitFor();
    await page.keyboard.press('Escape');
    await ndi.getByRole('button', { name: 'More output actions' }).click();
    await page.getByRole('menuitem', { name: 'Remove output' }).click();
    await page.getByRole('menuitem', { name: 'Click again to confirm' }).click();
    await page.getByText('Output "NDI 1" removed').waitFor();
    expect(await byName('NDI 1')).toBeUndefined();

    for (const expected of ['Screen 3', 'Screen 4', 'Screen 5']) {
      await center.getByRole('button', { name: 'Screen', exact: true }).click();
      await center.locator('[data-output-card]', { hasText: expected }).waitFor();
    }
    await center.getByText('Output limit reached (4). Remove one to add another.').waitFor();
    await shot(page, 'outputs-limit');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('the footer switches network sharing and leads to the remote-control settings', async () => {
    const { page, errors, session } = await openConsole();
    await page.keyboard.press('Shift+O');
    const center = page.getByTestId('output-center');
    await center.getByTestId('display-link').waitFor();
    expect(await center.getByTestId('display-link').textContent()).toContain(`/display/?session=${session}`);
    await center.getByRole('switch', { name: 'Share displays on network' }).click();
    await page.getByText('Network sharing on').waitFor();
    await center.getByRole('button', { name: 'Remote control (OSC · API)' }).click();
    await page.getByTestId('settings-dialog').getByText('Drive Veltrane from outside', { exact: false }).waitFor();
    await page.getByTestId('output-center').waitFor({ state: 'detached' });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });

  it('inside the shell: an unplugged screen opens the menu, and choosing a monitor opens the display there', async () => {
    const session = nextSession();
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.addInitScript(() => {
      localStorage.setItem('veltrane-main-display-monitor', 'OLD-TV');
      const calls: Array<[string, unknown]> = [];
      (window as any).__shellCalls = calls;
      (window as any).__VELTRANE_SHELL__ = {
        label: 'main',
        invoke: async (command: string, args?: unknown) => {
          calls.push([command, args]);
          if (command === 'list_monitors')
            return [
              { name: 'Built-in', index: 0, width: 2560, height: 1600, is_primary: true },
              { name: 'HDMI-2', index: 1, width: 1920, height: 1080, is_primary: false },
            ];
          if (command === 'open_display_window') return { fell_back_to_window: false, monitor_name: 'HDMI-2', covers_control_window: false };
          if (command === 'window|is_maximized') return false;
          return null;
        },
        listen: async () => () => {},
      };
    });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(`${server.url}/control/?session=${session}`);
    await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
    await page.keyboard.press('Shift+O');
    const main = page.getByTestId('output-card-main');
    const target = main.getByTestId('screen-target');
    await expect.poll(() => target.textContent()).toBe('Screen not connected');

    await target.click();
    await page.getByRole('menuitem', { name: 'OLD-TV — not connected' }).waitFor();
    await shot(page, 'outputs-screen-menu');
    await page.getByRole('menuitem', { name: /HDMI-2 \(1920×1080\)/ }).click();
    await expect.poll(() => target.textContent()).toBe('HDMI-2');
    const calls = (await page.evaluate(() => (window as any).__shellCalls)) as Array<[string, any]>;
    expect(calls.filter(([c]) => c === 'open_display_window').map(([, a]) => a)).toEqual([
      { session, channel: null, theme: null, monitor: 'HDMI-2', fullscreen: null, sendBackground: true },
    ]);
    expect(await page.evaluate(() => localStorage.getItem('veltrane-main-display-monitor'))).toBe('HDMI-2');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  });
});
