// The updater's page commands in the real shell: the check reads a local release manifest and
// offers its newer version; a manifest with the running version offers nothing.
//   node updater.e2e.mjs <veltrane binary>
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { SKIP, attach, loadPlaywright, startShell, waitFor } from './shell.mjs';

const [binary] = process.argv.slice(2);
const playwright = loadPlaywright();
if (!playwright) {
  console.log('SKIP: playwright-core is not installed in frontend/node_modules');
  process.exit(SKIP);
}

let offered = '9.9.9';
const server = createServer((req, res) => {
  if (req.url !== '/latest.json') return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({
    version: offered,
    notes: 'A newer look',
    pub_date: '2026-12-01T00:00:00Z',
    platforms: { 'linux-x86_64': { url: 'http://127.0.0.1:9/none.tar.gz', signature: 'unused' } },
  }));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const endpoint = `http://127.0.0.1:${server.address().port}/latest.json`;

const shell = startShell({ binary, env: { VELTRANE_DEV_BACKEND_URL: 'http://127.0.0.1:9', VELTRANE_UPDATE_ENDPOINT: endpoint } });
let failed = false;
try {
  const { pageFor } = await attach(playwright, shell);
  const splash = await pageFor('app://localhost/splash.html');
  await waitFor('the page API', () => splash.evaluate(() => typeof window.__VELTRANE_SHELL__?.invoke === 'function'));
  const check = () => splash.evaluate(() => window.__VELTRANE_SHELL__.invoke('updater|check'));

  const offer = await check();
  assert.equal(offer?.version, '9.9.9');
  assert.equal(offer?.currentVersion, '2.3.0');
  assert.equal(offer?.notes, 'A newer look');

  offered = '2.3.0';
  assert.equal(await check(), null, 'the running version is not offered');
  const refused = await splash.evaluate(() =>
    window.__VELTRANE_SHELL__.invoke('updater|download_and_install').then(() => 'installed', (e) => String(e)),
  );
  assert.match(refused, /No pending update/);
  console.log('PASS updater end-to-end');
} catch (e) {
  failed = true;
  console.error('FAIL updater end-to-end:', e);
  console.error('--- shell output ---\n' + shell.output);
} finally {
  await shell.stop();
  server.close();
}
process.exit(failed ? 1 : 0);
