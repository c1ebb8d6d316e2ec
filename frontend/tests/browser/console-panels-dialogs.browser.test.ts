import { describe, expect, it } from 'vitest';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import { startListening } from './console-helpers';
import type { StaticServer } from './harness/staticServer';
import { shot, socketCounts } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8484;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let n = 0;

startForFile(PORT, { fakeMicrophone: true }, (started) => ({ server, service, chrome } = started));

const requests = (path: string) => requestLog(service, path);

async function openConsole(init?: () => void) {
  const session = `PNL${++n}`.padEnd(6, 'Z');
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  if (init) await page.addInitScript(init);
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.locator('[data-verse-key="GEN:1:1"]').waitFor();
  return { page, errors, session };
}

describe('console panels', () => {
  it('a local engine without weights: install, load, then listening starts', async () => {
    const { page, errors } = await openConsole(() => localStorage.setItem('veltrane-asr-backend', '"faster"'));
    await page.route('**/api/asr/backends', (route) =>
      route.fulfill({ json: { backends: [{ id: 'faster', label: 'Faster-Whisper', ready: false, engine_installed: true, requires_key: false, is_default: true }] } }),
    );
    await page.reload();
    await page.locator('#go-live-button', { hasText: 'Start Listening' }).click();
    const dialog = page.getByRole('dialog', { name: 'Install Faster-Whisper' });
    await dialog.waitFor();
    await shot(page, 'panels-install');
    await dialog.getByRole('button', { name: 'Install Faster-Whisper' }).click();
    await page.getByRole('dialog', { name: 'Faster-Whisper ready' }).waitFor({ timeout: 15_000 });
    expect((await requests('/api/asr/activate')).map((r) => r.body)).toEqual([{ backend_id: 'faster' }]);
    await shot(page, 'panels-install-ready');
    await page.getByRole('button', { name: 'Start Listening' }).last().click();
    await page.locator('#go-live-button', { hasText: 'Stop Listening' }).waitFor();
    expect(errors).toEqual([]);
  });

  it('alert banner, diagnostics overlay and saving a sermon', async () => {
    const { page, errors, session } = await openConsole();
    await page.getByRole('button', { name: 'Alert banner' }).click();
    const banner = page.getByRole('dialog', { name: /Alert banner/ });
    await banner.getByLabel('Banner text').fill('Parents, please come to the nursery');
    await banner.getByLabel('Scroll speed (pixels per second)').fill('1000');
    expect(await banner.getByLabel('Scroll speed (pixels per second)').inputValue()).toBe('400');
    await banner.getByLabel('Banner text').press('Enter');
    await banner.getByLabel('Banner is currently live').waitFor();
    // The dialog shows the banner live at the press; the request reaches the service just after.
    await expect.poll(async () => (await requests(`/api/scripture/banner/${session}`)).at(-1)?.body).toMatchObject({ text: 'Parents, please come to the nursery', scroll_speed: 400 });
    await shot(page, 'panels-banner');
    await page.keyboard.press('Escape');
    await banner.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+Shift+D');
    const overlay = page.getByRole('dialog', { name: 'Diagnostics overlay' });
    await overlay.getByText('status').waitFor();
    await shot(page, 'panels-diagnostics');
    await overlay.getByRole('button', { name: 'Close diagnostics' }).click();
    await overlay.waitFor({ state: 'detached' });

    await page.getByRole('combobox', { name: 'Search scripture' }).fill('Jn 3:16');
    await page.getByRole('option', { name: /John 3:16/ }).waitFor();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Save sermon' }).click();
    const save = page.getByRole('dialog', { name: 'Save this sermon?' });
    await save.getByLabel('Title').fill('Born again');
    await save.getByRole('button', { name: 'Save sermon' }).click();
    await page.getByRole('dialog', { name: 'Sermon saved' }).waitFor();
    const saved = (await requests('/api/sermons/*')).filter((r) => r.method === 'POST' && r.body?.auto_saved === false);
    expect(saved.at(-1)?.body).toMatchObject({ title: 'Born again', preacher: null, scriptures: [{ reference: 'John 3:16' }] });
    await shot(page, 'panels-saved');
    expect(errors).toEqual([]);
  });

  it('output previews: a paginated channel shows its portion and steps through the service', async () => {
    const session = `PNL${++n}`.padEnd(6, 'Z');
    const key = ((await (await fetch(`${service.url}/api/control/${session}/key`)).json()) as { api_key: string }).api_key;
    const headers = { 'Content-Type': 'application/json', 'X-API-Key': key };
    const made = await fetch(`${service.url}/api/control/${session}/channels`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ name: 'Stream', type: 'ndi', theme_id: null, theme: null, source_name: null, enabled: true }),
    });
    const id = ((await made.json()) as { channel: { id: string } }).channel.id;
    await fetch(`${service.url}/api/control/${session}/channels/${id}`, { method: 'PATCH', headers, body: JSON.stringify({ pagination: { mode: 'manual', words_per_portion: 8 } }) });
    await fetch(`${service.url}/__test__/channel-part/${session}/${id}`, { method: 'POST', headers, body: JSON.stringify({ index: 0, count: 4 }) });

    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(`${server.url}/control/?session=${session}`);
    await page.getByRole('combobox', { name: 'Search scripture' }).fill('Jn 3:16');
    await page.getByRole('option', { name: /John 3:16/ }).waitFor();
    await page.keyboard.press('Enter');
    const tiles = page.locator('[data-multiview="expanded"]');
    await tiles.getByText('Part 1/4').waitFor();
    await tiles.getByText('For God so loved the world,', { exact: true }).waitFor();
    await tiles.getByRole('button', { name: 'Next portion on Stream' }).click();
    await tiles.getByText('Part 2/4').waitFor();
    await tiles.getByText('that he gave his only begotten Son,', { exact: true }).waitFor();
    expect((await requests(`/api/control/${session}/channels/${id}/part`)).map((r) => r.body)).toEqual([{ delta: 1 }]);
    await shot(page, 'panels-multiview');

    await tiles.getByRole('button', { name: 'Collapse output previews' }).click();
    await page.locator('[data-multiview="collapsed"]').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('veltrane-outputs-multiview-collapsed'))).toBe('true');
    expect(errors).toEqual([]);
  });

  it('read-aloud: turned on, reads the Program verse with the microphone paused, and Stop ends it', async () => {
    const { page, errors } = await openConsole();
    // A speech engine that takes the text and never ends on its own.
    await page.addInitScript(() => {
      const spoken: string[] = [];
      (window as unknown as { __spoken: string[] }).__spoken = spoken;
      Object.defineProperty(window, 'speechSynthesis', {
        configurable: true,
        value: { cancel: () => {}, getVoices: () => [], speak: (u: SpeechSynthesisUtterance) => spoken.push(u.text) },
      });
    });
    await page.reload();
    await page.getByRole('combobox', { name: 'Search scripture' }).fill('Romans 8:28');
    await page.getByRole('option', { name: /Romans 8:28/ }).waitFor();
    await page.keyboard.press('Enter');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'all things work together' }).waitFor();
    const read = page.getByRole('button', { name: 'Read the program verse aloud' });
    expect(await read.isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Turn read-aloud on' }).click();
    await read.click();
    await page.getByRole('button', { name: 'Stop audio' }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { __spoken: string[] }).__spoken)).toEqual([
      'Romans, chapter 8, verse 28. And we know that all things work together for good to them that love God, to them who are the called according to his purpose.',
    ]);
    await shot(page, 'panels-read-aloud');
    await page.getByRole('button', { name: 'Stop audio' }).click();
    await read.waitFor();
    expect(await page.evaluate(() => localStorage.getItem('veltrane-tts-default-enabled'))).toBe('true');
    expect(errors).toEqual([]);
  });
  it('read-aloud while listening: capture pauses, and speech that never reports its end is stopped in time and capture resumes', { timeout: 90_000 }, async () => {
    const { page, errors, session } = await openConsole();
    // A speech engine that takes the text and never reports its end; it counts the times it is stopped.
    await page.addInitScript(() => {
      const synth = { spoken: [] as string[], cancels: 0 };
      (window as unknown as { __synth: typeof synth }).__synth = synth;
      Object.defineProperty(window, 'speechSynthesis', {
        configurable: true,
        value: { cancel: () => synth.cancels++, getVoices: () => [], speak: (u: SpeechSynthesisUtterance) => synth.spoken.push(u.text) },
      });
    });
    await page.reload();
    const synth = () => page.evaluate(() => (window as unknown as { __synth: { spoken: string[]; cancels: number } }).__synth);
    const frames = async () => (await socketCounts(service, session)).audio_frames;
    await startListening(page, service, session);
    await page.keyboard.press('Control+Shift+D');
    const micState = page.getByRole('dialog', { name: 'Diagnostics overlay' }).getByText('state', { exact: true }).locator('xpath=following-sibling::span[1]');
    // The microphone opens after the button shows listening, later still on a busy machine.
    await expect.poll(() => micState.textContent(), { timeout: 15_000 }).toBe('live');
    await expect.poll(frames, { timeout: 15_000 }).toBeGreaterThan(0);

    const search = page.getByRole('combobox', { name: 'Search scripture' });
    await search.fill('John 1:35');
    await page.getByRole('option', { name: /John 1:35/ }).waitFor();
    await search.press('Enter');
    await page.locator('[data-monitor="live"] [data-verse-body]', { hasText: 'John 1:35' }).waitFor();
    await page.getByRole('button', { name: 'Turn read-aloud on' }).click();
    await page.getByRole('button', { name: 'Read the program verse aloud' }).click();
    const startedAt = Date.now();

    // While the verse is read, the microphone sends nothing.
    await page.getByRole('button', { name: 'Stop audio' }).waitFor();
    expect(await micState.textContent()).toBe('paused');
    expect((await synth()).spoken).toEqual(['John, chapter 1, verse 35. John 1:35 (stand-in text).']);
    const cancelsWhileSpeaking = (await synth()).cancels;
    const pausedAt = await frames();
    await new Promise((r) => setTimeout(r, 2000));
    expect(await frames()).toBeLessThanOrEqual(pausedAt + 1);

    // The speech never ends on its own: past its time limit it is stopped and the microphone is back.
    await page.getByRole('button', { name: 'Read the program verse aloud' }).waitFor({ timeout: 30_000 });
    expect(Date.now() - startedAt).toBeGreaterThan(5000);
    await expect.poll(() => micState.textContent(), { timeout: 5_000 }).toBe('live');
    expect((await synth()).cancels).toBeGreaterThan(cancelsWhileSpeaking);
    const resumedAt = await frames();
    await expect.poll(frames, { timeout: 15_000 }).toBeGreaterThan(resumedAt);
    expect(await page.locator('#go-live-button').textContent()).toContain('Stop Listening');
    expect(errors).toEqual([]);
  });

});
