// Pages calling the native side through the bridge: replies, argument checks, and who may
// call at all, decided by the calling frame's origin.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  OTHER_PORT, bridgeApp, cookieFile, pageQuery, pageReports, portFree, tempDir, waitFor,
  stopAll,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const LOCAL_CALLS = [
  ['plugin:app|name', {}],
  ['plugin:app|version', {}],
  ['plugin:app|identifier', {}],
  ['plugin:window|inner_size', {}],
  ['plugin:event|listen', { event: 'login-error', handler: 99 }],
  ['clear_login', { platform: 'x' }],
  ['open_login', { platform: 'X' }],
  ['open_login', {}],
  ['open_login', { platform: 7 }],
  ['clear_login', { platform: null }],
  ['clear_login', { platform: true }],
  ['clear_login', { platform: -5 }],
  ['clear_login', { platform: 1.5 }],
  ['clear_login', { platform: ['x'] }],
  ['clear_login', { platform: { x: 1 } }],
  ['clear_login', 'x'],
  ['plugin:window|set_size', { width: 10, height: 10 }],
  ['plugin:window|close', {}],
  ['plugin:webview|create_webview_window', {}],
  ['plugin:menu|new', {}],
  ['no_such_command', {}],
  ['Open_login', { platform: 'x' }],
  ['open_login', { platform: 'instagram' }],
];

const EXPECTED_LOCAL = [
  { ok: true, value: 'Carrowby Tessel' },
  { ok: true, value: '0.1.0' },
  { ok: true, value: 'com.carrowby.tessel' },
  { ok: true, value: { width: 1100, height: 780 } },
  { ok: true, value: 99 },
  { ok: true, value: null },
  { ok: false, error: 'Unknown platform' },
  { ok: false, error: 'invalid args `platform` for command `open_login`: command open_login missing required key platform' },
  { ok: false, error: 'invalid args `platform` for command `open_login`: invalid type: integer `7`, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: null, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: boolean `true`, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: integer `-5`, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: floating point `1.5`, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: sequence, expected a string' },
  { ok: false, error: 'invalid args `platform` for command `clear_login`: invalid type: map, expected a string' },
  { ok: false, error: 'invalid args for command `clear_login`: invalid type: string "x", expected a map' },
  { ok: false, error: 'Command plugin:window|set_size not allowed by ACL' },
  { ok: false, error: 'Command plugin:window|close not allowed by ACL' },
  { ok: false, error: 'Command plugin:webview|create_webview_window not allowed by ACL' },
  { ok: false, error: 'invalid args for `plugin:menu|new`: expected the member `kind` to be one of "Menu", "Submenu", "MenuItem", "Predefined", "Check", "Icon"' },
  { ok: false, error: 'Command no_such_command not found' },
  { ok: false, error: 'Command Open_login not found' },
  { ok: true, value: null },
];

// A remote page may call nothing: every call is refused with its own key.
const REMOTE_CALLS = [
  ['open_login', { platform: 'tiktok' }],
  ['clear_login', { platform: 'x' }],
  ['plugin:app|name', {}],
  ['plugin:event|listen', { event: 'login-complete', handler: 1 }],
  ['no_such_command', {}],
];
const refusedAll = (calls) => calls.map(([key]) => ({ ok: false, error: `Command ${key} not allowed by ACL` }));

const outcomes = (reports) => reports.filter((r) => r.kind === 'reply').map(({ ok, value, error }) =>
  (ok ? { ok, value } : { ok, error }));

test('local pages get the bridge, replies and argument errors; other origins get no bridge and are refused every call', async () => {
  const home = tempDir('home');
  const remoteOnly = pageQuery({ calls: REMOTE_CALLS });
  // "/" runs the calls with a cross-origin iframe inside, then moves on to another path of
  // the same origin, which frames a page of the loopback name, which frames one of another port
  // (the window itself never leaves the app's origin on its own).
  const app = bridgeApp({
    calls: LOCAL_CALLS,
    frame: `http://127.0.0.1:${OTHER_PORT}/framed?${remoteOnly}`,
    next: '/settings?' + pageQuery({
      calls: LOCAL_CALLS.slice(0, 7),
      frame: 'http://localhost:3017/?' + pageQuery({
        calls: REMOTE_CALLS,
        frame: `http://127.0.0.1:${OTHER_PORT}/?${remoteOnly}`,
      }),
    }),
  }, { home });

  const donePages = () => pageReports(app, (r) => r.kind === 'done');
  await waitFor('every page to finish', () => donePages().length >= 5, 60000);
  const from = (prefix) => outcomes(pageReports(app, (r) => r.where.startsWith(prefix)));

  // Only the app's own origin gets the bridge; the others' calls are sent by hand.
  assert.deepEqual(pageReports(app, (r) => r.kind === 'no-bridge').map((r) => r.where.replace(/\?.*/, '')).sort(),
    ['http://127.0.0.1:3018/', 'http://127.0.0.1:3018/framed', 'http://localhost:3017/']);
  assert.deepEqual(from('http://127.0.0.1:3017/?'), EXPECTED_LOCAL);
  assert.deepEqual(from('http://127.0.0.1:3017/settings'), EXPECTED_LOCAL.slice(0, 7));
  assert.deepEqual(from(`http://127.0.0.1:${OTHER_PORT}/framed`), refusedAll(REMOTE_CALLS));
  assert.deepEqual(from('http://localhost:3017/'), refusedAll(REMOTE_CALLS));
  assert.deepEqual(from(`http://127.0.0.1:${OTHER_PORT}/?`), refusedAll(REMOTE_CALLS));

  // The granted open_login opened its window; the refused ones opened nothing else.
  assert.ok(app.window('Log in to Instagram'));
  assert.equal(app.window('Log in to TikTok'), undefined);
  assert.equal(fs.existsSync(cookieFile(home, 'x')), false);
  await app.stop();
});

test('a listener in a local iframe hears the events sent to its window, as the page around it does', async () => {
  const emitPing = [['plugin:event|emit', { event: 'ping', payload: 'from the frame' }]];
  const app = bridgeApp({ listen: ['ping'], frame: `/framed?${pageQuery({ listen: ['ping'], calls: emitPing })}` });
  await waitFor('both pages to hear the event', () => pageReports(app, (r) => r.kind === 'event').length >= 2, 30000);
  const heard = pageReports(app, (r) => r.kind === 'event').map((r) => [r.where.replace(/\?.*/, ''), r.payload]).sort();
  assert.deepEqual(heard, [['http://127.0.0.1:3017/', 'from the frame'], ['http://127.0.0.1:3017/framed', 'from the frame']]);
  await app.stop();
});

test('emit_to reaches only the web view it names', async () => {
  const calls = [
    ['plugin:event|emit_to', { target: 'login-x', event: 'ping', payload: 'elsewhere' }],
    ['plugin:event|emit_to', { target: { kind: 'Webview', label: 'main' }, event: 'ping', payload: 'to main' }],
  ];
  const app = bridgeApp({ listen: ['ping'], calls });
  await waitFor('the page to finish', () => pageReports(app, (r) => r.kind === 'done').length >= 1, 30000);
  await waitFor('the event', () => pageReports(app, (r) => r.kind === 'event').length >= 1, 10000);
  assert.deepEqual(outcomes(pageReports(app)), [{ ok: true, value: null }, { ok: true, value: null }]);
  assert.deepEqual(pageReports(app, (r) => r.kind === 'event').map((r) => r.payload), ['to main']);
  await app.stop();
});
