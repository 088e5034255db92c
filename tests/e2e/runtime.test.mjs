// The runtime folder the app runs its server from: one that another user could have planted
// or changed is refused before anything runs, a first start killed while unpacking is
// repaired by the next start, and the folders the app makes, and the web views' store, are the
// user's alone whatever the umask.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, FIXTURES, alive, dataRoot, makeBundle, portFree, portOpen, stopAll, tempDir, waitFor,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const SETUP_FAILED = 'Failed to setup app: error encountered during setup hook: ';
const NOBODY = 65534;
const runtimes = (home) => path.join(dataRoot(home), 'runtime');
const runtimeDir = (home) => path.join(runtimes(home), '0.1.0');
const script = (home) => path.join(runtimeDir(home), 'server.js');

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The real executable behind a shell script that sets up what spawn() cannot pass.
function wrapped(bundle, setup) {
  const file = path.join(tempDir('wrap'), 'start.sh');
  fs.writeFileSync(file, `#!/bin/sh\n${setup}\n`, { mode: 0o755 });
  return { ...bundle, exe: file };
}

// Every entry under `dir`, links not followed, with its owner and mode.
function tree(dir) {
  return fs.readdirSync(dir, { recursive: true }).sort().map((rel) => {
    const st = fs.lstatSync(path.join(dir, rel));
    return `${rel} ${st.uid}:${st.gid} ${(st.mode & 0o7777).toString(8)}`;
  });
}

// A server.js that leaves a marker if it is ever run.
function plantScript(file, marker) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `require('fs').writeFileSync(${JSON.stringify(marker)}, 'ran');\n`);
}

// The runtime as an earlier start left it, each folder `mode`, with the planted script.
function plantRuntime(home, marker, mode = 0o700) {
  plantScript(script(home), marker);
  for (const dir of [dataRoot(home), runtimes(home), runtimeDir(home)]) fs.chmodSync(dir, mode);
}

// Each plants a runtime and returns the path the refusal must name and what is wrong with it.
const PLANTED = [
  {
    name: 'server.js of another user',
    root: true,
    plant: (home, marker) => {
      plantRuntime(home, marker);
      fs.lchownSync(script(home), NOBODY, NOBODY);
      return [script(home), 'belongs to user 65534, not to you'];
    },
  },
  {
    // What a start under umask 000 left, and another user's script put in it.
    name: 'world-writable folders with another user\'s server.js',
    root: true,
    plant: (home, marker) => {
      plantRuntime(home, marker, 0o777);
      fs.lchownSync(script(home), NOBODY, NOBODY);
      return [dataRoot(home), 'can be changed by every user'];
    },
  },
  {
    name: 'a world-writable runtime folder',
    plant: (home, marker) => {
      plantRuntime(home, marker);
      fs.chmodSync(runtimes(home), 0o777);
      return [runtimes(home), 'can be changed by every user'];
    },
  },
  {
    name: 'a runtime/0.1.0 writable by another group',
    root: true,
    plant: (home, marker) => {
      plantRuntime(home, marker);
      fs.lchownSync(runtimeDir(home), process.getuid(), NOBODY);
      fs.chmodSync(runtimeDir(home), 0o770);
      return [runtimeDir(home), 'can be changed by the users of group 65534'];
    },
  },
  {
    name: 'a symlinked runtime/0.1.0',
    plant: (home, marker) => {
      const elsewhere = tempDir('elsewhere');
      plantScript(path.join(elsewhere, 'server.js'), marker);
      fs.mkdirSync(runtimes(home), { recursive: true, mode: 0o700 });
      fs.symlinkSync(elsewhere, runtimeDir(home));
      return [runtimeDir(home), 'is a symbolic link'];
    },
  },
  {
    name: 'a symlinked server.js',
    plant: (home, marker) => {
      plantRuntime(home, marker);
      const elsewhere = path.join(tempDir('elsewhere'), 'server.js');
      fs.renameSync(script(home), elsewhere);
      fs.symlinkSync(elsewhere, script(home));
      return [script(home), 'is a symbolic link'];
    },
  },
];

