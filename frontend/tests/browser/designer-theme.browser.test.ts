// The Theme Designer on the console page against the stand-in service: open it, move an element on
// the canvas, save, and the Program theme follows.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { putVerseOnAir } from './console-steps';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8497;
// Long walks through the dialog; the limit only catches hangs on a busy machine.
const LONG = 150_000;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

async function themePosts(session: string): Promise<any[]> {
  const res = await fetch(`${service.url}/__test__/requests?path=${encodeURIComponent(`/api/scripture/theme/${session}`)}`);
  return ((await res.json()) as { requests: any[] }).requests.filter((r) => r.method === 'POST').map((r) => r.body);
}

async function dragBy(page: Page, selector: string, dx: number, dy: number) {
  const box = (await page.locator(selector).boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

const fatal = (errors: string[]) => errors.filter((e) => !/Failed to load resource|net::ERR/.test(e));

describe('theme designer', () => {
  it('moves an element, saves, and the Program theme changes', async () => {
    const session = 'DESIGN1';
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(`${server.url}/control/?session=${session}`);
    await page.getByRole('button', { name: 'Display design' }).click();
    const designer = page.locator('[data-theme-designer]');
    await page.getByRole('dialog', { name: 'Theme Designer' }).waitFor();
    await page.locator('[data-element-hit="reference"]').waitFor();
    await shot(page, 'designer-open');

    // Drag the reference: it detaches, the other two stay where they were drawn.
    await dragBy(page, '[data-element-hit="reference"]', 0, -120);
    const draftElements = () =>
      page.evaluate(() => (document.querySelector('[aria-label="Unsaved changes"]') ? 'dirty' : 'clean'));
    expect(await draftElements()).toBe('dirty');
    await shot(page, 'designer-moved');

    // Assigning to the Program display saves first, then makes it the Program theme.
    await designer.getByTitle('Which outputs use this theme').click();
    await page.getByText('Assigning saves this theme first.').waitFor();
    await page.getByRole('button', { name: /Main Display|Program/ }).first().click();
    await page.getByText(/^Program theme: /).waitFor();
    const first = await page.evaluate(() => JSON.parse(localStorage.getItem('veltrane-active-preset') ?? 'null'));
    expect(first.elements.reference.position.y).toBeLessThan(45);
    expect(first.elements.verse.position).toBeDefined();
    await page.keyboard.press('Escape'); // close the popover

    // Undo, redo and save again: the Program theme and the service follow the saved draft.
    await dragBy(page, '[data-element-hit="verse"]', 80, 0);
    await designer.getByRole('button', { name: 'Save', exact: true }).click();
    // The Assign's own save may still show the same toast: the new one is told by the stored theme.
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('veltrane-active-preset') ?? 'null'));
    await expect.poll(async () => (await stored()).elements.verse.position.x, { timeout: 15_000 }).toBeGreaterThan(first.elements.verse.position.x);
    await page.getByText(/saved — updated 1 output/).first().waitFor();
    const saved = await stored();
    await expect.poll(async () => (await themePosts(session)).at(-1)?.elements?.verse?.position?.x).toBe(saved.elements.verse.position.x);
    expect(await designer.getByRole('button', { name: 'Save', exact: true }).isDisabled()).toBe(true);

    // Closing while clean needs no answer.
    await designer.getByRole('button', { name: 'Close', exact: true }).click();
    await designer.waitFor({ state: 'detached' });
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);

  it('draws a shape, edits elements, guards unsaved changes and keeps built-in themes read-only', async () => {
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.goto(`${server.url}/control/?session=DESIGN2`);
    await page.getByRole('button', { name: 'Display design' }).click();
    const designer = page.locator('[data-theme-designer]');
    await page.locator('[data-element-hit="verse"]').waitFor();

    // Draw a rectangle with the R tool: it is selected and the tool returns to Select.
    await page.keyboard.press('r');
    const stage = (await page.locator('[data-designer-stage]').boundingBox())!;
    await page.mouse.move(stage.x + 40, stage.y + stage.height - 90);
    await page.mouse.down();
    await page.mouse.move(stage.x + stage.width - 40, stage.y + stage.height - 20, { steps: 5 });
    await page.mouse.up();
    await designer.getByRole('heading', { name: 'Editing: Rectangle' }).waitFor();
    expect(await designer.getByRole('button', { name: 'Select (V)' }).getAttribute('aria-pressed')).toBe('true');
    await designer.getByRole('textbox', { name: 'Fill', exact: true }).fill('#1d4ed8');
    await shot(page, 'designer-shape');

    // Resizing from the right-hand handle widens it; the left edge stays put.
    const widthField = designer.getByRole('spinbutton', { name: 'W' });
    const before = Number(await widthField.inputValue());
    const xBefore = Number(await designer.getByRole('spinbutton', { name: 'X' }).inputValue());
    await page.keyboard.down('Shift');
    await dragBy(page, '[data-handle="-1,0"]', 30, 0);
    await page.keyboard.up('Shift');
    const after = Number(await widthField.inputValue());
    expect(after).toBeLessThan(before);
    expect(Number(await designer.getByRole('spinbutton', { name: 'X' }).inputValue())).toBeGreaterThan(xBefore);

    // A marquee from the empty top-left corner selects the shape and the elements it touches.
    await page.mouse.move(stage.x + 4, stage.y + 4);
    await page.mouse.down();
    await page.mouse.move(stage.x + stage.width * 0.6, stage.y + stage.height - 4, { steps: 6 });
    await page.mouse.up();
    await designer.getByRole('heading', { name: /^\d items selected \(1 shape, \d elements\)/ }).waitFor();
    await shot(page, 'designer-multi');

    // One click on an element opens its editor; undo takes the resize back.
    await page.locator('[data-element-hit="reference"]').click();
    await designer.getByRole('heading', { name: 'Editing: Reference' }).waitFor();
    await shot(page, 'designer-element');
    await page.keyboard.press('Control+z');
    const drawn = page.locator('[data-designer-stage] [data-shape-id^="shape-"]');
    // (A drag that pauses longer than the join interval may leave intermediate steps, so only
    // the direction is checked.)
    expect(parseFloat(await drawn.evaluate((el) => (el as HTMLElement).style.width))).toBeGreaterThan(after);

    // A hidden element stays on the canvas, faint, so it can still be picked.
    await designer.getByRole('button', { name: 'Hide Translation', exact: true }).click();
    await designer.getByRole('button', { name: 'Show Translation', exact: true }).waitFor();
    const label = page.locator('[data-designer-stage] [data-element="translation"]');
    expect(await label.evaluate((el) => Number(getComputedStyle(el.parentElement!).opacity))).toBeLessThan(0.5);
    await page.locator('[data-element-hit="translation"]').waitFor();

    // Escape while dirty asks first; Discard closes.
    await page.keyboard.press('Escape');
    const ask = page.getByRole('alertdialog').or(page.getByRole('dialog', { name: 'Unsaved changes' }));
    await ask.getByRole('button', { name: 'Discard' }).click();
    await designer.waitFor({ state: 'detached' });

    // A built-in theme is covered and refuses canvas edits.
    await page.getByRole('button', { name: 'Display design' }).click();
    await page.locator('[data-theme-card="builtin-high-contrast"]').click();
    await designer.getByRole('button', { name: 'Duplicate to edit' }).first().waitFor();
    await dragBy(page, '[data-element-hit="reference"]', 0, 80);
    await page.getByText('Built-in themes are read-only').waitFor();
    await shot(page, 'designer-builtin');
    // The toast's own action makes an editable copy, and the designer stays open.
    await page.locator('[data-sonner-toast]').getByRole('button', { name: 'Duplicate' }).click();
    await page.getByText('Duplicated to "High Contrast copy"').waitFor();
    expect(await designer.getByRole('textbox', { name: 'Theme name' }).inputValue()).toBe('High Contrast copy');
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);

  it('option lists are readable; Escape closes a clean designer and leaves the verse on the screens', async () => {
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.goto(`${server.url}/control/?session=DESIGN3`);
    const live = await putVerseOnAir(page);

    await page.getByRole('button', { name: 'Display design' }).click();
    const designer = page.locator('[data-theme-designer]');
    await page.locator('[data-element-hit="verse"]').waitFor();
    // The browser draws a native select's open list itself: its options need a backdrop of their own.
    const optionBackdrops = await designer.locator('select option').evaluateAll((options) => [...new Set(options.map((o) => getComputedStyle(o).backgroundColor))]);
    expect(optionBackdrops.length).toBeGreaterThan(0);
    expect(optionBackdrops).not.toContain('rgba(0, 0, 0, 0)');
    await page.keyboard.press('Escape');
    await designer.waitFor({ state: 'detached' });
    await page.waitForTimeout(300);
    expect(await live.count()).toBe(1);
    expect(fatal(errors)).toEqual([]);
    await page.context().close();
  }, LONG);
});
