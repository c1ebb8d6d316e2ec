import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, newPage, type PageOptions, type TestBrowser, withoutFeedLink } from './harness/browser';
import { startStaticServer, type StaticServer } from './harness/staticServer';

let server: StaticServer;
let chrome: TestBrowser;

beforeAll(async () => {
  server = await startStaticServer();
  chrome = await launchBrowser();
});
afterAll(async () => {
  await chrome?.close();
  await server?.close();
});

async function open(path: string, options: PageOptions = {}) {
  const { page, errors } = await newPage(chrome.browser, options);
  await page.goto(`${server.url}${path}`);
  await page.waitForFunction(() => document.documentElement.classList.length > 0);
  return { page, errors };
}

/** Installs a stand-in for the shell's page API that records commands and offers an update. */
async function withFakeShell(page: Page) {
  await page.addInitScript(() => {
    const calls: string[] = [];
    (window as unknown as Record<string, unknown>).__shellCalls = calls;
    (window as unknown as Record<string, unknown>).__VELTRANE_SHELL__ = {
      label: 'main',
      invoke: async (command: string) => {
        calls.push(command);
        if (command === 'updater|check') return { version: '9.9.9', currentVersion: '2.3.0', notes: '' };
        if (command === 'window|is_maximized') return false;
        return null;
      },
      listen: async () => () => {},
    };
  });
}

const computed = (page: Page, selector: string, prop: string) =>
  page.evaluate(([s, p]) => getComputedStyle(document.querySelector(s)!).getPropertyValue(p).trim(), [selector, prop]);

describe('design tokens', () => {
  it('default to dark; the "light" look swaps surfaces and text but keeps brand and status colours', async () => {
    const { page, errors } = await open('/control');
    expect(await page.evaluate(() => document.documentElement.className)).toContain('dark');
    const dark = {
      body: await computed(page, 'body', 'background-color'),
      text: await computed(page, 'body', 'color'),
      brand: await computed(page, 'html', '--veltrane-500'),
      live: await computed(page, 'html', '--live'),
    };
    expect(dark.body).toBe('rgb(16, 19, 25)');
    expect(dark.text).toBe('rgb(250, 250, 250)');

    await page.evaluate(() => localStorage.setItem('veltrane-theme', 'light'));
    await page.reload();
    await page.waitForFunction(() => document.documentElement.classList.contains('light'));
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);
    expect(await computed(page, 'body', 'background-color')).toBe('rgb(250, 250, 250)');
    expect(await computed(page, 'body', 'color')).toBe('rgb(10, 10, 10)');
    expect(await computed(page, 'html', '--veltrane-500')).toBe(dark.brand);
    expect(await computed(page, 'html', '--live')).toBe(dark.live);
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });

  it('bundles the interface fonts and loads them from the page itself', async () => {
    const { page, errors } = await newPage(chrome.browser);
    const foreign: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(server.url)) foreign.push(r.url());
    });
    await page.goto(`${server.url}/control`);
    const families = await page.evaluate(async () => {
      const probe = document.createElement('span');
      probe.style.fontFamily = 'var(--font-display)';
      probe.textContent = 'Veltrane';
      document.body.appendChild(probe);
      await document.fonts.load('600 22px "Fraunces Variable"');
      await document.fonts.load('16px "IBM Plex Sans"');
      await document.fonts.ready;
      const mono = document.createElement('code');
      mono.className = 'font-mono';
      document.body.appendChild(mono);
      return {
        display: getComputedStyle(probe).fontFamily,
        body: getComputedStyle(document.body).fontFamily,
        mono: getComputedStyle(mono).fontFamily,
        fraunces: document.fonts.check('600 22px "Fraunces Variable"'),
        plex: document.fonts.check('16px "IBM Plex Sans"'),
      };
    });
    expect(families.display).toMatch(/^"Fraunces Variable", "Fraunces Variable Fallback", "Iowan Old Style"/);
    // The interface's own text: only the bundled faces and their metric-matched local fallbacks; a
    // system family in the list makes the engine look it up for every new size and weight it meets.
    expect(families.body).toBe('"IBM Plex Sans", "IBM Plex Sans Fallback"');
    expect(families.mono).toBe('"IBM Plex Mono", "IBM Plex Mono Fallback"');
    expect(families.fraunces && families.plex).toBe(true);
    expect(foreign).toEqual([]);
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });
});

