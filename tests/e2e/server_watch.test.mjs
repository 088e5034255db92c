// How the app watches its server: a server that fails, is slow, stops or is not ready yet is
// shown in the main window on a page of the app's own, and the app recovers from it.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, FIXTURES, dataRoot, makeBundle, portFree, stopAll, tempDir, typeKeys, waitFor, windowShows,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const bundle = () => makeBundle({ server: path.join(FIXTURES, 'watch-server') });
const watchApp = (mode, home = tempDir('home')) => new App(bundle(), home, { env: { WATCH_MODE: mode } });
const loaded = (app) => app.waitForReport('the front end', (e) => e.url === '/report?event=load', 60000);
const recordPath = (home) => path.join(dataRoot(home), 'server.pid');

// A process gone for good: not running and not left unreaped.
function gone(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] === 'X';
  } catch {
    return true;
  }
}

test('a server that exits at once: the window says so, with its output and status, at once', async () => {
  const app = watchApp('exit');
  await app.waitForReport('the server start', (e) => e.event === 'start');
  const exitedAt = Date.now();
  const text = await windowShows(app, 'The server stopped', 5000);
  assert.ok(Date.now() - exitedAt < 2000 + 1000, 'the page came more than 2 s after the exit');
  assert.match(text, /Cannot find module 'left-pad' \(watch-server\)/);
  assert.match(text, /status 1/);
  assert.match(app.stderr, /Cannot find module 'left-pad'/);
  // A terminal gets the server's escape sequences to read, never to act on.
  assert.match(app.stderr, /^\\x1b\[31mred\\x1b\[0m$/m);
  assert.ok(!app.stderr.includes('\x1b'), JSON.stringify(app.stderr));
});

test('a server slow to listen: a starting page at once, then the front end by itself', async () => {
  const app = watchApp('late:5000');
  const started = Date.now();
  const text = await windowShows(app, 'Starting its server', 4000);
  assert.match(text, /Carrowby Tessel/);
  assert.ok(Date.now() - started < 4000);
  await loaded(app);
});

test('a server that listens only after the probe gave up: the no-answer page, then the front end', async () => {
  // It listens 10 s after the page comes (at about 30 s), for a look at the page in between.
  const app = watchApp('late:40000');
  const text = await windowShows(app, 'The server did not answer on 127.0.0.1:3017', 45000);
  assert.ok(!app.entries().some((e) => e.event === 'listening'));
  assert.ok(text.length > 0);
  await loaded(app);
});

test('a server that answers 503 while it starts: the front end shows without a reload', async () => {
  const app = watchApp('busy:1500');
  await loaded(app);
  assert.ok(app.entries().some((e) => e.event === 'request' && e.url === '/'));
});

test('a server killed while the app runs: the stopped page, no zombie, no record; Restart and a second launch bring it back', async () => {
  const home = tempDir('home');
  const app = watchApp('', home);
  await loaded(app);
  const first = app.serverPid();
  process.kill(first, 'SIGKILL');
  const killedAt = Date.now();
  const text = await windowShows(app, 'The server stopped', 5000);
  assert.ok(Date.now() - killedAt < 1000 + 1500, 'the stopped page came late');
  assert.match(text, /SIGKILL|signal 9/);
  await waitFor('the server to be reaped', () => gone(first), 2000);
  await waitFor('the record to go', () => !fs.existsSync(recordPath(home)), 2000);

  // Restart, as a user presses it.
  const win = await app.waitForWindow('Tessel');
  typeKeys(win.id, 'Return');
  await app.waitForReport('the second server', (e) => e.event === 'start' && e.pid !== first, 10000);
  const second = app.entries().filter((e) => e.event === 'start').at(-1).pid;
  await app.waitFor('the front end again', () => app.entries().filter((e) => e.url === '/report?event=load').length >= 2, 15000);
  assert.equal(fs.readFileSync(recordPath(home), 'utf8').split(' ')[0], String(second));

  // A second launch while the server is dead restarts it.
  process.kill(second, 'SIGKILL');
  await windowShows(app, 'The server stopped', 5000);
  const again = new App(bundle(), home, { env: { WATCH_MODE: '' } });
  assert.equal((await again.ended()).code, 0);
  await app.waitFor('a third server', () => app.entries().filter((e) => e.event === 'start').length >= 3, 10000);
  await app.waitFor('the front end a third time', () => app.entries().filter((e) => e.url === '/report?event=load').length >= 3, 15000);
});
