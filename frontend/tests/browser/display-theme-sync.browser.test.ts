import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { launchBrowser, newContext, type TestBrowser } from './harness/browser';
import type { StandInService } from './harness/service';
import { startStaticServer, type StaticServer } from './harness/staticServer';
import { JOHN_3_16, push, startHookedService, verse, verseBody, waitForDisplays } from './display-helpers';

const PORT = 8362;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;
let storeScript: string;

/** The theme store, bundled on its own so a test can call it inside a page. */
async function bundleStore(): Promise<string> {
  const src = resolve(import.meta.dirname, '..', '..', 'src');
  const out = (await build({
    configFile: false,
    logLevel: 'silent',
    resolve: { alias: { '@': src } },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(src, 'lib/theme/store.ts'), formats: ['iife'], name: 'VeltraneThemeStore' },
    },
  })) as { output: { code?: string }[] }[] | { output: { code?: string }[] };
  const result = Array.isArray(out) ? out[0] : out;
  return result.output.find((o) => o.code)!.code!;
}

beforeAll(async () => {
  [server, service, chrome, storeScript] = await Promise.all([
    startStaticServer(),
    startHookedService(PORT),
    launchBrowser(),
    bundleStore(),
  ]);
});
afterAll(async () => {
  await chrome?.close();
  await server?.close();
  await service?.stop();
});

// Counts how often the page's listeners on the theme channel are called.
const countThemeDeliveries = () => {
  const w = window as unknown as { __themeDeliveries: number };
  w.__themeDeliveries = 0;
  const wrapped = new WeakMap<object, EventListener>();
  const add = BroadcastChannel.prototype.addEventListener;
  const remove = BroadcastChannel.prototype.removeEventListener;
  BroadcastChannel.prototype.addEventListener = function (this: BroadcastChannel, type: string, l: any, o?: any) {
    if (type !== 'message' || this.name !== 'veltrane-theme') return add.call(this, type, l, o);
    const w2: EventListener = (e) => {
      w.__themeDeliveries++;
      l.call(this, e);
    };
    wrapped.set(l, w2);
    return add.call(this, type, w2, o);
  } as typeof add;
  BroadcastChannel.prototype.removeEventListener = function (this: BroadcastChannel, type: string, l: any, o?: any) {
    return remove.call(this, type, wrapped.get(l) ?? l, o);
  } as typeof remove;
};

describe('Program theme across windows', () => {
  it('setting the Program theme in one page reaches the display page exactly once', async () => {
    const session = 'SYNCAA';
    const context = await newContext(chrome.browser, { backendUrl: service.url });
    await context.addInitScript(countThemeDeliveries);
    const display = await context.newPage();
    const errors: string[] = [];
    display.on('pageerror', (e) => errors.push(e.message));
    await display.goto(`${server.url}/display?session=${session}`);
    await waitForDisplays(service, session);
    await push(service, session, { type: 'scripture', verses: [verse('John 3:16', JOHN_3_16)] });
    await display.waitForSelector('[data-verse-body]');
    expect((await verseBody(display))!.color).toBe('rgb(250, 250, 250)');

    const console = await context.newPage();
    await console.goto(`${server.url}/control`);
    await console.addScriptTag({ content: storeScript });
    await console.evaluate(() =>
      (window as any).VeltraneThemeStore.setActivePreset({ id: 'preset-red', name: 'Red', text_color: '#ff0000', background: '#220000' }),
    );
    await expect.poll(async () => (await verseBody(display))!.color).toBe('rgb(255, 0, 0)');
    await display.waitForTimeout(300);
    expect(await display.evaluate(() => (window as any).__themeDeliveries)).toBe(1);
    expect(await display.evaluate(() => getComputedStyle(document.querySelector('[data-page="display"]')!).backgroundColor)).toBe(
      'rgb(34, 0, 0)',
    );

    // A display page opened later starts from the stored Program theme.
    const late = await context.newPage();
    await late.goto(`${server.url}/display?session=${session}`);
    await waitForDisplays(service, session, 2);
    await push(service, session, { type: 'scripture', verses: [verse('John 11:35', 'Jesus wept.')] });
    await late.waitForSelector('[data-verse-body]');
    expect((await verseBody(late))!.color).toBe('rgb(255, 0, 0)');
    expect(errors).toEqual([]);
    await context.close();
  });
});
