// Launches Debian's Chromium through playwright-core (never a downloaded browser) and opens pages
// that can be pointed at a stand-in service the way the shell points them at the real one.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const CHROMIUM_PATH = process.env.VELTRANE_CHROMIUM ?? '/usr/bin/chromium';

const BASE_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export interface LaunchOptions {
  /** Grant a fake microphone; with a WAV path, that file is the captured signal. */
  fakeMicrophone?: boolean | string;
  extraArgs?: string[];
}

export interface TestBrowser {
  browser: Browser;
  close(): Promise<void>;
}

export async function launchBrowser(options: LaunchOptions = {}): Promise<TestBrowser> {
  // Playwright gives every launch a fresh temporary profile of its own.
  const args = [...BASE_ARGS, ...(options.extraArgs ?? [])];
  if (options.fakeMicrophone) {
    args.push('--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream');
    if (typeof options.fakeMicrophone === 'string') args.push(`--use-file-for-fake-audio-capture=${options.fakeMicrophone}`);
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
    },
  };
}

export interface PageOptions {
  /** Injected as window.__VELTRANE_BACKEND_URL__ before any page script runs. */
  backendUrl?: string;
  reducedMotion?: 'reduce' | 'no-preference';
  colorScheme?: 'light' | 'dark';
}

export async function newContext(browser: Browser, options: PageOptions = {}): Promise<BrowserContext> {
  const context = await browser.newContext({
    reducedMotion: options.reducedMotion,
    colorScheme: options.colorScheme,
  });
  if (options.backendUrl) {
    await context.addInitScript((url: string) => {
      (window as unknown as { __VELTRANE_BACKEND_URL__: string }).__VELTRANE_BACKEND_URL__ = url;
    }, options.backendUrl);
  }
  return context;
}

/** A fresh page that records console errors and uncaught exceptions, for tests to assert none happened. */
export async function newPage(browser: Browser, options: PageOptions = {}): Promise<{ page: Page; errors: string[] }> {
  const context = await newContext(browser, options);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (err) => errors.push(err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error') errors.push(msg.text());
  });
  return { page, errors };
}

/**
 * A console page's errors less those of its display feed failing to reach a service that is not
 * there (it keeps trying, as it must): for pages tested without a stand-in service.
 */
export const withoutFeedLink = (errors: string[]) => errors.filter((e) => !/\/ws\/display\/\S*feed=console/.test(e));
