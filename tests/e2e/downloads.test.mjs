// e2e: private network
// What pages download lands in the user's Download folder under a name that replaces nothing,
// only once whole, and the window says so; a sign-in site's window downloads nothing. The
// private network is for the fake sign-in site of the last test.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, FIXTURES, PORT, bridgeApp, clickIn, fakeDesktopApp, makeBundle, portFree, screenshot, stopAll, tempDir, typeKeys, waitFor,
  xWindows,
} from './harness.mjs';
import { startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

function downloadsApp(home, plan) {
  // HOME's own .config and .local/share, so that its user-dirs.dirs (or its absence) and the
  // stand-in opener count.
  return new App(makeBundle({ server: path.join(FIXTURES, 'downloads-server') }), home, {
    env: { DOWNLOADS_PLAN: JSON.stringify(plan), XDG_CONFIG_HOME: '', XDG_DATA_HOME: '', XDG_DATA_DIRS: '/usr/share' },
  });
}

const lines = (app, prefix) => app.stderr.split('\n').filter((l) => l.startsWith(prefix));
const files = (dir) => Object.fromEntries(fs.readdirSync(dir).sort().map((n) => [n, fs.readFileSync(path.join(dir, n), 'utf8')]));

// The page is white to its bottom edge; the bar, when there, is not.
function barShown(win) {
  const pixel = execFileSync('import', ['-window', win.id, '-crop', `1x1+2+${win.height - 3}`, 'txt:-'], { encoding: 'utf8' });
  return !/#FFFFFF/i.test(pixel);
}

// The notice's text as a user would copy it: it is selectable, and the newest notice is the
// last row of the bar at the bottom of the window.
async function noticeText(win, wanted) {
  let text = '';
  await waitFor(`the notice to say ${wanted}`, () => {
    // The window may have been listed before it took its size.
    win = xWindows().find((w) => w.id === win.id) ?? win;
    // A click before the bar shows would go to the page, which then keeps the keys.
    if (!barShown(win)) return false;
    execFileSync('xclip', ['-selection', 'clipboard', '-i'], { input: '', stdio: ['pipe', 'ignore', 'ignore'] });
    // From elsewhere, as a hand would come: with the pointer left where the bar now shows,
    // the click would still go to what was there before.
    execFileSync('xdotool', ['mousemove', '--window', win.id, '60', '10']);
    clickIn(win, 60, win.height - 20);
    typeKeys(win.id, 'ctrl+a', 'ctrl+c');
    try {
      text = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 2000 });
    } catch {
      text = '';
    }
    return wanted.test(text);
  }, 15000, 300).catch((err) => {
    const shot = screenshot(win.id, path.join(fs.mkdtempSync('/tmp/tessel-notice-'), 'window.png'));
    throw new Error(`${err.message}; last copied: ${JSON.stringify(text)}; the window: ${shot}`);
  });
  return text;
}

test('two downloads of one name beside the user\'s file of that name: all three kept; the notice says where and opens them', async () => {
  const home = tempDir('home');
  const folder = path.join(home, 'Dl');
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Dl"\n');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'the user\'s');
  const opened = fakeDesktopApp(home, ['text/plain', 'inode/directory']);
  const app = downloadsApp(home, [
    { href: '/attach/notes.txt?body=first', download: '' },
    { href: '/attach/notes.txt?body=second', download: '' },
  ]);
  await app.waitFor('both downloads saved', () => lines(app, 'download saved: ').length === 2);
  const saved = files(folder);
  assert.deepEqual(Object.keys(saved), ['notes (1).txt', 'notes (2).txt', 'notes.txt']);
  assert.equal(saved['notes.txt'], 'the user\'s');
  assert.deepEqual([saved['notes (1).txt'], saved['notes (2).txt']].sort(), ['first', 'second']);
  const mode = fs.statSync(path.join(folder, 'notes (1).txt')).mode & 0o777;
  assert.equal(mode, 0o666 & ~process.umask());

  const win = await app.waitForWindow('Tessel');
  const text = await noticeText(win, /^Saved notes \([12]\)\.txt to Dl$/);
  if (process.env.TESSEL_KEEP_TMP) screenshot(win.id, path.join(tempDir('shot'), 'downloads.png'));
  // From the notice, the keyboard's way: Open, then Show in Folder (no file manager on the
  // test's bus, so the folder itself is opened).
  const file = path.join(folder, text.slice('Saved '.length, -' to Dl'.length));
  typeKeys(win.id, 'Tab', 'Return');
  await waitFor('the file to be opened', () => opened().length === 1, 10000);
  await noticeText(win, /^Saved /);
  typeKeys(win.id, 'Tab', 'Tab', 'Return');
  await waitFor('the folder to be opened', () => opened().length === 2, 10000);
  // As a URI or a path, whichever the desktop entry's %u got.
  const paths = opened().map((u) => path.resolve(u.startsWith('file:') ? fileURLToPath(u) : u));
  assert.deepEqual(paths, [file, folder]);
});

