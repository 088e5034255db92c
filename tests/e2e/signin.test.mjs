// e2e: private network
// Sign-in the way the sites do it, over real HTTPS from the fake sites, driven by real clicks:
// a form whose answer sets the session cookie, a partner's pop-up that hands a code back to its
// opener, and a sign-in that moves between a site's hosts. Each ends with "login-complete", the
// window gone and the session cookie in the site's file.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  bridgeApp, clickIn, cookieFile, pageReports, portFree, screenshot, stopAll, tempDir, wmClose, xWindows,
} from './harness.mjs';
import { readCookieFile } from './cookie_readers.mjs';
import { startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

const SESSION = 'Secure; HttpOnly; SameSite=None; Max-Age=3600; Path=/';

// A page whose one button fills the window, so that a click in its middle presses it.
const page = (title, body, script = '') => `<!doctype html><meta charset="utf-8"><title>${title}</title>
<style>html,body{margin:0;height:100%}button{position:fixed;inset:0;width:100%;font:28px sans-serif}</style>
${body}<script>const report = (what) => fetch('/report?' + new URLSearchParams(what));
report({ page: location.href, bridge: typeof window.__TESSEL__ });${script}</script>`;

const html = (res, text, headers = {}) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...headers });
  res.end(text);
};
const redirect = (res, location, cookies) => {
  res.writeHead(303, { Location: location, 'Set-Cookie': cookies, 'Cache-Control': 'no-store' });
  res.end();
};
const body = (req) => new Promise((resolve) => {
  let text = '';
  req.on('data', (d) => { text += d; });
  req.on('end', () => resolve(text));
});

// Opens the login window of `platform` and waits for its window and the site's first page.
async function openLogin(platform, title) {
  const app = bridgeApp({ listen: ['login-complete', 'login-error'], calls: [['open_login', { platform }]] });
  const reply = await app.waitForReport('the open_login reply', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, null]);
  const win = await app.waitForWindow(title);
  return { app, win };
}

const reported = (site) => site.requests.filter((r) => r.url.startsWith('/report?'))
  .map((r) => ({ host: r.host, ...Object.fromEntries(new URL(r.url, 'https://x').searchParams) }));

// The end every sign-in must reach: the event, the window gone, the session cookie on file,
// and the file read whole by every reader of it, each finding the session cookie for `host`.
async function signedIn(app, platform, title, sessionLine, host) {
  const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
  assert.deepEqual([event.name, event.payload], ['login-complete', platform]);
  await app.waitFor('the login window to close', () => !app.window(title), 10000);
  const file = cookieFile(app.home, platform);
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  assert.ok(lines.includes(sessionLine), lines.join('\n'));
  assert.equal(pageReports(app, (e) => e.kind === 'event').length, 1);

  const [domain, , , , , name, value] = sessionLine.split('\t');
  const seen = await readCookieFile(file, [host]);
  for (const reader of ['python', 'ytdlp', 'galleryDl']) {
    assert.equal(seen[reader].error, undefined, `${reader}: ${seen[reader].error}`);
    assert.deepEqual(seen[reader].warnings, [], reader);
    assert.equal(seen[reader].cookies.length, lines.length - 3, reader);
    assert.ok(seen[reader].cookies.some((c) => c.domain === domain && c.name === name && c.value === value),
      `${reader}: ${JSON.stringify(seen[reader].cookies)}`);
  }
  assert.ok(seen.curl[host].some(([n, v]) => n === name && v === value), JSON.stringify(seen.curl));
  return lines;
}

test('a form sign-in: the answer sets the session cookie, a script sets one more on the next page', async () => {
  const site = await startSite(async (req, res) => {
    if (req.url === '/login') {
      return html(res, page('Sign in', '<form method="post" action="/session"><input type="hidden" name="u" value="tess"><button>Log in</button></form>'));
    }
    if (req.method === 'POST' && req.url === '/session') {
      assert.equal(await body(req), 'u=tess');
      return redirect(res, '/foryou', [`sessionid=S3ss10n; Domain=.tiktok.com; ${SESSION}`, 'tt_csrf=c5rf; Path=/; Secure']);
    }
    if (req.url === '/foryou') return html(res, page('For you', '', "document.cookie = 'tt_chain=1; path=/; secure; max-age=3600';"));
    html(res, 'ok');
  });
  const { app, win } = await openLogin('tiktok', 'Log in to TikTok');
  await app.waitFor('the sign-in page', () => reported(site).some((r) => r.page === 'https://www.tiktok.com/login'));
  clickIn(win);
  const lines = await signedIn(app, 'tiktok', 'Log in to TikTok', '.tiktok.com\tTRUE\t/\tTRUE\t2147483647\tsessionid\tS3ss10n',
    'www.tiktok.com');
  // The host-only cookie of the same answer is kept too, with the host as its domain.
  assert.ok(lines.includes('.www.tiktok.com\tTRUE\t/\tTRUE\t2147483647\ttt_csrf\tc5rf'), lines.join('\n'));
  assert.deepEqual(reported(site).map((r) => r.bridge), ['undefined', 'undefined']);
  await app.stop();
});

