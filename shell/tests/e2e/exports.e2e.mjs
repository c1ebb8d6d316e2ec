// Exports from a page inside the real shell: downloads land in the download folder of the user's
// home (made when missing) with the page's bytes, a second one under a new name, and the page names
// the file as saved; the outline's "Save as PDF (print)…" opens the print dialog for the outline,
// which, driven like an operator would, writes a PDF of the outline rather than of the page.
//   node exports.e2e.mjs <veltrane binary> <artifact folder>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SKIP, attach, loadPlaywright, run, screenshot, startShell, startStandInService, waitFor } from './shell.mjs';

const [binary, artifacts = '.'] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}
mkdirSync(artifacts, { recursive: true });

const service = await startStandInService({ VELTRANE_TEST_HOOKS: '1' });
const serviceUrl = service.url;

// A site that is not the program's: its page downloads a file as soon as it is shown.
const foreign = createServer((req, res) => {
  if (req.url === '/file.txt') return res.writeHead(200, { 'Content-Type': 'text/plain' }).end('not yours');
  res.writeHead(200, { 'Content-Type': 'text/html' });
  res.end('<a id="a" href="/file.txt" download="foreign.txt">x</a><script>document.getElementById("a").click()</script>');
});
await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
const foreignUrl = `http://127.0.0.1:${foreign.address().port}/`;