// A link left in the folder (an unpacked archive can leave one) under any name the engine
// might write through, and a FIFO: neither is written through, followed or removed.
test('names planted in the Download folder are never written through, followed or removed', async () => {
  const home = tempDir('home');
  const folder = path.join(home, 'Downloads');
  const outside = path.join(home, 'outside.txt');
  fs.mkdirSync(folder);
  fs.writeFileSync(outside, 'the user\'s secret', { mode: 0o600 });
  const planted = {};
  for (const name of ['a.txt.part.wkdownload', 'a.txt.wkdownload']) {
    fs.symlinkSync(outside, path.join(folder, name));
    planted[name] = `link ${outside}`;
  }
  for (const name of ['b.txt.part.wkdownload', 'b.txt.wkdownload']) {
    execFileSync('mkfifo', [path.join(folder, name)]);
    planted[name] = 'fifo';
  }
  const app = downloadsApp(home, [
    { href: '/attach/a.txt?body=from the page', download: '' },
    { href: '/attach/b.txt?body=also from the page', download: '' },
  ]);
  await app.waitFor('both downloads to end', () => lines(app, 'download ').length === 2);
  assert.deepEqual(lines(app, 'download saved: ').length, 2, app.stderr);
  assert.equal(fs.readFileSync(outside, 'utf8'), 'the user\'s secret');
  assert.equal(fs.statSync(outside).mode & 0o777, 0o600);
  const kind = (p) => {
    const st = fs.lstatSync(p);
    return st.isSymbolicLink() ? `link ${fs.readlinkSync(p)}` : st.isFIFO() ? 'fifo' : st.isFile() ? 'file' : 'other';
  };
  const left = Object.fromEntries(fs.readdirSync(folder).sort().map((n) => [n, kind(path.join(folder, n))]));
  assert.deepEqual(left, { ...planted, 'a.txt': 'file', 'b.txt': 'file' });
  assert.equal(fs.readFileSync(path.join(folder, 'a.txt'), 'utf8'), 'from the page');
  assert.equal(fs.readFileSync(path.join(folder, 'b.txt'), 'utf8'), 'also from the page');
});

test('a download that breaks off halfway leaves nothing behind, and the window says so', async () => {
  const home = tempDir('home');
  const app = downloadsApp(home, [{ href: '/broken/big.bin', download: '' }]);
  await app.waitFor('the download to fail', () => lines(app, 'download failed: big.bin').length === 1);
  assert.deepEqual(files(path.join(home, 'Downloads')), {});
  const win = await app.waitForWindow('Tessel');
  await noticeText(win, /^Could not save big\.bin: /);
  // Nothing turns up later either.
  await sleep(1000);
  assert.deepEqual(files(path.join(home, 'Downloads')), {});
});

