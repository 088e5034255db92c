// The built-in modules' operations through the real bridge, one table per module: each
// operation's reply on the main window (1100×780 "Tessel" on the test display, no window
// manager) and its argument errors.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { bridgeApp, pageQuery, pageReports, portFree, stopAll, tempDir, waitFor, SOURCE } from './harness.mjs';

before(portFree);
afterEach(stopAll);

const outcomes = (reports) => reports.filter((r) => r.kind === 'reply').map(({ ok, value, error }) =>
  (ok ? { ok, value } : { ok, error }));
const ok = (value) => ({ ok: true, value });
const err = (error) => ({ ok: false, error });

// Runs `rows` ([module, op, args, expected]) in the main window's page, then `then` there.
async function replies(rows, { home, env, then } = {}) {
  const calls = rows.map(([module, op, args]) => [`plugin:${module}|${op}`, args]);
  const app = bridgeApp({ calls, next: then }, { home, env });
  const pages = then ? 2 : 1;
  await waitFor('the pages to finish', () => pageReports(app, (r) => r.kind === 'done').length >= pages, 30000);
  return { app, got: outcomes(pageReports(app)) };
}

function assertRows(rows, got) {
  rows.forEach(([module, op, args, expected], i) => {
    if (expected !== undefined) assert.deepEqual(got[i], expected, `${module}|${op} ${JSON.stringify(args)}`);
  });
}

// The test display's one screen, as X describes it, and the window's place on it.
function xRoot() {
  const info = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  return { width: Number(/Width: (\d+)/.exec(info)[1]), height: Number(/Height: (\d+)/.exec(info)[1]) };
}

test('window: the main window\'s facts, its screen and the pointer', async () => {
  // The X server puts the pointer back in the middle whenever its last client has gone: this
  // one stays connected until the app is up.
  const holder = spawn('xdotool', ['mousemove', '123', '45', 'sleep', '60'], { stdio: 'ignore' });
  const rows = [
    ['window', 'get_all_windows', {}, ok(['main'])],
    ['window', 'title', {}, ok('Tessel')],
    ['window', 'title', { label: 'main' }, ok('Tessel')],
    ['window', 'inner_size', {}, ok({ width: 1100, height: 780 })],
    ['window', 'outer_size', {}],
    ['window', 'inner_position', {}],
    ['window', 'outer_position', {}],
    ['window', 'scale_factor', {}, ok(1)],
    ['window', 'theme', {}, ok('light')],
    ['window', 'is_fullscreen', {}, ok(false)],
    ['window', 'is_maximized', {}, ok(false)],
    ['window', 'is_minimized', {}, ok(false)],
    ['window', 'is_decorated', {}, ok(true)],
    ['window', 'is_resizable', {}, ok(true)],
    ['window', 'is_maximizable', {}, ok(true)],
    ['window', 'is_minimizable', {}, ok(true)],
    ['window', 'is_closable', {}, ok(true)],
    ['window', 'is_visible', {}, ok(true)],
    ['window', 'is_enabled', {}, ok(true)],
    ['window', 'is_always_on_top', {}, ok(false)],
    ['window', 'is_focused', {}],
    ['window', 'activity_name', {}, ok(null)],
    ['window', 'scene_identifier', {}, ok(null)],
    ['window', 'available_monitors', {}],
    ['window', 'current_monitor', {}],
    ['window', 'primary_monitor', {}],
    ['window', 'monitor_from_point', { x: 10, y: 10 }],
    ['window', 'monitor_from_point', { x: -5000, y: -5000 }, ok(null)],
    ['window', 'cursor_position', {}, ok({ x: 123, y: 45 })],
    ['window', 'internal_toggle_maximize', {}, ok(null)],
    ['window', 'internal_toggle_maximize', {}, ok(null)],
    ['window', 'monitor_from_point', { x: '1' }, err('invalid args for `plugin:window|monitor_from_point`: expected the number member `x`')],
    ['window', 'title', { label: 'login-x' }, err('window `login-x` not found')],
    ['window', 'inner_size', { label: 7 }, err('invalid args for `plugin:window|inner_size`: expected the member `label` to be a text, when given')],
  ];
  const { app, got } = await replies(rows).finally(() => holder.kill());
  assertRows(rows, got);
  const at = (op) => got[rows.findIndex(([, o]) => o === op)].value;

  const root = xRoot();
  const screen = at('available_monitors');
  assert.deepEqual(screen.map(({ size, position, scaleFactor }) => ({ size, position, scaleFactor })),
    [{ size: root, position: { x: 0, y: 0 }, scaleFactor: 1 }]);
  for (const op of ['current_monitor', 'primary_monitor', 'monitor_from_point']) assert.deepEqual(at(op), screen[0], op);

  // The window's place as X has it: the web view's top-left is where the window's content is.
  const outer = at('outer_size');
  assert.ok(outer.width >= 1100 && outer.height >= 780, JSON.stringify(outer));
  const { x, y } = at('inner_position');
  const xwin = execFileSync('xwininfo', ['-name', 'Tessel'], { encoding: 'utf8' });
  const abs = { x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(xwin)[1]), y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(xwin)[1]) };
  const o = at('outer_position');
  assert.ok(o.x >= abs.x && o.y >= abs.y, `outer ${JSON.stringify(o)} within the X window at ${JSON.stringify(abs)}`);
  assert.deepEqual({ x: x - o.x, y: y - o.y }, { x: outer.width - 1100, y: outer.height - 780 });
  await app.stop();
});

