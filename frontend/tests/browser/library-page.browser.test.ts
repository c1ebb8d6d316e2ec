import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newPage, type TestBrowser } from './harness/browser';
import { requestLog, type StandInService } from './harness/service';
import type { StaticServer } from './harness/staticServer';
import { shot } from './display-helpers';
import { startForFile } from './harness/rig';

const PORT = 8523;
let server: StaticServer;
let service: StandInService;
let chrome: TestBrowser;

startForFile(PORT, {}, (started) => ({ server, service, chrome } = started));
beforeEach(async () => {
  await fetch(`${service.url}/__test__/sermons/seed`, { method: 'POST' });
  await fetch(`${service.url}/__test__/fail`, { method: 'DELETE' });
  await fetch(`${service.url}/__test__/requests`, { method: 'DELETE' });
});

const requests = (glob: string) => requestLog(service, glob);

async function openLibrary(path = '/library') {
  const { page, errors } = await newPage(chrome.browser, { backendUrl: service.url });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(`${server.url}${path}`);
  return { page, errors };
}

/** Waits for the sermon page's own title (the outline may repeat it). */
async function sermonTitle(page: Page, title: string): Promise<void> {
  await page.locator('[data-sermon] > header h1', { hasText: title }).waitFor();
}

/** Picks an item of a header menu and returns the file the browser downloads. */
async function downloadFrom(page: Page, menu: string, item: string): Promise<{ name: string; path: string }> {
  await page.getByRole('button', { name: menu }).click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('menuitem', { name: item }).click()]);
  return { name: download.suggestedFilename(), path: (await download.path())! };
}

/** The text of a Word document's body, read with the standard library's zip reader. */
function docxBodyXml(path: string): string {
  return execFileSync('/usr/bin/python3', ['-c', 'import sys,zipfile;print(zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode())', path]).toString();
}

