// One instance per user: a second launch brings up the first one's main window and ends at
// once; without a session bus, a lock in the data root stops it with a clear message. Either
// way one server runs.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { App, FIXTURES, alive, makeBundle, pageQuery, portFree, stopAll, tempDir } from './harness.mjs';

before(portFree);
afterEach(stopAll);

const focused = () => Number(execFileSync('xdotool', ['getwindowfocus'], { encoding: 'utf8' }).trim());
const loaded = (e) => e.url?.startsWith('/report?event=load');

test('a second launch raises the first one\'s main window and exits 0; one server runs', async () => {
  const home = tempDir('home');
  const bundle = makeBundle({ server: path.join(FIXTURES, 'bridge-server') });
  // The first opens a login window, which takes the focus from the main window.
  const first = new App(bundle, home, { env: { BRIDGE_MAIN: pageQuery({ calls: [['open_login', { platform: 'tiktok' }]] }) } });
  const main = await first.waitForWindow('Tessel');
  const login = await first.waitForWindow('Log in to TikTok');
  await first.waitFor('the login window to have the focus', () => focused() === Number(login.id), 10000);
  const server = first.serverPid();

  const started = Date.now();
  const second = new App(bundle, home);
  assert.deepEqual(await second.exited, { code: 0, signal: null });
  const took = Date.now() - started;
  await first.waitFor('the main window to have the focus', () => focused() === Number(main.id), 5000);
  assert.ok(took < 5000, `the second launch took ${took} ms`);
  assert.equal(second.serverPid(), undefined, 'the second launch started no server');
  assert.ok(alive(server));
  await first.stop();
});

test('without a session bus, the lock in the data root stops a second launch with a clear message', async () => {
  const home = tempDir('home');
  const bundle = makeBundle();
  const env = { DBUS_SESSION_BUS_ADDRESS: '' };
  const first = new App(bundle, home, { env });
  await first.waitForReport('the first page', loaded);
  const second = new App(bundle, home, { env });
  const { code } = await second.exited;
  assert.equal(code, 1);
  assert.match(second.stderr, /Carrowby Tessel is already running for this user \(it holds .*instance\.lock\); quit it first/);
  assert.equal(second.serverPid(), undefined);
  assert.ok(alive(first.serverPid()));
  await first.stop();
});