test('window: the theme follows the desktop\'s dark setting', async () => {
  const home = tempDir('home');
  fs.mkdirSync(`${home}/.config/gtk-4.0`, { recursive: true });
  fs.writeFileSync(`${home}/.config/gtk-4.0/settings.ini`, '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  const { app, got } = await replies([['window', 'theme', {}]], { home });
  assert.deepEqual(got, [ok('dark')]);
  await app.stop();
});

test('webview, app and path: replies and argument errors', async () => {
  const home = tempDir('home');
  fs.mkdirSync(`${home}/.config`, { recursive: true });
  fs.writeFileSync(`${home}/.config/user-dirs.dirs`, 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const env = {
    XDG_CONFIG_HOME: `${home}/.config`, XDG_CACHE_HOME: `${home}/.cache`, XDG_DATA_HOME: `${home}/.local/share`,
    TMPDIR: `${home}/tmp`,
  };
  const appData = `${home}/Library/Application Support/Carrowby Tessel`;
  const rows = [
    ['webview', 'get_all_webviews', {}, ok([{ label: 'main', windowLabel: 'main' }])],
    ['webview', 'webview_size', {}, ok({ width: 1100, height: 780 })],
    ['webview', 'webview_position', {}],
    ['webview', 'internal_toggle_devtools', {}, ok(null)],
    ['webview', 'internal_toggle_devtools', {}, ok(null)],
    ['webview', 'webview_size', { label: 'popup-1' }, err('window `popup-1` not found')],
    ['app', 'name', {}, ok('Carrowby Tessel')],
    ['app', 'version', {}, ok('0.1.0')],
    ['app', 'identifier', {}, ok('com.carrowby.tessel')],
    ['app', 'shell_version', {}, ok('0.1.0')],
    ['app', 'bundle_type', {}, ok('app')],
    ['app', 'supports_multiple_windows', {}, ok(true)],
    ['app', 'register_listener', { event: 'back-button', handler: 4 }, ok(null)],
    ['app', 'remove_listener', { event: 'back-button', id: 4 }, ok(null)],
    ['app', 'register_listener', { handler: 4 }, err('invalid args for `plugin:app|register_listener`: expected the text member `event`')],
    ['path', 'resolve_directory', { directory: 'home' }, ok(home)],
    ['path', 'resolve_directory', { directory: 21, path: 'notes/a.txt' }, ok(`${home}/notes/a.txt`)],
    ['path', 'resolve_directory', { directory: 'appData' }, ok(appData)],
    ['path', 'resolve_directory', { directory: 'appLocalData' }, ok(appData)],
    ['path', 'resolve_directory', { directory: 'appLog' }, ok(`${appData}/logs`)],
    ['path', 'resolve_directory', { directory: 'appConfig' }, ok(`${home}/.config/com.carrowby.tessel`)],
    ['path', 'resolve_directory', { directory: 'appCache' }, ok(`${home}/.cache/com.carrowby.tessel`)],
    ['path', 'resolve_directory', { directory: 'config' }, ok(`${home}/.config`)],
    ['path', 'resolve_directory', { directory: 'data' }, ok(`${home}/.local/share`)],
    ['path', 'resolve_directory', { directory: 'font' }, ok(`${home}/.local/share/fonts`)],
    ['path', 'resolve_directory', { directory: 'download' }, ok(`${home}/Downloads`)],
    ['path', 'resolve_directory', { directory: 'desktop' }, ok(`${home}/Desktop`)],
    ['path', 'resolve_directory', { directory: 'temp' }, ok(`${home}/tmp`)],
    ['path', 'resolve_directory', { directory: 'resource' }],
    ['path', 'resolve_directory', { directory: 'video' }, err('the video folder is not known on this system')],
    ['path', 'resolve_directory', { directory: 'Home' }, err('invalid args for `plugin:path|resolve_directory`: expected the member `directory` to name a folder (1 to 23, or "home", "appData" and the like)')],
    ['path', 'join', { paths: ['a', 'b/../c', '/d'] }, ok('a/c/d')],
    ['path', 'normalize', { path: '/a//b/./c/..' }, ok('/a/b')],
    ['path', 'resolve', { paths: ['/srv', 'x', '../y'] }, ok('/srv/y')],
    ['path', 'dirname', { path: '/a/b/c.txt' }, ok('/a/b')],
    ['path', 'extname', { path: 'c.tar.gz' }, ok('.gz')],
    ['path', 'basename', { path: '/a/b/c.txt', ext: '.txt' }, ok('c')],
    ['path', 'is_absolute', { path: '/a' }, ok(true)],
    ['path', 'join', { paths: 'a' }, err('invalid args for `plugin:path|join`: expected the member `paths` to be a list of texts')],
    ['path', 'basename', { path: 1 }, err('invalid args for `plugin:path|basename`: expected the text member `path`')],
  ];
  const { app, got } = await replies(rows, { home, env });
  assertRows(rows, got);
  const at = (dir) => got[rows.findIndex(([, , a]) => a.directory === dir)].value;
  assert.equal(at('resource'), app.bundle.resources);
  const position = got[rows.findIndex(([, op]) => op === 'webview_position')].value;
  assert.equal(position.x, 0);
  assert.ok(position.y >= 0);
  await app.stop();
});

test('image and resources: images held per page, by id, until closed or the page goes', async () => {
  const icon = path.join(SOURCE, 'icons/32x32.png');
  const bytes = [...fs.readFileSync(icon)];
  const rows = [
    ['image', 'new', { rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1 }, ok(1)],
    ['image', 'from_bytes', { bytes }, ok(2)],
    ['image', 'from_path', { path: icon }, ok(3)],
    ['image', 'size', { rid: 1 }, ok({ width: 2, height: 1 })],
    ['image', 'rgba', { rid: 1 }, ok([255, 0, 0, 255, 0, 0, 255, 128])],
    ['image', 'size', { rid: 2 }, ok({ width: 32, height: 32 })],
    ['image', 'rgba', { rid: 3 }],
    ['image', 'new', { rgba: [1, 2, 3], width: 1, height: 1 }, err('invalid args for `plugin:image|new`: expected `rgba` to hold width × height × 4 bytes of a non-empty image')],
    ['image', 'from_bytes', { bytes: [1, 2, 3] }],
    ['image', 'from_path', { path: 'icons/32x32.png' }, err('invalid args for `plugin:image|from_path`: expected an absolute `path`')],
    ['image', 'from_path', { path: '/nonexistent.png' }, err('cannot read /nonexistent.png: No such file or directory')],
    ['resources', 'close', { rid: 1 }, ok(null)],
    ['image', 'size', { rid: 1 }, err('invalid args for `plugin:image|size`: no image with id 1 in this page')],
    ['resources', 'close', { rid: 1 }, err('invalid args for `plugin:resources|close`: no resource with id 1 in this page')],
    ['resources', 'close', {}, err('invalid args for `plugin:resources|close`: expected the whole number member `rid`')],
  ];
  // The next page of the same window finds none of the first page's images.
  const { app, got } = await replies(rows, { then: '/next?' + pageQuery({ calls: [['plugin:image|size', { rid: 2 }]] }) });
  assertRows(rows, got);
  const decoded = got[rows.findIndex(([, op, a]) => op === 'rgba' && a.rid === 3)].value;
  assert.equal(decoded.length, 32 * 32 * 4);
  const bad = got[rows.findIndex(([, , a]) => a.bytes?.length === 3)];
  assert.equal(bad.ok, false);
  assert.match(bad.error, /^not an image this shell reads: /);
  assert.deepEqual(got.at(-1), err('invalid args for `plugin:image|size`: no image with id 2 in this page'));
  await app.stop();
});