test('a partner\'s pop-up: opened by a click, it hands a code to its opener and closes; the opener signs in', async () => {
  const shots = tempDir('shots');
  const site = await startSite(async (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    if (req.headers.host === 'x.com' && url.pathname === '/i/flow/login') {
      return html(res, page('Sign in to X', '<button id="go">Continue with Partner</button>', `
        // No click, no pop-up: this one must be refused by the engine.
        report({ unasked: String(window.open('https://accounts.google.com/unasked') === null) });
        document.getElementById('go').onclick = () =>
          window.open('https://accounts.google.com/o/oauth2/auth?client=x', 'partner', 'width=420,height=560');
        addEventListener('message', async (e) => {
          if (e.origin !== 'https://accounts.google.com') return;
          await fetch('/exchange', { method: 'POST', body: e.data.code });
          location.href = '/home';
        });`));
    }
    if (req.headers.host === 'accounts.google.com' && url.pathname === '/o/oauth2/auth') {
      return html(res, page('Partner sign-in', '<button id="allow">Allow</button>', `
        report({ opener: String(!!window.opener), bridge: typeof window.__TESSEL__ });
        document.getElementById('allow').onclick = () => {
          window.opener.postMessage({ code: 'C0DE' }, 'https://x.com');
          window.close();
        };`));
    }
    if (req.method === 'POST' && url.pathname === '/exchange') {
      const code = await body(req);
      res.writeHead(204, code === 'C0DE' ? { 'Set-Cookie': `auth_token=T0k3n; Domain=.x.com; ${SESSION}` } : {});
      return res.end();
    }
    html(res, page('Home', ''));
  });
  const { app, win } = await openLogin('x', 'Log in to X');
  await app.waitFor('the sign-in page', () => reported(site).some((r) => r.unasked));
  assert.equal(site.requests.some((r) => r.url === '/unasked'), false);
  assert.deepEqual(reported(site).find((r) => r.unasked).unasked, 'true');

  clickIn(win);
  const popup = await app.waitForWindow('Partner sign-in');
  assert.deepEqual([popup.width, popup.height], [420, 560]);
  await app.waitFor('the partner page', () => reported(site).some((r) => r.opener));
  screenshot(win.id, path.join(shots, 'login.png'));
  screenshot(popup.id, path.join(shots, 'popup.png'));
  screenshot('root', path.join(shots, 'screen.png'));
  if (process.env.TESSEL_KEEP_SHOTS) fs.cpSync(shots, process.env.TESSEL_KEEP_SHOTS, { recursive: true });
  const partner = reported(site).find((r) => r.opener);
  assert.deepEqual([partner.host, partner.opener, partner.bridge], ['accounts.google.com', 'true', 'undefined']);

  clickIn(popup);
  await app.waitFor('the pop-up to close', () => !app.window('Partner sign-in'), 10000);
  await signedIn(app, 'x', 'Log in to X', '.x.com\tTRUE\t/\tTRUE\t2147483647\tauth_token\tT0k3n', 'x.com');
  await app.stop();
});

test('a sign-in that moves between the site\'s hosts', async () => {
  const site = await startSite(async (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host}`);
    if (req.headers.host === 'www.instagram.com' && url.pathname === '/accounts/login/') {
      return html(res, page('Instagram', '<form method="post" action="https://instagram.com/accounts/login/ajax"><button>Log in</button></form>'));
    }
    if (req.headers.host === 'instagram.com' && req.method === 'POST') {
      return redirect(res, 'https://www.instagram.com/', [`sessionid=1G5; Domain=.instagram.com; ${SESSION}`, 'ig_did=D1D; Path=/; Secure']);
    }
    html(res, page('Instagram home', ''));
  });
  const { app, win } = await openLogin('instagram', 'Log in to Instagram');
  await app.waitFor('the sign-in page', () => reported(site).some((r) => r.page === 'https://www.instagram.com/accounts/login/'));
  clickIn(win);
  const lines = await signedIn(app, 'instagram', 'Log in to Instagram', '.instagram.com\tTRUE\t/\tTRUE\t2147483647\tsessionid\t1G5',
    'www.instagram.com');
  // A host-only cookie of the other host is not the watched site's.
  assert.ok(!lines.some((l) => l.includes('ig_did')), lines.join('\n'));
  await app.stop();
});

// One click may open pop-ups in a loop: four at a time stay open, the rest get null.
test('a login window\'s pop-ups are four at most, and close with it', async () => {
  const site = await startSite((req, res) => {
    if (req.url === '/login') {
      return html(res, page('Sign in', '<button id="go">Continue with Partner</button>',
        `document.getElementById('go').onclick = () => {
           let opened = 0;
           for (let i = 0; i < 20; i++) opened += window.open('https://accounts.google.com/consent?n=' + i, 'p' + i) ? 1 : 0;
           report({ opened });
         };`));
    }
    html(res, page('Partner consent', ''));
  });
  const { app, win } = await openLogin('tiktok', 'Log in to TikTok');
  await app.waitFor('the sign-in page', () => reported(site).some((r) => r.page === 'https://www.tiktok.com/login'));
  clickIn(win);
  const popup = await app.waitForWindow('Partner consent');
  // No size asked for: the engine gives it its opener's.
  assert.deepEqual([popup.width, popup.height], [win.width, win.height]);
  await app.waitFor('the page to count its pop-ups', () => reported(site).some((r) => r.opened !== undefined));
  assert.equal(reported(site).find((r) => r.opened !== undefined).opened, '4');
  await sleep(1000);
  assert.equal(xWindows().filter((w) => w.title === 'Partner consent').length, 4);
  wmClose(win.id);
  await app.waitFor('both windows to close', () => !app.window('Log in to TikTok') && !app.window('Partner consent'), 10000);
  await sleep(2500);
  assert.deepEqual(pageReports(app, (e) => e.kind === 'event'), []);
  assert.ok(app.window('Tessel'));
  await app.stop();
});
