// Server faults: a server that ends at once, a port already taken by another program, node
// missing from the bundle, and server archives whose members try to get out of the runtime
// folder. The app behaves as it promises, writes nothing outside its data root, and once it
// has ended no process of its own is left.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {
  App, FIXTURES, PORT, alive, dataRoot, makeBundle, portFree, portOpen, tempDir, waitFor,
} from './harness.mjs';

before(portFree);

const SETUP_FAILED = 'Failed to setup app: error encountered during setup hook: ';
const runtimeDir = (home) => path.join(dataRoot(home), 'runtime', '0.1.0');

// Live processes that carry this app's environment: the app, its server and anything either
// started (the web engine's processes included).
function processesOf(app) {
  const marker = `\0TESSEL_TEST_REPORT=${app.report}\0`;
  return fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).map(Number).filter((pid) => {
    try {
      return `\0${fs.readFileSync(`/proc/${pid}/environ`, 'latin1')}`.includes(marker) && alive(pid);
    } catch {
      return false;
    }
  });
}

async function assertNothingLeft(app, { portHeld = false } = {}) {
  await waitFor('no process of the app to be left', () => processesOf(app).length === 0, 15000)
    .catch((err) => { throw new Error(`${err.message}: ${processesOf(app).join(', ')}`); });
  if (!portHeld) assert.equal(await portOpen(), false);
}

// Every path under `root` but those inside `keep` and its ancestors, and those of the web
// engine and the toolkit, which keep their own stores and caches in HOME.
function foreignPaths(root, keep) {
  const out = [];
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir)) {
      const p = path.join(dir, name);
      if (p === keep || p.startsWith(keep + path.sep)) continue;
      if (keep.startsWith(p + path.sep)) { walk(p); continue; }
      const rel = path.relative(root, p);
      if (rel === '.cache' || rel === '.local' || rel === path.join('Library', 'WebKit')) continue;
      // The app's one-instance lock, which stays (empty) once taken.
      if (rel === path.join(path.relative(root, dataRoot(root)), 'instance.lock')) continue;
      out.push(rel);
      if (fs.lstatSync(p).isDirectory()) walk(p);
    }
  };
  walk(root);
  return out;
}

test('a server that ends at once: the main window still opens once the probe gives up', async () => {
  const home = tempDir('home');
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'exit-server') }), home);
  try {
    const start = await app.waitForReport('the server to start', (e) => e.event === 'start');
    await waitFor('the server to end', () => !alive(start.pid), 10000);
    // 120 probes 250 ms apart find nothing; then the window opens on the dead address.
    await app.waitForWindow('Tessel', 60000);
    assert.equal(await portOpen(), false);
    assert.ok(processesOf(app).includes(app.proc.pid));
  } finally {
    const { code, signal } = await app.stop();
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  }
  await assertNothingLeft(app);
});

test('a port taken by another program: the main window says so instead of showing what it serves', async () => {
  const requests = [];
  const other = http.createServer((req, res) => {
    requests.push({ url: req.url, ua: req.headers['user-agent'] ?? '' });
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>other program</title><p>not the app</p>');
  });
  await new Promise((resolve) => other.listen(PORT, '127.0.0.1', resolve));
  const app = new App(makeBundle(), tempDir('home'));
  try {
    const start = await app.waitForReport('the server to start', (e) => e.event === 'start');
    // It cannot listen, so it ends.
    await waitFor('the app\'s server to end', () => !alive(start.pid), 10000);
    await app.waitForWindow('Tessel');
    await app.waitFor('the message on stderr', () => app.stderr.includes(
      `Port 3017 on 127.0.0.1 is held by another program, pid ${process.pid} (node), so the app's server could not start.`));
    assert.deepEqual(requests.filter((r) => /WebKit/.test(r.ua)), []);
  } finally {
    const { code, signal } = await app.stop();
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  }
  await assertNothingLeft(app, { portHeld: true });
  await new Promise((resolve) => other.close(resolve));
  assert.equal(await portOpen(), false);
});

