// Drives the real bundle: a copy of it with a test server packed as its server.tar.gz, a
// temporary HOME, the app started as a user would, and checks from outside (files, the
// port, processes, X windows).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { PORT, alive, copyBundle, dataRoot, portOpen, waitFor } from './common.mjs';

export { PORT, alive, dataRoot, portOpen, waitFor };

export const SOURCE = process.env.TESSEL_SOURCE_DIR;
export const BUNDLE = process.env.TESSEL_BUNDLE;
export const FIXTURES = path.join(SOURCE, 'tests/e2e/fixtures');

if (!BUNDLE || !SOURCE) throw new Error('TESSEL_BUNDLE and TESSEL_SOURCE_DIR must be set (run through ctest)');
if (!process.env.DISPLAY) throw new Error('end-to-end tests need a display: run them through scripts/test.sh');

// Removed when the test file ends, unless TESSEL_KEEP_TMP is set to look at them.
const temps = [];
export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tessel-${prefix}-`));
  temps.push(dir);
  return dir;
}

// A bundle of its own for one test: a copy of the built one, with `server` packed as
// Resources/server.tar.gz unless null.
export function makeBundle({ server = path.join(FIXTURES, 'report-server'), node = true } = {}) {
  const bundle = copyBundle(BUNDLE, tempDir('bundle'), { node });
  if (server) execFileSync('tar', ['-czf', bundle.archive, '-C', server, '.']);
  return bundle;
}

// Apps this test file started; none may outlive its test, whatever failed there.
const started = new Set();
process.on('exit', () => {
  for (const app of started) app.killGroup();
  if (process.env.TESSEL_KEEP_TMP) return;
  for (const dir of temps) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
    } catch {
      // A process killed just now may still hold a file there; /tmp is cleaned in the end.
    }
  }
});

// For afterEach: ends every app the test left running, so the next test finds the port free.
export async function stopAll() {
  for (const app of started) {
    await app.stop().catch(() => {});
    app.killGroup();
  }
  started.clear();
}

// The running app: its process, what it wrote to stderr, and the report of the test server.
export class App {
  constructor(bundle, home, { env = {} } = {}) {
    this.bundle = bundle;
    this.home = home;
    this.report = path.join(tempDir('report'), 'report.jsonl');
    this.stderr = '';
    // A process group of its own, so a test that must force the app down takes the server
    // and the web processes with it instead of leaving them on the port.
    this.proc = spawn(bundle.exe, [], {
      detached: true,
      cwd: home,
      env: { ...process.env, HOME: home, TESSEL_TEST_REPORT: this.report, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    this.proc.stderr.on('data', (d) => { this.stderr += d; });
    started.add(this);
    this.exited = new Promise((resolve) => this.proc.once('exit', (code, signal) => resolve({ code, signal })));
  }

  entries() {
    try {
      return fs.readFileSync(this.report, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
    } catch {
      return [];
    }
  }

  serverPid() {
    return this.entries().find((e) => e.event === 'start')?.pid;
  }

  // Waits while the app runs; an app that has ended fails the wait with what it printed.
  waitFor(what, check, timeoutMs = 30000) {
    return waitFor(what, () => {
      if (this.proc.exitCode !== null || this.proc.signalCode !== null)
        throw new Error(`the app ended (${this.proc.exitCode ?? this.proc.signalCode}) while waiting for ${what}`);
      return check();
    }, timeoutMs).catch((err) => {
      throw new Error(`${err.message}\napp stderr:\n${this.stderr}`);
    });
  }

  waitForReport(what, match, timeoutMs = 30000) {
    return this.waitFor(what, () => this.entries().find(match), timeoutMs);
  }

  window(title) {
    return findWindow(title, this.proc.pid);
  }

  waitForWindow(title, timeoutMs = 30000) {
    return this.waitFor(`the window "${title}"`, () => this.window(title), timeoutMs);
  }

  killGroup() {
    // The group outlives its leader when the app ends first and the server lingers.
    try {
      process.kill(-this.proc.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }

  // The app's end; one that does not come in time is forced, and the wait fails.
  async ended(timeoutMs = 15000) {
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => {
        this.killGroup();
        reject(new Error(`the app did not end within ${timeoutMs} ms:\n${this.stderr}`));
      }, timeoutMs);
    });
    try {
      return await Promise.race([this.exited, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  async stop(signal = 'SIGTERM') {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill(signal);
    return this.ended();
  }
}

// One program registered in HOME, as a desktop registers one, as the default for `types` (MIME
// types; x-scheme-handler/... for links). It only writes down what it was asked to open, and the
// environment it was started with; the function returned reads the first back, its
// `environment()` the last environment.
export function fakeDesktopApp(home, types) {
  const opened = path.join(home, 'opened.txt');
  const environment = path.join(home, 'opened.env');
  const script = path.join(home, 'opener.sh');
  fs.writeFileSync(script, `#!/bin/sh\nenv -0 > '${environment}'\nprintf '%s\\n' "$1" >> '${opened}'\n`,
    { mode: 0o755 });
  const apps = path.join(home, '.local/share/applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'tessel-test-opener.desktop'), '[Desktop Entry]\nType=Application\n' +
    `Name=Test opener\nExec=${script} %u\nMimeType=${types.map((t) => `${t};`).join('')}\n`);
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/mimeapps.list'), '[Default Applications]\n' +
    types.map((t) => `${t}=tessel-test-opener.desktop\n`).join(''));
  const read = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
  read.environment = () => environOf(fs.readFileSync(environment, 'utf8'));
  return read;
}