describe('sermon library', () => {
  it('lists the sermons as cards or as a table, remembering the view', async () => {
    const { page, errors } = await openLibrary();
    await page.getByText('3 sermons').waitFor();
    const cards = page.locator('[data-sermon-card]');
    expect(await cards.locator('span.font-display').allTextContents()).toEqual(['Grace That Holds', 'Sermon — Nov 29, 2026', 'Walking in the Light']);
    expect(await cards.nth(0).textContent()).toContain('Pastor Ruth Adeyemi · ');
    expect(await cards.nth(0).textContent()).toContain('5 verses');
    expect(await cards.nth(1).locator('[data-auto-saved]').count()).toBe(1);
    await shot(page, 'library-grid');

    await page.getByRole('button', { name: 'List view' }).click();
    await page.reload();
    await page.locator('table').waitFor();
    expect(await page.getByRole('button', { name: 'List view' }).getAttribute('aria-pressed')).toBe('true');
    const third = page.locator('[data-sermon-row="SEEDCC:2"] td');
    expect(await third.allTextContents()).toEqual(['Walking in the Light', 'Elder Tomas Brenner', expect.any(String), '0', '—']);
    await shot(page, 'library-table');
    await third.first().click();
    await page.waitForURL(/\/library\?id=SEEDCC%3A2$/);
    await page.getByRole('heading', { name: 'Walking in the Light' }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('opens a sermon, exports its outline and transcript, and sorts its scriptures', async () => {
    const { page, errors } = await openLibrary();
    await page.locator('[data-sermon-card="SEEDAA:1"]').click();
    await sermonTitle(page, 'Grace That Holds');
    expect(new URL(page.url()).search).toBe('?id=SEEDAA%3A1');
    const meta = await page.locator('[data-sermon-meta]').textContent();
    expect(meta).toMatch(/^Pastor Ruth Adeyemi·.+·47:23·KJV·3 references$/);
    await page.getByRole('heading', { name: '1. The promise (Romans 8:28)' }).waitFor();
    await shot(page, 'library-sermon-outline');

    const md = await downloadFrom(page, 'Export outline', 'Markdown');
    expect(md.name).toBe('grace-that-holds-outline.md');
    expect(readFileSync(md.path, 'utf8')).toMatch(/^# Grace That Holds\n\n## 1\. The promise/);

    const docx = await downloadFrom(page, 'Export outline', 'Word (.docx)');
    expect(docx.name).toBe('grace-that-holds-outline.docx');
    const xml = docxBodyXml(docx.path);
    expect(xml).toContain('<w:pStyle w:val="Heading1"/>');
    expect(xml).toContain('In the beginning God created the heaven and the earth.');
    expect(xml).toMatch(/<w:b\/>.*?<w:t[^>]*>his<\/w:t>/s);

    await page.getByRole('tab', { name: 'Transcript' }).click();
    await page.getByRole('searchbox').fill('god');
    await page.getByRole('searchbox').press('Shift+Enter');
    expect(await page.locator('[data-match-position]').textContent()).toBe('7 of 7');
    expect(await page.locator('mark[data-current]').textContent()).toBe('God');
    await shot(page, 'library-sermon-transcript');
    const [transcript] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download transcript' }).click()]);
    expect(transcript.suggestedFilename()).toBe('grace-that-holds-transcript.txt');
    expect(readFileSync((await transcript.path())!, 'utf8')).toMatch(/^Good morning, church\..*grip on you\.$/s);

    await page.getByRole('tab', { name: /Scriptures/ }).click();
    const passages = () => page.locator('[data-passage]').evaluateAll((els) => els.map((e) => e.getAttribute('data-passage')));
    expect(await passages()).toEqual(['Romans 8:28-29', 'Genesis 1:1', 'John 3:16']);
    await page.getByRole('button', { name: 'Sort: Order preached' }).click();
    await page.getByRole('menuitem', { name: 'Bible order' }).click();
    expect(await passages()).toEqual(['Genesis 1:1', 'John 3:16', 'Romans 8:28-29']);
    expect(await page.evaluate(() => localStorage.getItem('veltrane-library-scripture-sort'))).toBe('"canonical"');
    await shot(page, 'library-sermon-scriptures');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('opens the print dialog for the outline from a sanitised hidden frame', async () => {
    const { page, errors } = await openLibrary('/library?id=SEEDAA%3A1');
    await sermonTitle(page, 'Grace That Holds');
    await page.evaluate(() => {
      // Headless Chromium has no print dialog to wait for: note the call and the frame's content.
      (window as unknown as { printed: string[] }).printed = [];
      new MutationObserver((records) => {
        for (const r of records)
          for (const n of r.addedNodes)
            if (n instanceof HTMLIFrameElement) {
              n.contentWindow!.print = () => (window as unknown as { printed: string[] }).printed.push(n.contentDocument!.title, n.contentDocument!.body.innerHTML);
            }
      }).observe(document.body, { childList: true });
    });
    await page.getByRole('button', { name: 'Export outline' }).click();
    await page.getByRole('menuitem', { name: 'Save as PDF (print)…' }).click();
    await page.getByText('Opening print dialog').waitFor();
    await expect.poll(() => page.evaluate(() => (window as unknown as { printed: string[] }).printed.length)).toBe(2);
    const [title, body] = await page.evaluate(() => (window as unknown as { printed: string[] }).printed);
    expect(title).toBe('Grace That Holds');
    expect(body).toContain('<h2>1. The promise (Romans 8:28)</h2>');
    await expect.poll(() => page.locator('iframe').count(), { timeout: 3000 }).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('generates for a long auto-saved sermon on its own, keeps it and deletes another', async () => {
    const { page, errors } = await openLibrary('/library?id=SEEDBB%3A1');
    // The generated outline repeats the title as a heading of its own: look in the page header.
    await page.locator('header').getByRole('heading', { name: 'Sermon — Nov 29, 2026' }).waitFor();
    // The transcript is long enough: outline and quotes come without asking.
    await page.getByRole('heading', { name: 'Main points' }).waitFor();
    expect((await requests('/api/sermons/*/*')).map((r) => `${r.method} ${r.path}`).sort()).toEqual([
      'POST /api/sermons/SEEDBB:1/outline',
      'POST /api/sermons/SEEDBB:1/quotes',
    ]);
    expect(await page.getByRole('tab', { name: /Quotes/ }).textContent()).toMatch(/Quotes\s*4/);
    await page.getByRole('tab', { name: /Quotes/ }).click();
    await shot(page, 'library-sermon-quotes');

    await page.getByRole('button', { name: 'Keep in Library' }).click();
    await page.getByText('Kept in your Library').waitFor();
    await expect.poll(() => page.getByRole('button', { name: 'Keep in Library' }).count()).toBe(0);

    await page.goto(`${server.url}/library?id=SEEDCC%3A2`);
    await page.getByRole('button', { name: 'More actions' }).click();
    await page.getByRole('menuitem', { name: 'Delete sermon' }).click();
    await page.getByRole('button', { name: 'Confirm delete' }).click();
    await page.waitForURL(`${server.url}/library`);
    await page.getByText('2 sermons').waitFor();
    expect(await page.locator('[data-sermon-card]').count()).toBe(2);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('tells the operator when the service cannot list sermons, and greets an empty library', async () => {
    await fetch(`${service.url}/__test__/fail`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: '/api/sermons', method: 'GET', status: 500, times: 1 }),
    });
    const { page } = await openLibrary();
    await page.getByText('Could not load sermons — is the backend running?').waitFor();
    await fetch(`${service.url}/__test__/sermons`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ sermons: [] }),
    });
    await page.reload();
    await page.getByRole('heading', { name: 'Your Sermons Will Live Here' }).waitFor();
    expect(await page.getByRole('link', { name: 'Start Listening Now' }).getAttribute('href')).toBe('/control');
    await shot(page, 'library-empty');
    await page.context().close();
  });
});