for (const c of PLANTED) {
  const skip = c.root && process.getuid() !== 0 && 'only root can give files to another user';
  test(`a planted runtime is not run: ${c.name}`, { skip }, async () => {
    const home = tempDir('home');
    const marker = path.join(tempDir('marker'), 'planted-ran');
    const [named, why] = c.plant(home, marker);
    // The app's own lock, which it makes (0600) only in a data root fit to hold it, aside.
    const ours = (home) => tree(home).filter((entry) => !entry.includes('/instance.lock '));
    const before = ours(home);

    const app = new App(makeBundle(), home);
    await waitFor('the app to end', () => app.proc.exitCode !== null || app.proc.signalCode !== null ||
      fs.existsSync(marker), 15000);
    assert.equal(fs.existsSync(marker), false, 'the planted server.js ran');
    const { code } = await app.ended();
    assert.notEqual(code, 0);
    assert.match(app.stderr, new RegExp(`^${escape(`${SETUP_FAILED}refusing to run the server: "${named}" ${why}`)}$`, 'm'));
    assert.deepEqual(app.entries(), []);
    assert.deepEqual(ours(home), before);
    assert.equal(app.window('Tessel'), undefined);
    assert.equal(await portOpen(), false);
  });
}

// A server whose server.js comes first in its archive and needs, at start, a module that comes
// last, after a few thousand files: a half-unpacked copy of it cannot start.
function bigServer() {
  const src = tempDir('big-server');
  const report = fs.readFileSync(path.join(FIXTURES, 'report-server', 'server.js'), 'utf8');
  fs.writeFileSync(path.join(src, 'server.js'), `require('needed');\n${report}`);
  const filler = path.join(src, 'node_modules', 'filler');
  fs.mkdirSync(filler, { recursive: true });
  for (let i = 0; i < 4000; i++) {
    fs.writeFileSync(path.join(filler, `${i}.js`), `// ${randomText(2048)}\n`);
  }
  fs.mkdirSync(path.join(src, 'node_modules', 'needed'));
  fs.writeFileSync(path.join(src, 'node_modules', 'needed', 'index.js'), 'module.exports = 1;\n');
  const archive = path.join(tempDir('big-archive'), 'server.tar.gz');
  execFileSync('tar', ['-czf', archive, '-C', src, 'server.js', 'node_modules/filler', 'node_modules/needed']);
  return archive;
}

function randomText(length) {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

// Folders under `dir` that hold a server.js.
function withScript(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).map((name) => path.join(dir, name))
    .filter((p) => fs.lstatSync(p).isDirectory() && fs.existsSync(path.join(p, 'server.js')));
}

// The app's tar: the main thread starts it.
function tarOf(pid) {
  return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number)
    .filter((child) => fs.readFileSync(`/proc/${child}/comm`, 'utf8').trim() === 'tar');
}

test('a first start killed while unpacking is repaired by the next start', async (t) => {
  const home = tempDir('home');
  const archive = bigServer();
  const bundle = makeBundle({ server: null });
  // The archive reaches tar through a pipe: the test holds back all but its first part, so
  // the kill comes in the middle of unpacking, after server.js and before the rest.
  execFileSync('mkfifo', [bundle.archive]);
  const first = new App(bundle, home);
  // Opening waits for tar to open the other end.
  const pipe = await Promise.race([fs.promises.open(bundle.archive, 'w'), first.exited.then(() => {
    throw new Error(`the app ended before it read the archive:\n${first.stderr}`);
  })]);
  try {
    await pipe.write(fs.readFileSync(archive).subarray(0, 512 * 1024));
    const [partial] = await first.waitFor('server.js to be unpacked', () => withScript(runtimes(home)));
    const tar = tarOf(first.proc.pid);
    assert.equal(tar.length, 1);
    // The app alone: its tar ends through the parent-death signal.
    process.kill(first.proc.pid, 'SIGKILL');
    assert.deepEqual(await first.ended(), { code: null, signal: 'SIGKILL' });
    await waitFor('tar to end with the app', () => !alive(tar[0]), 10000);
    assert.equal(fs.existsSync(path.join(partial, 'node_modules', 'needed')), false, 'unpacking had ended');
    const unpacked = fs.readdirSync(path.join(partial, 'node_modules', 'filler')).length;
    t.diagnostic(`killed with server.js and ${unpacked} of 4000 files unpacked, in ${path.basename(partial)}`);
  } finally {
    await pipe.close();
  }

  fs.rmSync(bundle.archive);
  fs.copyFileSync(archive, bundle.archive);
  const second = new App(bundle, home);
  await second.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
  await second.waitForWindow('Tessel');
  assert.equal(second.entries().find((e) => e.event === 'start').cwd, runtimeDir(home));
  assert.equal(fs.readdirSync(path.join(runtimeDir(home), 'node_modules', 'filler')).length, 4000);
  assert.deepEqual(fs.readdirSync(runtimes(home)), ['0.1.0']);
  const { code, signal } = await second.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});

