// Start-up, the main window and shut-down of the real app under X.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, alive, dataRoot, makeBundle, portFree, portOpen, screenshot, startXvfb, tempDir, waitFor, windowIconSizes,
  wmClose,
  stopAll,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const runtimeDir = (home) => path.join(dataRoot(home), 'runtime', '0.1.0');

async function assertServerGone(app, pid, withinMs = 5000) {
  await waitFor('the server to be gone', () => !alive(pid), withinMs);
  await waitFor('port 3017 to close', async () => !(await portOpen()), withinMs);
}

async function startedApp(options) {
  const app = new App(makeBundle(), tempDir('home'), options);
  await app.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
  const pid = app.serverPid();
  assert.ok(alive(pid));
  return { app, pid };
}

test('first start unpacks the server, opens the main window on it; a second start unpacks nothing', async () => {
  const home = tempDir('home');
  const bundle = makeBundle();
  const app = new App(bundle, home);
  const load = await app.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
  const start = app.entries().find((e) => e.event === 'start');

  assert.ok(fs.existsSync(path.join(runtimeDir(home), 'server.js')));
  assert.equal(start.cwd, runtimeDir(home));
  assert.deepEqual(start.argv.slice(1), [path.join(runtimeDir(home), 'server.js')]);
  assert.deepEqual(start.env, {
    NODE_ENV: 'production', PORT: '3017', HOSTNAME: '127.0.0.1',
    LM_YTDLP_PATH: path.join(bundle.macos, 'yt-dlp'),
    LM_FFMPEG_PATH: path.join(bundle.macos, 'ffmpeg'),
    LM_GALLERYDL_PATH: path.join(bundle.macos, 'gallery-dl'),
  });
  assert.ok(app.entries().some((e) => e.method === 'GET' && e.url === '/'));
  // The page is the window's first: nothing to go back to.
  assert.match(load.url, /w=1100&h=780&history=1$/);

  const win = await app.waitForWindow('Tessel');
  assert.deepEqual([win.width, win.height], [1100, 780]);
  assert.ok(windowIconSizes(win.id).includes('32x32'));
  screenshot(win.id, path.join(tempDir('shot'), 'main.png'));

  await app.stop();
  await assertServerGone(app, start.pid);

  // Second start: provisioning finds the script and runs nothing, so a file removed from the
  // runtime folder stays removed.
  fs.writeFileSync(path.join(runtimeDir(home), 'marker'), 'kept');
  fs.rmSync(path.join(runtimeDir(home), 'fixture-extra.txt'), { force: true });
  const again = new App(bundle, home);
  await again.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
  assert.equal(fs.readFileSync(path.join(runtimeDir(home), 'marker'), 'utf8'), 'kept');
  assert.ok(!fs.existsSync(path.join(runtimeDir(home), 'fixture-extra.txt')));
  await again.stop();
  await assertServerGone(again, again.serverPid());
});

test('a missing server archive ends start-up with the setup error and leaves nothing running', async () => {
  const app = new App(makeBundle({ server: null }), tempDir('home'));
  const { code } = await app.ended();
  assert.notEqual(code, 0);
  assert.match(app.stderr, /^Failed to setup app: error encountered during setup hook: server bundle extraction failed$/m);
  assert.equal(await portOpen(), false);
  assert.equal(app.window('Tessel'), undefined);
});

// A closed terminal sends SIGHUP, Ctrl+\\ SIGQUIT: each ends the app in order, as SIGTERM does.
for (const [how, end] of [
  ['SIGTERM', (app) => app.stop('SIGTERM')],
  ['SIGINT', (app) => app.stop('SIGINT')],
  ['SIGHUP', (app) => app.stop('SIGHUP')],
  ['SIGQUIT', (app) => app.stop('SIGQUIT')],
  ['closing the last window', async (app) => { wmClose(app.window('Tessel').id); return app.ended(); }],
]) {
  test(`${how} ends the app and kills the server`, async () => {
    const { app, pid } = await startedApp();
    await app.waitForWindow('Tessel');
    const { code, signal } = await end(app);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    await assertServerGone(app, pid, 1000);
  });
}

// Nothing runs in the app after these; the server must still not outlive it.
for (const signal of ['SIGKILL', 'SIGSEGV']) {
  test(`the server ends with the app when ${signal} ends it`, async () => {
    const { app, pid } = await startedApp();
    app.proc.kill(signal);
    assert.equal((await app.ended()).signal, signal);
    await assertServerGone(app, pid, 1000);
  });
}

test('losing the display ends the app in order: the server is killed', async () => {
  const x = await startXvfb();
  const { app, pid } = await startedApp({ env: { DISPLAY: x.display } });
  x.proc.kill('SIGKILL');
  const { code, signal } = await app.ended();
  assert.deepEqual({ code, signal }, { code: 1, signal: null });
  await assertServerGone(app, pid, 1000);
});
