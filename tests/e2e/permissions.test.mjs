// e2e: private network
// What pages are answered when they ask for more than the page: the app's own page may show
// notifications and read the clipboard, and asks the user for its location in a dialog naming
// the app; a sign-in site in a login window is refused all of it, without a dialog.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { App, FIXTURES, clickIn, makeBundle, portFree, stopAll, tempDir, typeKeys, waitFor, xWindows } from './harness.mjs';
import { startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

const PRODUCT = 'Carrowby Tessel';

const permissionsApp = (env = {}) =>
  new App(makeBundle({ server: path.join(FIXTURES, 'permissions-server') }), tempDir('home'), { env });
const reports = (app, kind) => app.entries().filter((e) => e.event === 'page' && e.kind === kind);
const dialogs = () => xWindows().filter((w) => w.title === PRODUCT);

// The same questions as the app's page asks, from the sign-in site's own page.
const SITE_PAGE = `<!doctype html><meta charset="utf-8"><title>Sign in</title><script>
const report = (what) => fetch('/report?' + new URLSearchParams(what));
(async () => {
  const answer = await Notification.requestPermission();
  const located = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
    () => resolve('position'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'error ' + e.code)));
  const pasted = await navigator.clipboard.readText().then(() => 'text', (e) => e.name);
  report({ answer, located, pasted });
})();
</script>`;

test('notifications: granted to the app\'s page and shown on the desktop, refused to a login window\'s site', async () => {
  const site = await startSite((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(SITE_PAGE);
  });
  // The desktop's notification service, on the test's session bus.
  const host = spawn(process.env.TESSEL_NOTIFY_HOST, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  let shown = '';
  host.stdout.on('data', (d) => { shown += d; });
  const notifications = () => shown.split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((n) => !n.ready);
  try {
    await waitFor('the notification service', () => shown.includes('"ready"'), 10000);
    const app = permissionsApp({ PERMISSIONS_LOGIN: 'tiktok' });
    const { before, query, answer, geolocation } =
      await app.waitFor('the app page\'s report', () => reports(app, 'notifications')[0]);
    assert.deepEqual({ before, query, answer, geolocation },
      { before: 'granted', query: 'granted', answer: 'granted', geolocation: 'prompt' });
    await waitFor('the notification on the desktop', () => notifications().length > 0, 10000);
    assert.deepEqual(notifications(), [{ summary: 'Tessel test', body: 'from the app page' }]);

    await app.waitForWindow('Log in to TikTok');
    const theirs = await app.waitFor('the site\'s report', () => site.requests.find((r) => r.url.startsWith('/report?')));
    assert.deepEqual(Object.fromEntries(new URL(theirs.url, 'https://x').searchParams), {
      answer: 'denied', located: 'denied', pasted: 'NotAllowedError',
    });
    assert.deepEqual(dialogs(), []);
    await app.stop();
  } finally {
    host.kill();
  }
});

test('the app\'s page: its location after the user allows it in a dialog naming the app, once; the clipboard', async () => {
  const app = permissionsApp();
  await app.waitFor('the app page', () => reports(app, 'notifications').length > 0);
  const win = await app.waitForWindow('Tessel');
  const located = () => reports(app, 'location');

  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height / 4));
  const dialog = await app.waitFor('the dialog', () => dialogs()[0], 10000);
  assert.equal(located().length, 0);
  typeKeys(dialog.id, 'alt+a');
  await app.waitFor('the location answer', () => located().length === 1, 15000);
  assert.equal(located()[0].denied, false, JSON.stringify(located()[0]));
  await waitFor('the dialog to close', () => dialogs().length === 0, 5000);

  // Asked again in the same run: the answer holds, no dialog.
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height / 4));
  await app.waitFor('the second location answer', () => located().length === 2, 15000);
  assert.equal(located()[1].denied, false, JSON.stringify(located()[1]));
  assert.deepEqual(dialogs(), []);

  // Text another program put on the clipboard, pasted by the page.
  execFileSync('xclip', ['-selection', 'clipboard', '-i'], { input: 'copied elsewhere 42', stdio: ['pipe', 'ignore', 'ignore'] });
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height * 3 / 4));
  const pasted = await app.waitFor('the paste', () => reports(app, 'paste')[0], 10000);
  assert.deepEqual([pasted.text, pasted.error], ['copied elsewhere 42', undefined]);
  await app.stop();
});

// Asked from a frame of another origin in the app's page, as an advert or an embed would: the
// frame gets what a sign-in site gets, and permissions.query says so.
test('a frame of another origin: no clipboard after a click in it, and notifications reported denied', async () => {
  const app = permissionsApp({ PERMISSIONS_FRAME: '1' });
  const frameReport = (kind) => app.entries().find((e) => e.event === 'page' && e.frame && e.kind === kind);
  const query = await app.waitFor('the frame\'s query', () => frameReport('query'));
  assert.equal(query.state, 'denied', app.stderr);
  const win = await app.waitForWindow('Tessel');
  execFileSync('xclip', ['-selection', 'clipboard', '-i'], { input: 'the user\'s secret', stdio: ['pipe', 'ignore', 'ignore'] });
  clickIn(win);
  const pasted = await app.waitFor('the frame\'s paste', () => frameReport('paste'), 10000);
  assert.deepEqual([pasted.text, pasted.error], [undefined, 'NotAllowedError']);
  assert.deepEqual(dialogs(), []);
  await app.stop();
});
