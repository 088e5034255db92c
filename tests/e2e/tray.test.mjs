// Tray icons a page makes, seen by a small tray host on the session bus (tools/tray_host.cpp)
// and driven with gdbus as a desktop's tray would: its properties read, the icon activated, an
// entry of its menu chosen; the events the page gets. Without a host, a clear error.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { bridgeApp, pageReports, portFree, stopAll, waitFor } from './harness.mjs';

before(portFree);
let host = null;
afterEach(async () => {
  await stopAll();
  host?.kill();
  host = null;
});

const replies = (app) => pageReports(app, (r) => r.kind === 'reply').map(({ ok, value, error }) => (ok ? value : error));
const events = (app, name) => pageReports(app, (r) => r.kind === 'event' && r.name === name).map((r) => r.payload);
const done = (app) => waitFor('the page to finish', () => pageReports(app, (r) => r.kind === 'done').length >= 1, 30000);

// What the host prints, a JSON line at a time.
function startHost() {
  const lines = [];
  host = spawn(process.env.TESSEL_TRAY_HOST, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  let rest = '';
  host.stdout.on('data', (d) => {
    const parts = (rest + d).split('\n');
    rest = parts.pop();
    lines.push(...parts.map((l) => JSON.parse(l)));
  });
  return lines;
}

const gdbus = (dest, path, method, ...args) => execFileSync('gdbus',
  ['call', '--session', '--dest', dest, '--object-path', path, '--method', method, '--', ...args], { encoding: 'utf8' });

const NO_HOST = 'no tray on this desktop: nothing on the session bus shows status icons (org.kde.StatusNotifierWatcher)';

test('without a tray host, making a tray icon fails with a clear text and nothing else breaks', async () => {
  const app = bridgeApp({ calls: [['plugin:tray|new', { options: { id: 'x' } }], ['plugin:tray|get_by_id', { id: 'x' }],
    ['plugin:app|name', {}]] });
  await done(app);
  assert.deepEqual(replies(app), [NO_HOST, null, 'Carrowby Tessel']);
  await app.stop();
});

test('a tray icon with a menu: the host reads it, activates it and chooses an entry; the page hears both', async () => {
  const seen = startHost();
  await waitFor('the tray host', () => seen.some((l) => l.ready), 10000);
  // Pause 1, separator 2, Show 3, the menu 4, a 2×1 icon 5, the tray icon 6.
  const app = bridgeApp({
    listen: ['tray', 'menu'],
    calls: [
      ['plugin:menu|new', { kind: 'Menu', options: { items: [{ id: 'pause', text: 'Pause downloads' }, { item: 'Separator' },
        { id: 'show', text: 'Show', accelerator: 'CmdOrCtrl+Shift+S' }] } }],
      ['plugin:image|new', { rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1 }],
      ['plugin:tray|new', { options: { id: 'downloads', icon: 5, tooltip: '3 downloads', title: 'Tessel', menu: [4, 'Menu'],
        menuOnLeftClick: false } }],
      ['plugin:tray|get_by_id', { id: 'downloads' }],
      ['plugin:tray|set_tooltip', { rid: 6, tooltip: '2 downloads' }],
      ['plugin:tray|new', { options: { id: 'downloads' } }],
      ['plugin:tray|set_icon_as_template', { rid: 6, asTemplate: true }],
      ['plugin:tray|set_visible', { rid: 6, visible: 'no' }],
    ],
  });
  await done(app);
  assert.deepEqual(replies(app), [[4, 'item-4'], 5, [6, 'downloads'], 6, null,
    'invalid args for `plugin:tray|new`: a tray icon with id `downloads` already exists', null,
    'invalid args for `plugin:tray|set_visible`: expected the true or false member `visible`']);

  const item = await waitFor('the icon to register', () => seen.find((l) => l.path), 10000);
  assert.match(item.path, /^\/StatusNotifierItem\/\d+$/);
  const props = gdbus(item.bus, item.path, 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem');
  assert.match(props, /'Id': <'downloads'>/);
  assert.match(props, /'Title': <'Tessel'>/);
  assert.match(props, /'Status': <'Active'>/);
  assert.match(props, /'ToolTip': <\('', @a\(iiay\) \[\], 'Tessel', '2 downloads'\)>/);
  // ARGB, a byte each, in network order: opaque red, then half-transparent blue.
  assert.match(props, /'IconPixmap': <\[\(2, 1, \[byte 0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff\]\)\]>/);
  assert.match(props, /'ItemIsMenu': <false>/);
  const menuPath = /'Menu': <objectpath '([^']+)'>/.exec(props)[1];

  gdbus(item.bus, item.path, 'org.kde.StatusNotifierItem.Activate', '10', '20');
  gdbus(item.bus, item.path, 'org.kde.StatusNotifierItem.ContextMenu', '11', '21');
  await waitFor('the clicks', () => events(app, 'tray').length >= 2, 10000);
  assert.deepEqual(events(app, 'tray'), [
    { id: 'downloads', type: 'Click', button: 'Left', position: { x: 10, y: 20 } },
    { id: 'downloads', type: 'Click', button: 'Right', position: { x: 11, y: 21 } },
  ]);

  const layout = gdbus(item.bus, menuPath, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  assert.match(layout, /\(1, \{'label': <'Pause downloads'>, 'enabled': <true>\}, @av \[\]\)/);
  assert.match(layout, /\(2, \{'type': <'separator'>\}, @av \[\]\)/);
  assert.match(layout, /'shortcut': <\[\['Control', 'Shift', 'S'\]\]>/);
  gdbus(item.bus, menuPath, 'com.canonical.dbusmenu.Event', '1', 'clicked', '<int32 0>', '0');
  await waitFor('the menu event', () => events(app, 'menu').length >= 1, 10000);
  assert.deepEqual(events(app, 'menu'), ['pause']);
  await app.stop();
});
