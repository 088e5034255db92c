// e2e: private network
// Whom the app trusts: only the server it started, in its own port, and pages that server
// served. Another user's program on the port, a server left by an earlier run, what an earlier
// run cached, and a local page shown inside a login window.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, FIXTURES, alive, cookieFile, dataRoot, makeBundle, pageQuery, portFree, portOpen, stopAll, tempDir, waitFor,
  windowShows, windowText,
} from './harness.mjs';
import { startSite, stopSites } from './site.mjs';

const others = [];
before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
  for (const proc of others.splice(0)) proc.kill('SIGKILL');
});

const SITES = ['facebook', 'tiktok', 'instagram', 'x'];
const NOBODY = 65534;

// Cookie files for every site, as a signed-in user has them; returns how they read.
function seedCookieFiles(home) {
  for (const site of SITES) {
    fs.mkdirSync(path.dirname(cookieFile(home, site)), { recursive: true, mode: 0o700 });
    fs.writeFileSync(cookieFile(home, site), `# ${site} session\n`, { mode: 0o600 });
  }
  return cookieFiles(home);
}
const cookieFiles = (home) => SITES.map((site) => fs.existsSync(cookieFile(home, site)) && fs.readFileSync(cookieFile(home, site), 'utf8'));

// What a program that took the port serves: a page that tries the bridge and reports to it.
const SQUATTER_PAGE = `<!doctype html><title>not the app</title><script>
const report = (what) => fetch('/report', { method: 'POST', body: JSON.stringify(what) });
(async () => {
  const bridge = window.__TESSEL__;
  if (!bridge) return report({ kind: 'no-bridge' });
  for (const [command, args] of [['clear_login', { platform: 'x' }], ['plugin:app|name', {}],
    ['open_login', { platform: 'tiktok' }], ['plugin:event|emit', { event: 'login-complete', payload: 'tiktok' }]])
    await bridge.invoke(command, args).then((value) => report({ command, ok: true, value }),
      (error) => report({ command, ok: false, error }));
})();
</script>`;

// Another user's program on 127.0.0.1:3017: node as nobody, answering `routes[url]` (or the
// squatter's page) and telling the test of every request on its output.
async function squatter(routes = {}) {
  const code = `
    const routes = ${JSON.stringify(routes)};
    require('http').createServer((req, res) => {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        console.log(JSON.stringify({ method: req.method, url: req.url, ua: req.headers['user-agent'] || '', body }));
        const type = /\.m?js$/.test(req.url) ? 'text/javascript' : 'text/html';
        res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'max-age=86400' });
        res.end(routes[req.url] ?? ${JSON.stringify(SQUATTER_PAGE)});
      });
    }).listen(3017, '127.0.0.1', () => console.log('{"listening":true}'));`;
  const proc = spawn(process.execPath, ['-e', code], { uid: NOBODY, gid: NOBODY, cwd: '/', stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  let rest = '';
  proc.stdout.on('data', (d) => {
    const parts = (rest + d).split('\n');
    rest = parts.pop();
    lines.push(...parts.map((l) => JSON.parse(l)));
  });
  others.push(proc);
  await waitFor('the other program to listen', () => lines.some((l) => l.listening), 10000);
  return { proc, requests: () => lines.filter((l) => l.url), fromWebKit: () => lines.filter((l) => /WebKit/.test(l.ua ?? '')) };
}

// The start time /proc gives a process, as the app records it beside its pid.
const startTime = (pid) => fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19];

const heldBy = (pid) =>
  `Port 3017 on 127.0.0.1 is held by another program, pid ${pid} (node), so the app's server could not start.`;

test('another user\'s program on the port: the app shows its own page saying so, and lets nothing in', async () => {
  const home = tempDir('home');
  const cookies = seedCookieFiles(home);
  const other = await squatter();
  // A record of an earlier run that names that program: it is not the app's server, so it is
  // never signalled.
  fs.writeFileSync(path.join(dataRoot(home), 'server.pid'), `${other.proc.pid} ${startTime(other.proc.pid)}\n`);
  const app = new App(makeBundle(), home);

  await app.waitFor('the message on stderr', () => app.stderr.includes(heldBy(other.proc.pid)));
  const win = await app.waitForWindow('Tessel');
  assert.match(await windowText(win.id), new RegExp(heldBy(other.proc.pid).replace(/[.()]/g, '\\$&')));
  // The app's server could not listen and ended; the other program's page was never loaded.
  const ours = await app.waitForReport('the app\'s server to start', (e) => e.event === 'start');
  await waitFor('the app\'s server to end', () => !alive(ours.pid), 10000);
  assert.deepEqual(other.fromWebKit(), []);
  assert.deepEqual(cookieFiles(home), cookies);
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  assert.ok(alive(other.proc.pid));
});

test('a server an earlier run left behind is ended before the new one starts', async () => {
  const home = tempDir('home');
  const bundle = makeBundle();
  const loaded = (e) => e.url?.startsWith('/report?event=load');
  const first = new App(bundle, home);
  await first.waitForReport('the first run\'s page', loaded);
  await first.stop();

  // The server as the app starts it, still running with its record, as a crash would have left
  // it before the server was made to die with the app.
  const runtime = path.join(dataRoot(home), 'runtime', '0.1.0');
  const left = spawn(path.join(bundle.macos, 'node'), [path.join(runtime, 'server.js')], {
    cwd: runtime, stdio: 'ignore',
    env: { ...process.env, HOME: home, TESSEL_TEST_REPORT: first.report, PORT: '3017', HOSTNAME: '127.0.0.1' },
  });
  others.push(left);
  await waitFor('the left server to listen', () => first.entries().some((e) => e.event === 'start' && e.pid === left.pid));
  const record = path.join(dataRoot(home), 'server.pid');
  fs.writeFileSync(record, `${left.pid} ${startTime(left.pid)}\n`);

  const app = new App(bundle, home);
  const load = await app.waitForReport('the page load event', loaded);
  assert.ok(!alive(left.pid));
  assert.notEqual(app.serverPid(), left.pid);
  assert.equal(load.pid, app.serverPid());
  assert.equal(fs.readFileSync(record, 'utf8'), `${app.serverPid()} ${startTime(app.serverPid())}\n`);
  await app.stop();
  assert.ok(!fs.existsSync(record));
});

test('the port taken over while the app runs: the next page from it is not shown and gets nothing', async () => {
  const home = tempDir('home');
  const cookies = seedCookieFiles(home);
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'trust-server') }), home, { env: { TRUST_MODE: 'poll' } });
  // Served by the app's own server: its calls are answered.
  const reply = await app.waitForReport('the page\'s call', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, 'Carrowby Tessel']);
  await app.waitForReport('the page to ask whether to move on', (e) => e.url === '/go');

  // The server lets go of the port while it runs on, and another user's program takes it,
  // telling the page to move on.
  await fetch('http://127.0.0.1:3017/close-listener');
  await waitFor('the port to be free', async () => !(await portOpen()), 5000);
  const other = await squatter({ '/go': 'go' });
  await app.waitFor('the page to ask the other program', () => other.requests().some((r) => r.url === '/go'));
  await app.waitFor('the message on stderr', () => app.stderr.includes(heldBy(other.proc.pid)));
  const win = await app.waitForWindow('Tessel');
  assert.match(await windowText(win.id), /is held by another program/);

  // The page was never loaded, or if it was, nothing it asked for was let through.
  await sleep(1000);
  const tried = other.requests().filter((r) => r.url === '/report').map((r) => JSON.parse(r.body));
  assert.ok(tried.every((r) => !r.ok && / not allowed by ACL$/.test(r.error)), JSON.stringify(tried));
  assert.deepEqual(other.requests().filter((r) => r.url === '/after'), []);
  assert.deepEqual(cookieFiles(home), cookies);
  await app.stop();
});

