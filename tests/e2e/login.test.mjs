// A site login end to end: the page asks for it, the login window's cookies are watched in
// the persistent store, the cookie file is written, the page hears of it, the window closes.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  bridgeApp, cookieFile, pageReports, portFree, seedCookies, tempDir, waitFor, webProcesses, wmClose,
  stopAll,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

test('a signed-in session cookie in the store completes the login: file, event, window closed', async () => {
  const home = tempDir('home');
  seedCookies(home, [
    { name: 'sessionid', value: 'abc123', host: '.tiktok.com', secure: true, httpOnly: true },
    { name: 'tt_lang', value: 'en', host: 'www.tiktok.com', path: '/' },
    { name: 'sessionid', value: 'other-site', host: '.instagram.com', secure: true },
  ]);
  const app = bridgeApp({ listen: ['login-complete', 'login-error'], calls: [['open_login', { platform: 'tiktok' }]] },
    { home });

  const reply = await app.waitForReport('the open_login reply', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, null]);
  const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
  assert.deepEqual([event.name, event.payload], ['login-complete', 'tiktok']);

  const text = fs.readFileSync(cookieFile(home, 'tiktok'), 'utf8');
  const lines = text.split('\n');
  assert.deepEqual(lines.slice(0, 2), ['# Netscape HTTP Cookie File', '# Exported by Carrowby Tessel in-app login']);
  assert.ok(lines.includes('.tiktok.com\tTRUE\t/\tTRUE\t2147483647\tsessionid\tabc123'), text);
  assert.ok(lines.includes('.www.tiktok.com\tTRUE\t/\tFALSE\t2147483647\ttt_lang\ten'), text);
  assert.ok(!text.includes('other-site'));
  assert.equal(fs.statSync(cookieFile(home, 'tiktok')).mode & 0o777, 0o600);

  await waitFor('the login window to close', () => !app.window('Log in to TikTok'), 10000);
  assert.ok(app.window('Tessel'));
  assert.equal(pageReports(app, (e) => e.kind === 'event').length, 1);
  await app.stop();
});

test('closing the login window ends the watch: no event, no file', async () => {
  const home = tempDir('home');
  const app = bridgeApp({ listen: ['login-complete', 'login-error'], calls: [['open_login', { platform: 'x' }]] },
    { home });
  await app.waitForReport('the open_login reply', (e) => e.kind === 'reply' && e.ok);
  const win = await app.waitForWindow('Log in to X');
  assert.deepEqual([win.width, win.height], [520, 720]);
  // The sign-in site's pages run in a process of their own, which goes with the window.
  await waitFor('the sign-in page\'s web process', () => webProcesses(app).length === 2, 10000);
  wmClose(win.id);
  await waitFor('the login window to close', () => !app.window('Log in to X'), 10000);
  // The watcher's next check comes within 2 s; give it that and a margin.
  await sleep(3000);
  assert.deepEqual(pageReports(app, (e) => e.kind === 'event'), []);
  assert.equal(fs.existsSync(cookieFile(home, 'x')), false);
  assert.ok(app.window('Tessel'));
  assert.equal(webProcesses(app).length, 1);
  await app.stop();
});

test('a cookie folder that is a link elsewhere: the export and clear_login refuse and change nothing there', async () => {
  const home = tempDir('home');
  seedCookies(home, [{ name: 'sessionid', value: 'abc123', host: '.tiktok.com', secure: true }]);
  const shared = tempDir('shared');
  fs.writeFileSync(`${shared}/tiktok.txt`, 'someone else\'s');
  fs.chmodSync(shared, 0o1777);
  const folder = cookieFile(home, 'tiktok').replace(/\/tiktok\.txt$/, '');
  fs.mkdirSync(folder.replace(/\/cookies$/, ''), { recursive: true });
  fs.symlinkSync(shared, folder);

  const app = bridgeApp({
    listen: ['login-complete', 'login-error'],
    calls: [['clear_login', { platform: 'tiktok' }], ['open_login', { platform: 'tiktok' }]],
  }, { home });
  const cleared = await app.waitForReport('the clear_login reply', (e) => e.kind === 'reply' && e.command === 'clear_login');
  assert.deepEqual([cleared.ok, cleared.error], [false, 'Too many levels of symbolic links (os error 40)']);
  const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
  assert.deepEqual([event.name, event.payload], ['login-error', 'tiktok']);

  assert.deepEqual(fs.readdirSync(shared), ['tiktok.txt']);
  assert.equal(fs.readFileSync(`${shared}/tiktok.txt`, 'utf8'), 'someone else\'s');
  assert.equal(fs.statSync(shared).mode & 0o7777, 0o1777);
  await app.stop();
});

test('a cookie in the store that is not UTF-8: the login completes without it', async () => {
  const home = tempDir('home');
  seedCookies(home, [{ name: 'sessionid', value: 'abc123', host: '.tiktok.com', secure: true }]);
  // Written as another program could leave it: the store takes any bytes.
  execFileSync('sqlite3', [path.join(home, 'Library/WebKit/com.carrowby.tessel/WebsiteData/cookies.sqlite')], {
    input: "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, isSecure, isHttpOnly, sameSite) " +
      "VALUES ('odd', CAST(X'78ff79' AS TEXT), '.tiktok.com', '/', 4102444800, 0, 0, 0, 0);",
  });
  const app = bridgeApp({ listen: ['login-complete', 'login-error'], calls: [['open_login', { platform: 'tiktok' }]] },
    { home });
  const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
  assert.deepEqual([event.name, event.payload], ['login-complete', 'tiktok']);
  const text = fs.readFileSync(cookieFile(home, 'tiktok'), 'utf8');
  assert.ok(text.includes('\tsessionid\tabc123\n') && !text.includes('odd'), text);
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});
