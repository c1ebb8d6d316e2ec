// The Theme Designer's library and keyboard as a designer uses them on the console page against the
// stand-in service: importing a file whose ids collide, editing the default and seeing it on a
// channel's display page (here and in a browser that knows none of this profile's themes), undo
// after a click on the canvas, and the keys of a layer row.
import { describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8531;
const LONG = 150_000;
// Polls wait long enough for a busy machine.
const POLL = { timeout: 20_000 };
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

const fatal = (errors: string[]) => errors.filter((e) => !/Failed to load resource|net::ERR/.test(e));

async function openDesigner(browser: Browser, session: string) {
  const { page, errors } = await newPage(browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${server.url}/control/?session=${session}`);
  await page.getByRole('button', { name: 'Display design' }).click();
  const designer = page.locator('[data-theme-designer]');
  await page.locator('[data-element-hit="verse"]').waitFor();
  return { page, errors, designer };
}

const storedThemes = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('veltrane-theme-presets') ?? '[]') as { id: string; name: string }[]);
const isDirty = (page: Page) => page.locator('[aria-label="Unsaved changes"]').count().then((n) => n > 0);

async function controlKey(session: string): Promise<string> {
  const res = await fetch(`${service.url}/api/control/${session}/key`);
  return ((await res.json()) as { api_key: string }).api_key;
}

async function channels(session: string): Promise<{ id: string; name: string; theme_id: string | null }[]> {
  const res = await fetch(`${service.url}/api/control/${session}/channels`, { headers: { 'X-API-Key': await controlKey(session) } });
  return ((await res.json()) as { channels: { id: string; name: string; theme_id: string | null }[] }).channels;
}

describe('theme library', () => {
  it('imports a file whose ids collide without replacing or hiding any theme', async () => {
    const { page, errors, designer } = await openDesigner(chrome.browser, 'DLIB1');
    await designer.getByRole('textbox', { name: 'Theme name' }).fill('Mine');
    await designer.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Theme "Mine" saved').waitFor();
    const [mine] = await storedThemes(page);

    const file = {
      kind: 'veltrane-theme-presets',
      version: 1,
      presets: [
        { id: 'builtin-large', name: 'Their large', background: '#400000' },
        { id: 'default', name: 'Their default' },
        { id: mine.id, name: 'Their mine' },
        { id: 'twin', name: 'Twin A' },
        { id: 'twin', name: 'Twin B' },
      ],
    };
    await designer.getByRole('button', { name: 'Library actions' }).click();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('menuitem', { name: 'Import…' }).click()]);
    await chooser.setFiles({ name: 'theirs.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)) });
    await page.getByText('Imported 5 preset(s)').waitFor();
    await shot(page, 'designer-import');

    const stored = await storedThemes(page);
    expect(stored.map((t) => t.name)).toEqual(['Mine', 'Their large', 'Their default', 'Their mine', 'Twin A', 'Twin B']);
    expect(new Set(stored.map((t) => t.id)).size).toBe(6);
    expect(stored[0].id).toBe(mine.id);
    expect(stored[4].id).toBe('twin');
    for (const t of [stored[1], stored[2], stored[3], stored[5]]) expect(t.id).toMatch(/^preset-import-\d+-\d$/);
    // Every imported theme is an editable card of its own; the built-in stays built-in.
    for (const t of stored.slice(1)) {
      const card = designer.locator(`[data-theme-card="${t.id}"]`);
      expect(await card.count()).toBe(1);
      expect(await card.getByLabel('Built-in').count()).toBe(0);
      expect(await card.locator(`[aria-label="Delete ${t.name}"]`).count()).toBe(1);
    }
    expect(await designer.locator('[data-theme-card="builtin-large"]').getByText('Large Type').count()).toBe(1);

    // Saving one twin keeps the other.
    await designer.locator('[data-theme-card="twin"]').click();
    await designer.getByRole('textbox', { name: 'Theme name' }).fill('Twin A edited');
    await designer.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Theme "Twin A edited" saved').waitFor();
    expect((await storedThemes(page)).map((t) => t.name)).toContain('Twin B');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);

  it('a saved edit of the default shows on the channel it is given, also in a browser without this profile', async () => {
    const session = 'DLIB2';
    const created = await fetch(`${service.url}/api/control/${session}/channels`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-API-Key': await controlKey(session) },
      body: JSON.stringify({ name: 'Foyer', type: 'external', theme_id: null, theme: null, source_name: null, enabled: false }),
    });
    expect(created.ok).toBe(true);
    const { page, errors, designer } = await openDesigner(chrome.browser, session);

    // A fresh profile edits a copy of the default; saved, it gets an id of its own.
    await designer.getByRole('textbox', { name: 'Background colour or gradient' }).fill('#224466');
    await designer.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Theme "Default" saved').waitFor();
    const [saved] = await storedThemes(page);
    expect(saved.id).toMatch(/^preset-\d+-\d+$/);

    // Assign it to the channel from the usage popover.
    await designer.getByTitle('Which outputs use this theme').click();
    await page.getByRole('button', { name: 'Foyer' }).click();
    await expect.poll(async () => (await channels(session)).find((c) => c.name === 'Foyer')?.theme_id, POLL).toBe(saved.id);
    const foyer = (await channels(session)).find((c) => c.name === 'Foyer')!;
    await page.getByRole('button', { name: 'Foyer' }).and(page.locator('[aria-pressed="true"]')).waitFor();

    // The channel's display link, in this browser and in one with empty storage.
    const link = `${server.url}/display?${new URLSearchParams({ session, channel: foyer.id, theme: saved.id })}`;
    const background = async (display: Page, emptyStorage = false) => {
      await display.goto(link);
      // A new browser context: this profile's themes are not there to be looked up.
      if (emptyStorage) expect(await display.evaluate(() => localStorage.getItem('veltrane-theme-presets'))).toBeNull();
      const root = display.locator('[data-page="display"]');
      await root.waitFor();
      await expect.poll(() => root.evaluate((el) => getComputedStyle(el).backgroundColor), POLL).toBe('rgb(34, 68, 102)');
    };
    const here = await page.context().newPage();
    await background(here);
    const elsewhere = await newPage(chrome.browser, { backendUrl: service.url });
    await background(elsewhere.page, true);
    await shot(elsewhere.page, 'designer-default-elsewhere');
    expect(fatal([...errors, ...elsewhere.errors])).toEqual([]);
    await elsewhere.page.context().close();
    await page.context().close();
  }, LONG);
});

describe('designer keyboard', () => {
  it('undo and redo work after a click on the canvas', async () => {
    const { page, errors } = await openDesigner(chrome.browser, 'DLIB3');
    // An edit made on the canvas, then a click on the empty stage, which leaves no field focused.
    const ref = (await page.locator('[data-element-hit="reference"]').boundingBox())!;
    await page.mouse.move(ref.x + ref.width / 2, ref.y + ref.height / 2);
    await page.mouse.down();
    await page.mouse.move(ref.x + ref.width / 2, ref.y + ref.height / 2 - 80, { steps: 6 });
    await page.mouse.up();
    await expect.poll(() => isDirty(page), POLL).toBe(true);
    const stage = (await page.locator('[data-designer-stage]').boundingBox())!;
    await page.mouse.click(stage.x + 12, stage.y + 12);
    // (On a busy machine one drag can leave more than one undo step.)
    await expect
      .poll(async () => {
        await page.keyboard.press('Control+z');
        return isDirty(page);
      }, POLL)
      .toBe(false);
    await page.keyboard.press('Control+Shift+z');
    await expect.poll(() => isDirty(page), POLL).toBe(true);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);

  it('dragging the text block keeps the selection', async () => {
    const { page, errors, designer } = await openDesigner(chrome.browser, 'DLIB5');
    await page.locator('[data-element-hit="verse"]').click();
    await designer.getByRole('heading', { name: 'Editing: Verse body' }).waitFor();
    // Press in the gap between two elements of the block, which only the block itself covers.
    const ref = (await page.locator('[data-element-hit="reference"]').boundingBox())!;
    const label = (await page.locator('[data-element-hit="translation"]').boundingBox())!;
    const x = ref.x + ref.width / 2;
    const y = (ref.y + ref.height + label.y) / 2;
    const before = await page.locator('[data-element-hit="verse"]').boundingBox();
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 20, y + 30, { steps: 4 });
    await page.mouse.move(x + 40, y + 60, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await page.locator('[data-element-hit="verse"]').boundingBox())?.y, POLL).toBeGreaterThan(before!.y + 20);
    await page.waitForTimeout(200);
    expect(await designer.getByRole('heading', { name: 'Editing: Verse body' }).count()).toBe(1);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);

  it('Enter and Space on a layer row’s buttons do their action, not select the row', async () => {
    const { page, errors, designer } = await openDesigner(chrome.browser, 'DLIB4');
    const layers = designer.getByRole('region', { name: 'Layers' });
    const rowOf = (label: string) =>
      layers.locator('li', { has: page.locator('span.truncate', { hasText: new RegExp(`^${label}$`) }) }).locator('[role="button"][aria-pressed]');
    const layerNames = () => layers.locator('li').evaluateAll((rows) => rows.map((r) => r.querySelector('span.truncate')?.textContent));

    await layers.getByRole('button', { name: 'Hide Reference', exact: true }).focus();
    await page.keyboard.press('Enter');
    await layers.getByRole('button', { name: 'Show Reference', exact: true }).waitFor();
    await layers.getByRole('button', { name: 'Lock Translation', exact: true }).focus();
    await page.keyboard.press(' ');
    await layers.getByRole('button', { name: 'Unlock Translation', exact: true }).waitFor();
    expect(await rowOf('Reference').getAttribute('aria-pressed')).toBe('false');
    expect(await rowOf('Translation').getAttribute('aria-pressed')).toBe('false');

    // The grip reorders from the keyboard: pick up, move down one, drop.
    expect(await layerNames()).toEqual(['Reference', 'Translation', 'Verse body']);
    const grip = layers.getByRole('button', { name: 'Reorder Reference', exact: true });
    await grip.focus();
    // Each key waits for the one before to show: a busy page may take the keys in one go, before
    // the sorter has picked the row up or moved it. The sorter listens for the arrows from a timer
    // of the page set at the pick-up, so a timer of the page set after it must have run.
    await page.keyboard.press(' ');
    await expect.poll(() => grip.getAttribute('aria-pressed'), POLL).toBe('true');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    await page.keyboard.press('ArrowDown');
    // The sorter's own announcement says where a drop would land.
    const announced = () => page.locator('[id^="DndLiveRegion"]').evaluateAll((regions) => regions.map((r) => r.textContent).join(' '));
    await expect.poll(announced, POLL).toContain('moved over droppable area element:translation');
    await page.keyboard.press(' ');
    await expect.poll(layerNames, POLL).toEqual(['Translation', 'Reference', 'Verse body']);
    expect(await rowOf('Reference').getAttribute('aria-pressed')).toBe('false');

    // The row itself still selects with Enter.
    await rowOf('Verse body').focus();
    await page.keyboard.press('Enter');
    await designer.getByRole('heading', { name: 'Editing: Verse body' }).waitFor();
    await shot(page, 'designer-layer-keys');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);
});