// NUL-separated NAME=value entries (/proc/PID/environ, `env -0`) as an object.
export function environOf(text) {
  return Object.fromEntries(text.split('\0').filter(Boolean).map((e) => {
    const eq = e.indexOf('=');
    return [e.slice(0, eq), e.slice(eq + 1)];
  }));
}

// Every process below `root`, as [pid, command name].
function descendants(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push([Number(name), comm]);
    } catch {
      // Gone meanwhile.
    }
  }
  const out = [];
  for (const queue = [root]; queue.length;) {
    for (const child of children.get(queue.shift()) ?? []) {
      out.push(child);
      queue.push(child[0]);
    }
  }
  return out;
}

// The web processes of an app, as [pid, command name].
export const webProcesses = (app) => descendants(app.proc.pid).filter(([, comm]) => comm.startsWith('WebKitWebProces'));

// X windows by title, from the root's children (no window manager re-parents them).
export function xWindows() {
  const out = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return [...out.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)": \(.*?\)\s+(\d+)x(\d+)\+/gm)].map((m) => ({
    id: m[1], title: m[2], width: Number(m[3]), height: Number(m[4]),
  }));
}

// The window of that title; with `pid`, only one that process owns (_NET_WM_PID), so a
// window left by anything else on the display is never taken for ours.
export function findWindow(title, pid) {
  return xWindows().find((w) => w.title === title && (pid === undefined || windowPid(w.id) === pid));
}

// NaN for a window destroyed since it was listed (a test waiting for one to go sees that).
function windowPid(windowId) {
  try {
    const out = execFileSync('xprop', ['-id', windowId, '_NET_WM_PID'], { encoding: 'utf8', stdio: 'pipe' });
    return Number(/= (\d+)/.exec(out)?.[1]);
  } catch {
    return NaN;
  }
}

// An X server of the test's own, which the test may take away from the app.
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1200x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let out = '';
  proc.stdio[3].on('data', (d) => { out += d; });
  await waitFor('Xvfb to say its display', () => out.includes('\n'), 10000);
  process.on('exit', () => proc.kill('SIGKILL'));
  return { display: `:${out.trim()}`, proc };
}

export function screenshot(windowId, file) {
  execFileSync('import', ['-window', windowId, file]);
  return file;
}

export function wmClose(windowId) {
  execFileSync(process.env.TESSEL_WM_CLOSE, [windowId]);
}

// Nothing of an earlier test may hold the fixed port.
export async function portFree() {
  await waitFor('port 3017 to be free', async () => !(await portOpen()), 10000);
}

// The web views' persistent store, where a test leaves a site sign-in before start.
export function seedCookies(home, cookies) {
  const dir = path.join(home, 'Library', 'WebKit', 'com.carrowby.tessel', 'WebsiteData');
  fs.mkdirSync(dir, { recursive: true });
  const q = (s) => `'${String(s).replaceAll("'", "''")}'`;
  const rows = cookies.map((c) =>
    `INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, isSecure, isHttpOnly, sameSite) VALUES (` +
    [q(c.name), q(c.value), q(c.host), q(c.path ?? '/'), c.expiry ?? 4102444800, 0, c.secure ? 1 : 0,
      c.httpOnly ? 1 : 0, 0].join(', ') + ');');
  execFileSync('sqlite3', [path.join(dir, 'cookies.sqlite')], {
    input: 'CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, ' +
      'path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER);\n' +
      rows.join('\n'),
  });
}

