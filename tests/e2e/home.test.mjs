// HOME as users and launchers leave it: unset, empty, relative, ending in "/", not valid
// UTF-8, a read-only folder, a path through a file, a full disk. The runtime folder and the
// cookie folder land where the data-root rule puts them (the working folder stands in for a HOME
// that is unset or not UTF-8), and a HOME that cannot hold them ends start-up with a clear
// message.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  App, FIXTURES, alive, dataRoot, environOf, makeBundle, pageQuery, pageReports, portFree, portOpen, seedCookies,
  stopAll, tempDir, waitFor, webProcesses,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const SETUP_FAILED = 'Failed to setup app: error encountered during setup hook: ';

// With HOME unset the web engine keeps its store in the account's home from the user
// database, as the platform's web view does; the folders this file makes there it removes.
const account = os.userInfo().homedir;
const accountDataRoot = dataRoot(account);
const hadAccountDataRoot = fs.existsSync(accountDataRoot);
const storeChain = ['Library', 'WebKit', 'com.carrowby.tessel']
  .map((_, i, parts) => path.join(account, ...parts.slice(0, i + 1)))
  .filter((p) => !fs.existsSync(p));
after(() => {
  for (const p of storeChain.reverse()) {
    if (p.endsWith('com.carrowby.tessel')) fs.rmSync(p, { recursive: true, force: true });
    else if (fs.existsSync(p) && fs.readdirSync(p).length === 0) fs.rmdirSync(p);
  }
});

// The real executable behind a shell script that sets up what spawn() cannot pass.
function wrapped(bundle, setup) {
  const script = path.join(tempDir('wrap'), 'start.sh');
  fs.writeFileSync(script, `#!/bin/sh\n${setup}\n`, { mode: 0o755 });
  return { ...bundle, exe: script };
}

function bridgeBundle() {
  return makeBundle({ server: path.join(FIXTURES, 'bridge-server') });
}

async function stopped(app) {
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  await waitFor('the server to be gone', () => !alive(app.serverPid()), 10000);
  assert.equal(await portOpen(), false);
}

// Starts the app in `cwd` with `env`; its page clears x (whose file waits where the cookie
// folder should be) and, with `login`, signs in to TikTok from a session seeded in the store.
async function runIn({ cwd, env, root, bundle = bridgeBundle(), storeHome }) {
  const cookies = path.join(root, 'cookies');
  fs.mkdirSync(cookies, { recursive: true });
  fs.writeFileSync(path.join(cookies, 'x.txt'), 'old\n');
  const calls = [['clear_login', { platform: 'x' }]];
  if (storeHome) {
    seedCookies(storeHome, [{ name: 'sessionid', value: 'from-store', host: '.tiktok.com', secure: true }]);
    calls.push(['open_login', { platform: 'tiktok' }]);
  }
  const app = new App(bundle, cwd, {
    env: { BRIDGE_MAIN: pageQuery({ calls, listen: storeHome ? ['login-complete', 'login-error'] : [] }), ...env },
  });
  try {
    await app.waitFor('the page\'s calls', () => pageReports(app, (e) => e.kind === 'done').length > 0);
    assert.deepEqual(pageReports(app, (e) => e.kind === 'reply').map(({ ok, value, error }) => ({ ok, value, error })),
      calls.map(() => ({ ok: true, value: null, error: undefined })));
    assert.equal(fs.existsSync(path.join(cookies, 'x.txt')), false);

    const runtime = path.join(root, 'runtime', '0.1.0');
    assert.ok(fs.existsSync(path.join(runtime, 'server.js')));
    const pid = app.serverPid();
    assert.equal(fs.readlinkSync(`/proc/${pid}/cwd`), runtime);
    // Made absolute against the app's working folder ("/…/./Library/…" for an unset HOME).
    const script = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1];
    assert.equal(path.resolve(script), path.join(runtime, 'server.js'));
    assert.ok(!script.includes('//'), script);

    if (storeHome) {
      const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
      assert.equal(event.name, 'login-complete');
      const file = path.join(cookies, 'tiktok.txt');
      assert.match(fs.readFileSync(file, 'utf8'), /\tsessionid\tfrom-store\n$/);
      assert.equal(fs.statSync(file).mode & 0o777, 0o600);
    }
  } finally {
    await stopped(app);
  }
}

test('HOME unset: both folders go under the working folder', async () => {
  const cwd = tempDir('cwd');
  await runIn({ cwd, env: { HOME: undefined }, root: dataRoot(cwd) });
  // Not in the account's home either.
  assert.equal(fs.existsSync(accountDataRoot), hadAccountDataRoot);
});

test('HOME empty: both folders go under the working folder, the path starting at "Library"', async () => {
  const cwd = tempDir('cwd');
  await runIn({ cwd, env: { HOME: '' }, root: dataRoot(cwd), storeHome: cwd });
});

test('HOME relative: resolved against the working folder', async () => {
  const cwd = tempDir('cwd');
  const home = path.join(cwd, 'rel', 'home');
  await runIn({ cwd, env: { HOME: 'rel/home' }, root: dataRoot(home), storeHome: home });
});

