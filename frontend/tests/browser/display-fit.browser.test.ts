import { describe, expect, it } from 'vitest';
import { newPage, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { ESTHER_8_9, fitSizes, JOHN_3_16, push, verse, waitForDisplays } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8539;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));

const TEXTS = [
  'In the beginning God created the heaven and the earth.',
  'Call unto me, and I will answer thee, and shew thee great and mighty things, which thou knowest not.',
  JOHN_3_16,
  'For I am persuaded, that neither death, nor life, nor angels, nor principalities, nor powers, nor things present, nor things to come, Nor height, nor depth, nor any other creature, shall be able to separate us from the love of God, which is in Christ Jesus our Lord.',
  ESTHER_8_9,
  `${ESTHER_8_9} ${JOHN_3_16}`,
  `${ESTHER_8_9} ${ESTHER_8_9} ${ESTHER_8_9}`,
];

const LOOKS: [string, object][] = [
  ['"shrink", the default box', { verse_fit: 'shrink' }],
  ['"legacy": a box that grows up to 900 px', {}],
  ['"shrink" in a small box of its own', { verse_fit: 'shrink', elements: { verse: { width: 40, height: 30 } } }],
  ['"shrink", larger type with tight lines', { verse_fit: 'shrink', font_scale: 1.5, elements: { verse: { line_height: 1.1 } } }],
];

describe('the verse fit on the display page', () => {
  it('gives the size the search gives step by step, for texts and boxes', async () => {
    const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
    await page.setViewportSize({ width: 1280, height: 720 });
    const session = 'FITTBL';
    await page.goto(`${server.url}/display?session=${session}`);
    await waitForDisplays(service, session);
    let n = 0;
    for (const [look, theme] of LOOKS) {
      await push(service, session, { type: 'theme', theme: { id: `fit-${look}`, name: look, font_family: 'Georgia, serif', animation: 'none', ...theme } });
      const scale = (theme as { font_scale?: number }).font_scale ?? 1;
      const max = 96 * scale;
      const min = 'verse_fit' in theme ? Math.min(32, max) : 0.375 * max;
      for (const text of TEXTS) {
        n++;
        await push(service, session, { type: 'scripture', verses: [verse(`Fit ${n}`, text, `FIT:1:${n}`)] });
        await page.waitForFunction((t) => document.querySelector('[data-verse-body]')?.textContent === t, text);
        const { chosen, expected } = await fitSizes(page, min, max);
        expect(chosen, `${look}: ${text.slice(0, 40)}…`).toBe(expected);
      }
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
