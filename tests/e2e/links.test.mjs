// Ways out of the app's own pages: a link out goes to the user's default browser and a mail link
// to the mail program (stand-ins registered in the test's HOME, as a desktop registers them),
// with or without a new window; the app's page stays where it was. What no click asked for goes
// nowhere. A new window of the app's own address is a window of the app, with the bridge.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  App, FIXTURES, clickIn, fakeDesktopApp, makeBundle, portFree, screenshot, stopAll, tempDir, wmClose, xWindows,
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
  const other = xWindows().filter((w) => w.title === 'Tessel' && w.id !== win.id);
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