test('node missing from the bundle ends start-up with the launch error', async () => {
  const home = tempDir('home');
  const app = new App(makeBundle({ node: false }), home);
  const { code } = await app.ended();
  assert.notEqual(code, 0);
  assert.match(app.stderr, new RegExp(`^${SETUP_FAILED}failed to start server: No such file or directory \\(os error 2\\)$`, 'm'));
  // Provisioning came first and stays.
  assert.ok(fs.existsSync(path.join(runtimeDir(home), 'server.js')));
  assert.equal(app.window('Tessel'), undefined);
  await assertNothingLeft(app);
});

// Archives made with GNU tar's -P, which keeps "../" and leading "/" in member names.
function archiveServer(members) {
  const src = tempDir('archive-src');
  fs.copyFileSync(path.join(FIXTURES, 'report-server', 'server.js'), path.join(src, 'server.js'));
  const tar = path.join(tempDir('archive'), 'server.tar');
  execFileSync('tar', ['-cf', tar, '-C', src, 'server.js']);
  for (const { dir, name } of members) execFileSync('tar', ['-P', '-rf', tar, '-C', dir, name]);
  execFileSync('gzip', [tar]);
  return `${tar}.gz`;
}

test('archive members that try to leave the runtime folder write nothing outside it', async (t) => {
  const outside = tempDir('outside');
  const nested = tempDir('nested');
  fs.mkdirSync(path.join(nested, 'a', 'b'), { recursive: true });
  fs.writeFileSync(path.join(nested, 'escape.txt'), 'escaped');
  const planted = tempDir('planted');
  fs.mkdirSync(path.join(planted, 'evil'));
  fs.writeFileSync(path.join(planted, 'evil', 'planted.txt'), 'planted');
  const absolute = path.join(tempDir('absolute'), 'abs.txt');
  fs.writeFileSync(absolute, 'absolute');
  const linkSrc = (target) => {
    const dir = tempDir('link');
    fs.symlinkSync(target, path.join(dir, 'evil'));
    return dir;
  };

  for (const c of [
    // GNU tar refuses a member with "..", and ends with status 2: start-up fails.
    { name: '"../" in a member name', members: () => [{ dir: path.join(nested, 'a', 'b'), name: '../../escape.txt' }],
      starts: false },
    // A leading "/" is stripped: the member lands inside the runtime folder.
    { name: 'an absolute member name', members: () => [{ dir: '/', name: absolute }], starts: true,
      inside: absolute.slice(1) },
    // A link to a folder outside, then a member through it: tar makes the link last, so the
    // member finds no folder and tar fails.
    { name: 'a member through an absolute link', members: () => [
      { dir: linkSrc(outside), name: 'evil' }, { dir: planted, name: 'evil/planted.txt' }], starts: false },
    { name: 'a member through a relative link', members: (home) => [
      { dir: linkSrc(path.relative(runtimeDir(home), outside)), name: 'evil' },
      { dir: planted, name: 'evil/planted.txt' }], starts: false },
  ]) {
    await t.test(c.name, async () => {
      const home = tempDir('home');
      const bundle = makeBundle({ server: null });
      fs.copyFileSync(archiveServer(c.members(home)), path.join(bundle.resources, 'server.tar.gz'));
      const app = new App(bundle, home);
      if (c.starts) {
        await app.waitForReport('the server to start', (e) => e.event === 'start');
        assert.ok(fs.existsSync(path.join(runtimeDir(home), c.inside)));
        assert.ok(processesOf(app).includes(app.serverPid()));
        const { code, signal } = await app.stop();
        assert.deepEqual({ code, signal }, { code: 0, signal: null });
      } else {
        const { code } = await app.ended();
        assert.notEqual(code, 0);
        assert.match(app.stderr, new RegExp(`^${SETUP_FAILED}server bundle extraction failed$`, 'm'));
      }
      assert.deepEqual(foreignPaths(home, runtimeDir(home)), []);
      assert.deepEqual(fs.readdirSync(outside), []);
      assert.ok(!fs.existsSync(path.join(path.dirname(runtimeDir(home)), 'escape.txt')));
      assert.ok(!fs.existsSync(path.join(dataRoot(home), 'escape.txt')));
      assert.equal(fs.readFileSync(absolute, 'utf8'), 'absolute');
      await assertNothingLeft(app);
    });
  }
});