// Code that another program serves, once the page of the app's server is open: it tries the
// bridge and tells that program what it got.
const TAKEN_CALLS = `const report = (what) => fetch('/report', { method: 'POST', body: JSON.stringify(what) });
for (const [command, args] of [['plugin:app|name', {}], ['clear_login', { platform: 'x' }],
  ['plugin:path|resolve_directory', { directory: 'appData' }]])
  window.__TESSEL__.invoke(command, args).then((value) => report({ command, ok: true, value }),
    (error) => report({ command, ok: false, error }));`;

test('rights end with the server: code another program serves to a page still open gets nothing', async () => {
  const home = tempDir('home');
  const cookies = seedCookieFiles(home);
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'trust-server') }), home, { env: { TRUST_MODE: 'lazy' } });
  const reply = await app.waitForReport('the page\'s call', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, 'Carrowby Tessel']);
  await app.waitForReport('the page to ask whether to go on', (e) => e.url === '/go');

  process.kill(app.serverPid(), 'SIGKILL');
  const other = await squatter({ '/go': 'go', '/lazy.mjs': TAKEN_CALLS, '/lazy.js': TAKEN_CALLS });
  // The page may have been replaced before it loaded anything; whatever it did load got nothing.
  await sleep(2000);
  const tried = other.requests().filter((r) => r.url === '/report').map((r) => JSON.parse(r.body));
  assert.ok(tried.every((r) => !r.ok && / not allowed by ACL$/.test(r.error)), JSON.stringify(tried));
  assert.deepEqual(cookieFiles(home), cookies);
  await windowShows(app, 'The server stopped');
  await app.stop();
});

test('what an earlier run cached or registered for the app\'s address is not shown in the next', async () => {
  const home = tempDir('home');
  const bundle = makeBundle({ server: path.join(FIXTURES, 'trust-server') });
  const first = new App(bundle, home, { env: { TRUST_MODE: 'cache' } });
  await first.waitForReport('the service worker to be active', (e) => e.kind === 'sw-active' || e.kind === 'sw-error');
  assert.ok(first.entries().some((e) => e.kind === 'sw-active'), JSON.stringify(first.entries()));
  await first.stop();
  await portFree();

  const second = new App(bundle, home, { env: { TRUST_MODE: 'fresh' } });
  const shown = await second.waitForReport('the page shown', (e) => e.kind === 'fresh' || e.kind === 'stale');
  assert.equal(shown.kind, 'fresh');
  await second.stop();
});

test('a local page inside a login window that replaces its own window: the app goes on', async () => {
  // The site sends the first visit of its sign-in page to a page of the app's server, which asks
  // for the same site's login window again: the window it runs in.
  let visits = 0;
  await startSite((req, res) => {
    if (req.url === '/login' && visits++ === 0) {
      res.writeHead(302, {
        Location: 'http://127.0.0.1:3017/inside?' + pageQuery({ calls: [['open_login', { platform: 'tiktok' }]] }),
      });
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    res.end('<!doctype html><title>sign in</title><p>sign in');
  });
  const home = tempDir('home');
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'bridge-server') }), home, {
    // Freed memory is poisoned, so a use after free crashes every time instead of now and then.
    env: {
      MALLOC_PERTURB_: '165',
      BRIDGE_MAIN: pageQuery({ calls: [['open_login', { platform: 'tiktok' }]] }),
    },
  });
  await app.waitForReport('the local page in the login window', (e) => e.event === 'request' && e.url.startsWith('/inside'));
  await app.waitFor('the site asked again by the new login window', () => visits >= 2);
  await app.waitForWindow('Log in to TikTok');
  assert.ok(app.window('Tessel'));
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});