// The user's home: no download folder yet. The shell runs from a folder of its own, where the print
// dialog offers to put a PDF file.
const home = mkdtempSync(join(tmpdir(), 'veltrane-home-'));
const downloads = join(home, 'Downloads');
const workDir = join(home, 'work');
mkdirSync(workDir);
process.chdir(workDir);
const shell = startShell({
  binary,
  env: { HOME: home, XDG_CONFIG_HOME: join(home, 'config'), VELTRANE_DEV_BACKEND_URL: serviceUrl },
});
let failed = false;
try {
  const sermon = await waitFor('the stand-in service', () =>
    fetch(`${serviceUrl}/api/sermons/SEEDAA:1`).then((r) => (r.ok ? r.json() : null)).catch(() => null),
  );
  const outline = sermon.outline.outline_md;

  const { pageFor } = await attach(playwright, shell);
  const main = await pageFor('app://localhost/control/');
  await waitFor('the page API', () => main.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'), 60000);
  // The print command checks what it is given before anything opens.
  const refused = await main.evaluate(() =>
    Promise.all([{}, { html: 5 }, { html: '<p>x</p>', title: 7 }].map((args) =>
      window.__VELTRANE_SHELL__.invoke('print|document', args).then(() => 'accepted', (e) => String(e)))),
  );
  assert.deepEqual(refused, [
    "command print|document: missing required argument 'html'",
    "command print|document: argument 'html' must be a string",
    "command print|document: argument 'title' must be a string",
  ]);
  // The engine takes a document as a percent-encoded address of at most 2 MB: 800 KB of accented
  // text is 2.4 MB there, and is refused as too large rather than failing to lay out.
  const tooLarge = await main.evaluate(() =>
    window.__VELTRANE_SHELL__.invoke('print|document', { html: `<p>${'é'.repeat(400000)}</p>` }).then(() => 'accepted', (e) => String(e)),
  );
  assert.equal(tooLarge, 'the document is too large to print (at most 2 MB)');

  // The window stays on the program's own pages, and nothing a foreign page sends is saved: neither a
  // navigation away nor a foreign frame's download.
  await main.evaluate((url) => {
    const frame = document.createElement('iframe');
    frame.src = url;
    document.body.append(frame);
    setTimeout(() => window.location.assign(url), 500);
  }, foreignUrl);
  await new Promise((r) => setTimeout(r, 2500));
  assert.match(await main.evaluate(() => location.href), /^app:\/\/localhost\/control\//, 'the window left the program');
  assert.ok(!existsSync(join(downloads, 'foreign.txt')), 'a foreign download was saved');
  assert.match(shell.output, /Download refused: .*\/file\.txt/, 'the foreign frame\'s download reached the shell');
  await main.evaluate(() => window.location.assign('/library/?id=SEEDAA%3A1'));
  // Playwright's own checks need a polyfill in a world a navigation leaves without it: after this one
  // the test clicks at the elements' places and reads the page's text itself.
  const shows = (text) => waitFor(`"${text}" on the page`, () => main.evaluate((t) => document.body.innerText.includes(t), text), 20000);
  const clickOn = async (selector, text) => {
    const box = await waitFor(`${selector} "${text}"`, () =>
      main.evaluate(([sel, t]) => {
        const el = [...document.querySelectorAll(sel)].find((e) => e.textContent.trim() === t || e.getAttribute('aria-label') === t);
        if (!el) return null;
        const r = el.getBoundingClientRect();
        return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
      }, [selector, text]),
    );
    await main.mouse.click(box.x, box.y);
  };
  await shows('Grace That Holds');
  const exportOutline = async (item) => {
    await clickOn('button', 'Export outline');
    await clickOn('[role=menuitem]', item);
  };

  // A download lands in the (new) download folder with the page's bytes; the second gets " (1)".
  await exportOutline('Markdown');
  await shows('Saved grace-that-holds-outline.md');
  assert.equal(readFileSync(join(downloads, 'grace-that-holds-outline.md'), 'utf8'), outline);
  await exportOutline('Markdown');
  await shows('Saved grace-that-holds-outline (1).md');
  assert.equal(readFileSync(join(downloads, 'grace-that-holds-outline (1).md'), 'utf8'), outline);
  assert.equal(readFileSync(join(downloads, 'grace-that-holds-outline.md'), 'utf8'), outline, 'the first file is kept');
  // A binary export comes through whole, and nothing half-written is left behind.
  await exportOutline('Word (.docx)');
  await shows('Saved grace-that-holds-outline.docx');
  assert.equal(readFileSync(join(downloads, 'grace-that-holds-outline.docx')).subarray(0, 2).toString(), 'PK');
  assert.deepEqual(readdirSync(downloads).sort(), [
    'grace-that-holds-outline (1).md',
    'grace-that-holds-outline.docx',
    'grace-that-holds-outline.md',
  ]);

  // Printing opens the system print dialog for the outline; accepting it writes the PDF file it
  // offers, in the folder the program runs from.
  await exportOutline('Save as PDF (print)…');
  await shows('Opening print dialog');
  const dialog = await waitFor('the print dialog', () => run('xdotool', 'search', '--onlyvisible', '--name', '^Print').split(/\s+/).filter(Boolean)[0], 20000);
  await new Promise((r) => setTimeout(r, 500));
  console.log(`print dialog: ${screenshot(join(artifacts, 'print-dialog.png'))}`);
  execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', '--clearmodifiers', 'Return']);
  const pdf = await waitFor('a PDF file', () => readdirSync(workDir).find((f) => f.endsWith('.pdf')), 20000);
  const pdfPath = join(workDir, pdf);
  await waitFor('the PDF to be complete', () => readFileSync(pdfPath).includes('%%EOF'), 10000);
  const text = execFileSync('pdftotext', ['-layout', pdfPath, '-']).toString();
  console.log(`printed ${pdf}:\n${text.trim().split('\n').slice(0, 8).join('\n')}`);
  for (const line of ['Grace That Holds', 'The promise (Romans 8:28)', 'He speaks light into darkness'])
    assert.ok(text.includes(line), `the PDF holds "${line}"`);
  for (const chrome of ['Export outline', 'Sermon archive', 'Transcript'])
    assert.ok(!text.includes(chrome), `the PDF holds the outline only, not the page ("${chrome}")`);
  assert.ok(!existsSync(join(downloads, pdf)), 'printing is not a download');
  console.log('PASS exports end-to-end');
} catch (e) {
  failed = true;
  console.error('FAIL exports end-to-end:', e);
  try {
    screenshot(join(artifacts, 'exports-failure.png'));
  } catch {}
  console.error('--- shell output ---\n' + shell.output);
} finally {
  await shell.stop();
  await service.stop();
  foreign.close();
  rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