export const cookieFile = (home, site) => path.join(dataRoot(home), 'cookies', `${site}.txt`);

// The bridge test server, its main page running `main` ({calls, listen, frame, next, inputs}): see
// fixtures/bridge-server/server.js.
export function pageQuery({ calls = [], listen = [], frame, next, inputs } = {}) {
  const q = new URLSearchParams({ calls: JSON.stringify(calls), listen: JSON.stringify(listen) });
  if (inputs) q.set('inputs', inputs);
  if (frame) q.set('frame', frame);
  if (next) q.set('next', next);
  return q.toString();
}

export const OTHER_PORT = 3018;

export function bridgeApp(main, { home = tempDir('home'), env = {} } = {}) {
  return new App(makeBundle({ server: path.join(FIXTURES, 'bridge-server') }), home, {
    env: { BRIDGE_MAIN: pageQuery(main), BRIDGE_OTHER_PORT: String(OTHER_PORT), ...env },
  });
}

// What the bridge test pages reported, in order.
export function pageReports(app, match = () => true) {
  return app.entries().filter((e) => e.event === 'page' && match(e));
}

// The text a window's page shows, as a user would get it: select all, copy, read the clipboard;
// once it passes `wanted`, as a copy made earlier may still be there.
export async function windowText(windowId, wanted = (text) => text !== '') {
  typeKeys(windowId, 'ctrl+a', 'ctrl+c');
  let text = '';
  await waitFor('the copied text', () => {
    try {
      text = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000 });
    } catch {
      text = '';
    }
    return wanted(text);
  }, 10000);
  return text;
}

// The main window's text once it says `wanted`, copied again and again as a user would look
// again: the window may show another page first, or not take keys yet.
export async function windowShows(app, wanted, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let text = '';
  for (;;) {
    const win = app.window('Tessel');
    if (win) {
      try {
        // What an earlier look copied must not pass for what the window says now.
        execFileSync('xclip', ['-selection', 'clipboard', '-i'], { input: '', stdio: ['pipe', 'ignore', 'ignore'] });
        typeKeys(win.id, 'ctrl+a', 'ctrl+c');
        text = await waitFor('the copied text', () => {
          try {
            return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 2000 });
          } catch {
            return '';
          }
        }, 1500);
        if (text.includes(wanted)) return text;
      } catch {
        // Not yet mapped, or gone for a moment while its page changes.
      }
    }
    if (Date.now() > end) throw new Error(`the main window never said "${wanted}"; last it said:\n${text}\n${app.stderr}`);
    await sleep(100);
  }
}

// Keys typed into a window as a user would (XTEST), after giving it the focus.
export function typeKeys(windowId, ...keys) {
  execFileSync('xdotool', ['windowfocus', '--sync', windowId]);
  execFileSync('xdotool', ['key', '--delay', '50', ...keys]);
}

// A click as a user makes it (XTEST), at x, y inside the window; by default its middle.
export function clickIn(win, x = Math.floor(win.width / 2), y = Math.floor(win.height / 2)) {
  // No --sync: it waits for the pointer to move, which never comes when it is there already.
  execFileSync('xdotool', ['mousemove', '--window', win.id, String(x), String(y), 'click', '1']);
}

// The icon the window gives the window manager, if any.
export function windowIconSizes(windowId) {
  const out = execFileSync('xprop', ['-id', windowId, '_NET_WM_ICON'], { encoding: 'utf8' });
  return [...out.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

// A new app on the example server's page, its store already holding a TikTok session, signed in
// to TikTok with the keyboard as a user would; once the login window has closed.
export async function signedInExample() {
  const home = tempDir('home');
  seedCookies(home, [{ name: 'sessionid', value: 'from-the-store', host: '.tiktok.com', secure: true }]);
  const app = new App(makeBundle({ server: path.join(SOURCE, 'examples') }), home);
  const main = await app.waitForWindow('Tessel');
  // The page registers its listeners right after it loads; from outside there is no sign of
  // that, so give it a moment once the server answers.
  await app.waitFor('the server', () => portOpen());
  await sleep(2000);
  // Tab order: Facebook's two buttons, then TikTok's "Log in".
  typeKeys(main.id, 'Tab', 'Tab', 'Tab', 'Return');
  await waitFor('the TikTok cookie file', () => fs.existsSync(cookieFile(home, 'tiktok')), 15000);
  await waitFor('the login window to close', () => !app.window('Log in to TikTok'), 10000);
  return { app, main, home };
}