const STORE = 'Library/WebKit/com.carrowby.tessel/WebsiteData';
const PRIVATE_FOLDERS = ['Library', 'Library/Application Support', 'Library/Application Support/Carrowby Tessel',
  'Library/Application Support/Carrowby Tessel/runtime', 'Library/Application Support/Carrowby Tessel/runtime/0.1.0',
  'Library/WebKit', 'Library/WebKit/com.carrowby.tessel', STORE];

// Every entry of the web views' store, itself included, that is not 0700 (a folder) or 0600 (a
// file; narrower is fine), with its mode.
function openToOthers(home) {
  const store = path.join(home, STORE);
  return ['', ...fs.readdirSync(store, { recursive: true })].flatMap((rel) => {
    // The engine's processes may still be removing their -shm and -wal files as the app ends.
    const st = fs.lstatSync(path.join(store, rel), { throwIfNoEntry: false });
    if (!st) return [];
    const mode = st.mode & 0o7777;
    const ok = st.isDirectory() ? mode === 0o700 : (mode & 0o177) === 0;
    return ok ? [] : [`${rel || '.'} ${mode.toString(8)}`];
  });
}

for (const c of [
  { umask: '000', expected: Object.fromEntries(PRIVATE_FOLDERS.map((f) => [f, '700'])) },
  { umask: '077', expected: Object.fromEntries(PRIVATE_FOLDERS.map((f) => [f, '700'])) },
  // A folder the user made keeps its mode.
  { umask: '000', library: 0o755, expected: { ...Object.fromEntries(PRIVATE_FOLDERS.map((f) => [f, '700'])), Library: '755' } },
]) {
  const title = `the folders and the web store of a first start under umask ${c.umask} are the user's alone` +
    (c.library ? ', and an existing Library keeps its mode' : '');
  test(title, async () => {
    const home = tempDir('home');
    if (c.library) {
      fs.mkdirSync(path.join(home, 'Library'));
      fs.chmodSync(path.join(home, 'Library'), c.library);
    }
    // Packed from a folder of mode 0755, as the real bundle's archive is.
    const bundle = makeBundle({ server: path.join(FIXTURES, 'report-server') });
    const app = new App(wrapped(bundle, `umask ${c.umask}; exec "${bundle.exe}"`), home);
    // The page stores a cookie and local storage, so the store has its databases.
    await app.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
    // The server makes its own files as the user would.
    assert.equal(app.entries().find((e) => e.event === 'start').umask, parseInt(c.umask, 8));
    const { code, signal } = await app.stop();
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    const modes = Object.fromEntries(PRIVATE_FOLDERS.map((f) => [f, (fs.statSync(path.join(home, f)).mode & 0o7777).toString(8)]));
    assert.deepEqual(modes, c.expected);
    assert.ok(fs.existsSync(path.join(home, STORE, 'cookies.sqlite')), fs.readdirSync(path.join(home, STORE)).join(' '));
    assert.deepEqual(openToOthers(home), []);
  });
}

test('a web store that an earlier version left readable to others is narrowed at start', async () => {
  const home = tempDir('home');
  const store = path.join(home, STORE);
  fs.mkdirSync(path.join(store, 'LocalStorage'), { recursive: true });
  execFileSync('sqlite3', [path.join(store, 'cookies.sqlite')], { input: 'CREATE TABLE t (x);' });
  fs.writeFileSync(path.join(store, 'LocalStorage', 'old.sqlite3'), '');
  for (const [entry, mode] of [['', 0o755], ['LocalStorage', 0o777], ['cookies.sqlite', 0o644], ['LocalStorage/old.sqlite3', 0o666]])
    fs.chmodSync(path.join(store, entry), mode);

  const app = new App(makeBundle({ server: path.join(FIXTURES, 'report-server') }), home);
  await app.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
  await app.stop();
  assert.deepEqual(openToOthers(home), []);
  assert.equal(fs.statSync(store).mode & 0o7777, 0o700);
});