describe('reduced motion', () => {
  it.each([
    ['no-preference', '0.5s'],
    ['reduce', '0s'],
  ] as const)('with %s, verse entrances last %s', async (reducedMotion, duration) => {
    const { page } = await open('/control', { reducedMotion });
    const durations = await page.evaluate(() =>
      ['verse-enter', 'verse-anim-slide-up', 'verse-anim-zoom'].map((cls) => {
        const el = document.createElement('div');
        el.className = cls;
        document.body.appendChild(el);
        return getComputedStyle(el).animationDuration;
      }),
    );
    expect(durations).toEqual([duration, duration, duration]);
    await page.context().close();
  });
});

describe('shell-only chrome', () => {
  it('outside the shell: no window controls and no update offer', async () => {
    const { page, errors } = await open('/control');
    await page.waitForTimeout(4500);
    expect(await page.getByRole('button', { name: 'Minimize window' }).count()).toBe(0);
    expect(await page.getByText('Update available').count()).toBe(0);
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });

  it('inside the shell the update is checked once after 4 s and offered', async () => {
    const { page } = await newPage(chrome.browser);
    await withFakeShell(page);
    await page.goto(`${server.url}/library`);
    await page.waitForTimeout(2500);
    expect(await page.evaluate(() => (window as unknown as { __shellCalls: string[] }).__shellCalls)).not.toContain(
      'updater|check',
    );
    await page.getByText('Update available').waitFor({ timeout: 5000 });
    expect(await page.getByText('Veltrane 9.9.9 is ready to install.').count()).toBe(1);
    const calls = await page.evaluate(() => (window as unknown as { __shellCalls: string[] }).__shellCalls);
    expect(calls.filter((c) => c === 'updater|check')).toHaveLength(1);
    expect(await page.evaluate(() => document.documentElement.classList.contains('os-linux'))).toBe(true);
    await page.context().close();
  });

  it('display pages never check for updates, even in the shell', async () => {
    const { page } = await newPage(chrome.browser);
    await withFakeShell(page);
    await page.goto(`${server.url}/display?session=ABC234`);
    await page.waitForTimeout(4500);
    const calls = await page.evaluate(() => (window as unknown as { __shellCalls: string[] }).__shellCalls);
    expect(calls).not.toContain('updater|check');
    await page.context().close();
  });
});

describe('keyboard', () => {
  const rootFont = (page: Page) =>
    page.evaluate(() => ({
      inline: document.documentElement.style.fontSize,
      computed: getComputedStyle(document.documentElement).fontSize,
    }));

  it('Ctrl and "+" zooms the interface to a 17.600px root font, and Ctrl+0 resets it', async () => {
    const { page } = await open('/control');
    await page.keyboard.press('Control++');
    expect(await rootFont(page)).toEqual({ inline: '17.6px', computed: '17.6px' });
    expect(await page.evaluate(() => localStorage.getItem('veltrane-ui-zoom'))).toMatch(/^1\.1/);
    await page.keyboard.press('Control+0');
    expect((await rootFont(page)).computed).toBe('16px');
    await page.context().close();
  });

  it('leaves the display page at its own size', async () => {
    const { page } = await open('/display?session=ABC234');
    await page.keyboard.press('Control++');
    expect(await rootFont(page)).toEqual({ inline: '', computed: '16px' });
    await page.context().close();
  });

  it('"?" opens the keyboard-shortcuts overlay', async () => {
    const { page, errors } = await open('/control');
    await page.keyboard.press('?');
    const dialog = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await dialog.waitFor();
    expect(await dialog.getByText('Take preview to air').count()).toBe(1);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(withoutFeedLink(errors)).toEqual([]);
    await page.context().close();
  });
});
