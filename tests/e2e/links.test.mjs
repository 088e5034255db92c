// Ways out of the app's own pages: a link out goes to the user's default browser and a mail link
// to the mail program (stand-ins registered in the test's HOME, as a desktop registers them),
// with or without a new window; the app's page stays where it was. What no click asked for goes
// nowhere. A new window of the app's own address is a window of the app, with the bridge.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, FIXTURES, PORT, clickIn, fakeDesktopApp, makeBundle, portFree, screenshot, stopAll, tempDir, wmClose, xWindows,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

test('the app\'s pages: links out go to their programs, the page stays, and the app\'s own address opens a window of the app', async () => {
  const home = tempDir('home');
  const opened = fakeDesktopApp(home, ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`));
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), home, {
    // The handlers are found through HOME, as on a desktop.
    env: { XDG_CONFIG_HOME: '', XDG_DATA_HOME: '', XDG_DATA_DIRS: '/usr/share' },
  });
  const requests = () => app.entries().filter((e) => e.event === 'request').map((e) => e.url);
  const timers = await app.waitFor('the page\'s own navigations', () => requests().find((u) => u.startsWith('/timers-done')));
  const doc = new URL(timers, 'http://x').searchParams.get('doc');
  // No click: no window, no browser, no mail program, and the page went nowhere.
  assert.ok(requests().includes('/loaded?unasked=true'), requests().join(' '));
  for (const unasked of ['https://www.example.org/unasked-navigation', 'mailto:unasked@example.org'])
    assert.match(app.stderr, new RegExp(`refused .*${unasked.replace(/[.?]/g, '\\$&')}`));
  assert.deepEqual(opened(), []);

  const win = await app.waitForWindow('Tessel');
  const click = (i) => clickIn(win, Math.floor(win.width / 2), Math.floor(win.height * (2 * i + 1) / 10));
  const cases = [
    ['out', () => opened().includes('https://www.example.org/article?x=1')],
    ['plain', () => opened().includes('https://www.example.org/plain?y=2')],
    ['mail', () => opened().includes('mailto:someone@example.org')],
    ['other', () => /could not open magnet:\?xt=urn:btih:0: ./.test(app.stderr)],
  ];
  for (const [i, [id, done]] of cases.entries()) {
    click(i);
    await app.waitFor(`the click on "${id}" to be carried out`, done, 10000);
  }
  assert.deepEqual(opened(), ['https://www.example.org/article?x=1', 'https://www.example.org/plain?y=2',
    'mailto:someone@example.org']);

  click(4);
  const name = await app.waitFor('the new window\'s page to call the bridge',
    () => requests().find((u) => u.startsWith('/loaded?at=%2Fopened-local')));
  assert.equal(name, '/loaded?at=%2Fopened-local&name=Carrowby%20Tessel');
  // Every click reached the one page loaded at start, which is still there.
  const clicked = requests().filter((u) => u.startsWith('/clicked'));
  assert.deepEqual(clicked, ['out', 'plain', 'mail', 'other', 'local'].map((id) => `/clicked?doc=${doc}&id=${id}`));
  assert.equal(requests().filter((u) => u === '/').length, 1);
  assert.ok(!requests().some((u) => u.includes('unasked') && !u.startsWith('/loaded')));

  // The new window is the app's, as large as the main one; closing the main window leaves the
  // app running on it, and closing it ends the app.
  // Titled as its page.
  const other = xWindows().filter((w) => w.title === 'Tessel links' && w.id !== win.id);
  assert.equal(other.length, 1, JSON.stringify(xWindows()));
  assert.deepEqual([other[0].width, other[0].height], [win.width, win.height]);
  screenshot(other[0].id, path.join(tempDir('shot'), 'links-new-window.png'));
  wmClose(win.id);
  await app.waitFor('the main window to close', () => !xWindows().some((w) => w.id === win.id));
  assert.equal(app.proc.exitCode, null);
  wmClose(other[0].id);
  const { code, signal } = await app.ended();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});

test('a window a page opened is titled as its page, and follows it; the main window keeps its own', async () => {
  const home = tempDir('home');
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), home, {
    env: { LINKS_PAGE: 'titles' },
  });
  const win = await app.waitForWindow('Tessel');
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height / 2));
  await app.waitFor('the document\'s window, titled as its page', () => xWindows().some((w) => w.title === 'Doc 1'));
  await app.waitFor('its title to follow the page', () => xWindows().some((w) => w.title === 'Doc 1, edited'));
  assert.equal(xWindows().find((w) => w.id === win.id)?.title, 'Tessel');
});

function eagerApp(home) {
  return new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), home, {
    env: { LINKS_PAGE: 'eager', XDG_CONFIG_HOME: '', XDG_DATA_HOME: '', XDG_DATA_DIRS: '/usr/share' },
  });
}
// The main window and those its pages opened, titled as their page.
const appWindows = () => xWindows().filter((w) => ['Tessel', 'Tessel links'].includes(w.title));
const refusals = (app, why) => app.stderr.split('\n').filter((l) => l.startsWith('refused to open ') && l.endsWith(why));

test('one click opens one window or program; a frame of another origin opens no app window and moves the top only to the browser', async () => {
  const home = tempDir('home');
  const opened = fakeDesktopApp(home, ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`));
  const app = eagerApp(home);
  const requests = () => app.entries().filter((e) => e.event === 'request');
  await app.waitFor('the page\'s timers', () => requests().some((r) => r.url.startsWith('/timers-done')));
  // The top page stayed, though its frame moved after it, and nothing of its way off was sent.
  assert.equal(requests().filter((r) => r.url === '/').length, 1);
  assert.ok(!requests().some((r) => r.url === '/unasked-top'), JSON.stringify(requests()));
  assert.equal(refusals(app, ': no click or key asked for it').length, 1, app.stderr);
  const win = await app.waitForWindow('Tessel');
  const band = (i) => clickIn(win, Math.floor(win.width / 2), Math.floor(win.height * (2 * i + 1) / 10));

  band(1);
  await app.waitFor('the mail program', () => opened().length === 1);
  band(2);
  await app.waitFor('the link in the browser', () => opened().length === 2);
  // From the frame: thirty windows of the app asked for, and the top page sent off.
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height * 0.8));
  await app.waitFor('the frame\'s windows refused', () => refusals(app, ': only the app\'s own pages open its windows').length === 30);
  await app.waitFor('the top page\'s move in the browser', () => opened().length === 3);
  // Last, as the new window lies over this one (no window manager).
  band(0);
  await app.waitFor('a window of the app', () => appWindows().length === 2);
  await app.waitFor('the other 29 refused',
    () => refusals(app, ': one click or key opens one window or program').filter((l) => l.includes('/eager-window?i=')).length === 29);
  await sleep(1000);
  assert.deepEqual(opened(), ['mailto:m0@example.org', `http://localhost:${PORT}/link-out`, `http://localhost:${PORT}/from-frame-top`]);
  assert.equal(appWindows().length, 2);
  assert.ok(!requests().some((r) => ['/link-out', '/from-frame-top'].includes(r.url)), JSON.stringify(requests()));
  assert.equal(requests().filter((r) => r.url === '/').length, 1);
});

test('the app opens at most 20 windows of its pages', async () => {
  const home = tempDir('home');
  const app = eagerApp(home);
  const win = await app.waitForWindow('Tessel');
  await app.waitFor('the page\'s timers', () => app.entries().some((e) => e.url?.startsWith('/timers-done')));
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height / 10));
  await app.waitFor('the first window', () => appWindows().length === 2);
  // Each new window lies over the last, at the same place (no window manager), and opens another
  // at a click.
  const loaded = () => app.entries().filter((e) => e.url?.startsWith('/eager-window')).length;
  for (let n = 3; n <= 20; ++n) {
    await app.waitFor(`window ${n - 1} to load`, () => loaded() >= n - 2);
    clickIn(win, 40, 40);
    await app.waitFor(`window ${n}`, () => appWindows().length === n);
  }
  await app.waitFor('window 20 to load', () => loaded() >= 19);
  clickIn(win, 40, 40);
  await app.waitFor('the 21st refused', () => refusals(app, ': the app has as many windows open as it may').length === 1);
  assert.equal(appWindows().length, 20);
});