test('HOME ending in "/": no doubled separator', async () => {
  const home = tempDir('home');
  await runIn({ cwd: tempDir('cwd'), env: { HOME: `${home}/` }, root: dataRoot(home), storeHome: home });
});

test('HOME not valid UTF-8: both folders go under the working folder', async () => {
  const cwd = tempDir('cwd');
  const base = path.join(tempDir('home'), 'h');
  const invalid = Buffer.concat([Buffer.from(base), Buffer.from([0xff])]);
  fs.mkdirSync(invalid);
  const bundle = bridgeBundle();
  await runIn({
    cwd, root: dataRoot(cwd), env: { TESSEL_HOME_BASE: base },
    bundle: wrapped(bundle, `HOME="$TESSEL_HOME_BASE$(printf '\\377')" exec "${bundle.exe}"`),
  });
  // The engine may keep its store there; the app's own folders are not there.
  assert.equal(fs.existsSync(Buffer.concat([invalid, Buffer.from('/Library/Application Support')])), false);
});

for (const c of [
  {
    name: 'a read-only folder',
    // Root writes through permission bits, so root gets a read-only mount of it instead, in a
    // mount namespace of the app's own.
    make: () => {
      const home = tempDir('home');
      if (process.getuid() !== 0) {
        fs.chmodSync(home, 0o555);
        return { home, error: 'Permission denied \\(os error 13\\)' };
      }
      return {
        home, error: 'Read-only file system \\(os error 30\\)',
        wrap: (exe) => `exec unshare -m sh -c 'mount --bind -o ro "$HOME" "$HOME" && exec "$0"' "${exe}"`,
      };
    },
  },
  {
    name: 'a path through a regular file',
    make: () => {
      const file = path.join(tempDir('home'), 'file');
      fs.writeFileSync(file, 'not a folder');
      return { home: path.join(file, 'home'), error: 'Not a directory \\(os error 20\\)' };
    },
  },
]) {
  test(`HOME on ${c.name}: start-up ends with the system's message`, async () => {
    const { home, error, wrap } = c.make();
    const bundle = makeBundle();
    const app = new App(wrap ? wrapped(bundle, wrap(bundle.exe)) : bundle, tempDir('cwd'), { env: { HOME: home } });
    const { code } = await app.ended();
    assert.notEqual(code, 0);
    assert.match(app.stderr, new RegExp(`^${SETUP_FAILED}${error}$`, 'm'));
    assert.equal(app.serverPid(), undefined);
    assert.equal(await portOpen(), false);
    if (fs.existsSync(home) && fs.statSync(home).isDirectory()) assert.deepEqual(fs.readdirSync(home), []);
  });
}

// Without XDG_RUNTIME_DIR, GLib gives the web engine the cache folder under HOME for its sockets
// and for what its sandbox writes as it starts. HOME here is a small tmpfs, filled, in a mount
// namespace of the app's own, holding a copy of `seed`.
function onFullDisk(bundle, seed) {
  const fill = `mount -t tmpfs -o size=2m,mode=700 tmpfs "$HOME" && cp -a "$TESSEL_SEED/." "$HOME/" && ` +
    '{ dd if=/dev/zero of="$HOME/filler" bs=4k 2>/dev/null; true; } && exec "$0"';
  const env = { TESSEL_SEED: seed, XDG_RUNTIME_DIR: undefined };
  return [wrapped(bundle, `exec unshare -m sh -c '${fill}' "${bundle.exe}"`), env];
}

test('HOME on a full disk without XDG_RUNTIME_DIR: a first start ends with the message, a later one starts',
  { skip: process.getuid() !== 0 && 'only root can mount a tmpfs' }, async () => {
    const bundle = makeBundle();
    const seed = tempDir('home');
    const [fullBundle, env] = onFullDisk(bundle, seed);
    const first = new App(fullBundle, tempDir('home'), { env });
    assert.deepEqual(await first.ended(), { code: 1, signal: null });
    assert.match(first.stderr, new RegExp(`^${SETUP_FAILED}server bundle extraction failed$`, 'm'));

    // Unpacked while the disk had room; the engine's own folder then goes elsewhere, for the
    // engine alone, and goes with the app.
    const unpacked = new App(bundle, seed);
    await unpacked.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
    await stopped(unpacked);
    const app = new App(fullBundle, tempDir('home'), { env });
    await app.waitForReport('the page load event', (e) => e.url?.startsWith('/report?event=load'));
    const environOfPid = (pid) => environOf(fs.readFileSync(`/proc/${pid}/environ`, 'utf8'));
    const runtime = environOfPid(webProcesses(app)[0][0]).XDG_RUNTIME_DIR;
    assert.equal(fs.statSync(runtime).mode & 0o777, 0o700);
    assert.equal(environOfPid(app.serverPid()).XDG_RUNTIME_DIR, undefined);
    await stopped(app);
    assert.equal(fs.existsSync(runtime), false);
  });