test('a download cancelled from the bar leaves nothing behind', async () => {
  const home = tempDir('home');
  const app = downloadsApp(home, [{ href: '/slow/slow.bin', download: '' }]);
  const win = await app.waitForWindow('Tessel');
  await app.waitForReport('the download to start', (e) => e.url === '/slow/slow.bin');
  await noticeText(win, /^Downloading slow\.bin \(/);
  // The label has the focus; the next in the bar is Cancel.
  typeKeys(win.id, 'Tab', 'Return');
  await app.waitForReport('the server to see the download end', (e) => e.event === 'closed');
  await sleep(500);
  assert.deepEqual(files(path.join(home, 'Downloads')), {});
  assert.equal(lines(app, 'download ').length, 0, app.stderr);
});

test('without user-dirs.dirs: an archive served bare, a data and a blob address go to HOME/Downloads', async () => {
  const home = tempDir('home');
  const app = downloadsApp(home, [
    // Nothing tells whose a data address is: it needs a click.
    { href: 'data:text/plain,hello', download: 'hello.txt', click: true },
    { href: 'blob:from a blob', download: '.blob.txt' },
    { href: '/raw/archive.zip', download: null },
  ]);
  await app.waitFor('two downloads saved', () => lines(app, 'download saved: ').length === 2);
  clickIn(await app.waitForWindow('Tessel'));
  await app.waitFor('three downloads saved', () => lines(app, 'download saved: ').length === 3);
  const saved = files(path.join(home, 'Downloads'));
  assert.deepEqual(Object.keys(saved), ['archive.zip', 'blob.txt', 'hello.txt']);
  assert.equal(saved['hello.txt'], 'hello');
  assert.equal(saved['blob.txt'], 'from a blob');
  assert.equal(saved['archive.zip'], 'PK\x05\x06' + '\0'.repeat(18));
  assert.ok(!fs.existsSync(path.join(home, 'archive.zip')));
});

// A frame of another origin (localhost for 127.0.0.1) downloads nothing on its own, and one
// file for a click in it, however many it asks for.
test('a frame of another origin downloads only after a click in the window, one file per click', async () => {
  const home = tempDir('home');
  const app = downloadsApp(home, [{ frame: `http://localhost:${PORT}/frame/eager` }]);
  const win = await app.waitForWindow('Tessel');
  await app.waitFor('the frame\'s downloads unasked to be refused',
    () => lines(app, 'download refused: ').filter((l) => l.endsWith(': no click or key asked for it')).length === 4);
  assert.deepEqual(lines(app, 'download saved: '), []);
  clickIn(win, Math.floor(win.width / 2), Math.floor(win.height / 3));
  await app.waitFor('one download saved and the others refused',
    () => lines(app, 'download saved: ').length === 1 && lines(app, 'download refused: ').length === 6);
  await sleep(1000);
  assert.deepEqual(fs.readdirSync(path.join(home, 'Downloads')).map((n) => n.replace(/-\d/, '-N')), ['clicked-N.txt']);
});

test('a click is no leave for a frame of another origin to download long after it', async () => {
  const home = tempDir('home');
  const app = downloadsApp(home, [{ frame: `http://localhost:${PORT}/frame/patient` }]);
  const win = await app.waitForWindow('Tessel');
  // In the app's own page, below the frame: the frame hears nothing of it.
  clickIn(win, Math.floor(win.width / 2), win.height - 20);
  await sleep(6000);
  await fetch(`http://127.0.0.1:${PORT}/patient-go?set=1`);
  await app.waitFor('the late download to be refused',
    () => lines(app, 'download refused: ').some((l) => /late\.txt.*: no click or key asked for it$/.test(l)));
  await sleep(1000);
  assert.deepEqual(lines(app, 'download saved: '), []);
});

test('a sign-in site\'s login window cannot download', async () => {
  const fetched = [];
  await startSite((req, res) => {
    fetched.push(req.url);
    if (req.url === '/login') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      return res.end('<!doctype html><title>Fake sign-in</title><a id="a" href="/tracker.txt" download>x</a>' +
        '<script>document.getElementById("a").click()</script>');
    }
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename="tracker.txt"' });
    res.end('from the site');
  });
  const home = tempDir('home');
  const app = bridgeApp({ calls: [['open_login', { platform: 'tiktok' }]] }, { home });
  await app.waitFor('the download to be refused', () => lines(app, 'download refused: ').length === 1);
  assert.match(lines(app, 'download refused: ')[0], /tracker\.txt$/);
  await sleep(1000);
  assert.ok(!fs.existsSync(path.join(home, 'Downloads')) || fs.readdirSync(path.join(home, 'Downloads')).length === 0);
  assert.equal(lines(app, 'download saved: ').length, 0);
});
