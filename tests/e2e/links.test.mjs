// New windows asked for by the app's own pages: a link out goes to the user's default browser
// (a stand-in registered in the test's HOME, as a desktop registers one), the app's own address
// stays in the main window, and nothing else opens; no window of the app is ever made for them.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, FIXTURES, clickIn, makeBundle, portFree, stopAll, tempDir, waitFor, xWindows } from './harness.mjs';

before(portFree);
afterEach(stopAll);

// A default browser for http and https that only writes down what it was asked to open.
function fakeBrowser(home) {
  const opened = path.join(home, 'opened.txt');
  const script = path.join(home, 'browser.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const apps = path.join(home, '.local/share/applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'tessel-test-browser.desktop'), '[Desktop Entry]\nType=Application\n' +
    `Name=Test browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/mimeapps.list'), '[Default Applications]\n' +
    'x-scheme-handler/http=tessel-test-browser.desktop\nx-scheme-handler/https=tessel-test-browser.desktop\n');
  return () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

test('the app\'s pages: a link out opens the browser, the app\'s own address stays in the window, nothing else opens', async () => {
  const home = tempDir('home');
  const opened = fakeBrowser(home);
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), home, {
    // The browser is found through HOME, as on a desktop.
    env: { XDG_CONFIG_HOME: '', XDG_DATA_HOME: '', XDG_DATA_DIRS: '/usr/share' },
  });
  const requests = () => app.entries().filter((e) => e.event === 'request').map((e) => e.url);
  await app.waitFor('the main page', () => requests().some((u) => u.startsWith('/loaded?unasked=')));
  // No click, no window and no browser.
  assert.ok(requests().includes('/loaded?unasked=true'), requests().join(' '));
  const win = await app.waitForWindow('Tessel');
  const band = (i) => Math.floor(win.height * (2 * i + 1) / 6);

  clickIn(win, Math.floor(win.width / 2), band(0));
  await waitFor('the browser to be asked', () => opened().length > 0, 10000);
  clickIn(win, Math.floor(win.width / 2), band(2));
  await sleep(1500);
  assert.deepEqual(opened(), ['https://www.example.org/article?x=1']);

  clickIn(win, Math.floor(win.width / 2), band(1));
  await app.waitFor('the app\'s own page in the main window', () => requests().includes('/loaded?at=%2Fopened-local'));
  // A window made for it would be titled by its page.
  const ours = xWindows().filter((w) => w.title === 'Tessel' || w.title === 'Tessel links');
  assert.equal(ours.length, 1, JSON.stringify(ours));
  assert.deepEqual(opened(), ['https://www.example.org/article?x=1']);
  assert.ok(!requests().some((u) => u.includes('unasked') && !u.startsWith('/loaded')));
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});
