// e2e: private network
// Every operation the main window's local pages are granted is refused anywhere else: in a
// login window (even on a page of the app's own server) and on a page of another origin.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { OTHER_PORT, bridgeApp, pageQuery, pageReports, portFree, stopAll, waitFor } from './harness.mjs';
import { startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

const GRANTED = {
  app: ['version', 'name', 'identifier', 'bundle_type', 'shell_version', 'register_listener', 'remove_listener',
    'supports_multiple_windows'],
  event: ['listen', 'unlisten', 'emit', 'emit_to'],
  image: ['new', 'from_bytes', 'from_path', 'rgba', 'size'],
  menu: ['new', 'create_default', 'append', 'prepend', 'insert', 'remove', 'remove_at', 'items', 'get', 'popup',
    'set_as_app_menu', 'set_as_window_menu', 'set_as_windows_menu_for_nsapp', 'set_as_help_menu_for_nsapp', 'text',
    'set_text', 'is_enabled', 'set_enabled', 'set_accelerator', 'is_checked', 'set_checked', 'set_icon'],
  path: ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname', 'extname', 'basename', 'is_absolute'],
  resources: ['close'],
  tray: ['new', 'get_by_id', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip', 'set_title', 'set_visible',
    'set_temp_dir_path', 'set_icon_as_template', 'set_menu_on_left_click', 'set_show_menu_on_left_click'],
  webview: ['get_all_webviews', 'webview_position', 'webview_size', 'internal_toggle_devtools'],
  window: ['get_all_windows', 'scale_factor', 'inner_position', 'outer_position', 'inner_size', 'outer_size',
    'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused', 'is_decorated', 'is_resizable', 'is_maximizable',
    'is_minimizable', 'is_closable', 'is_visible', 'is_enabled', 'is_always_on_top', 'title', 'theme',
    'current_monitor', 'primary_monitor', 'monitor_from_point', 'available_monitors', 'cursor_position',
    'activity_name', 'scene_identifier', 'internal_toggle_maximize'],
};
const EVERY_CALL = Object.entries(GRANTED).flatMap(([module, ops]) => ops.map((op) => [`plugin:${module}|${op}`, {}]));

test('every granted operation is refused in a login window and on a page of another origin', async () => {
  assert.equal(EVERY_CALL.length, 92);
  const everything = pageQuery({ calls: EVERY_CALL });
  // The site sends its sign-in page on to a page of the app's own server.
  await startSite((req, res) => {
    res.writeHead(302, { Location: `http://127.0.0.1:3017/inside?${everything}` });
    res.end();
  });
  const app = bridgeApp({
    calls: [['open_login', { platform: 'tiktok' }]],
    // The app's window never leaves its origin on its own: the other origin is framed.
    frame: `http://127.0.0.1:${OTHER_PORT}/?${everything}`,
  });
  const finished = (prefix) => pageReports(app, (r) => r.kind === 'done' && r.where.startsWith(prefix)).length > 0;
  await waitFor('both pages to finish', () => finished('http://127.0.0.1:3017/inside') &&
    finished(`http://127.0.0.1:${OTHER_PORT}/`), 60000);
  const refusedAll = EVERY_CALL.map(([key]) => ({ ok: false, error: `Command ${key} not allowed by ACL` }));
  for (const prefix of ['http://127.0.0.1:3017/inside', `http://127.0.0.1:${OTHER_PORT}/`]) {
    const got = pageReports(app, (r) => r.kind === 'reply' && r.where.startsWith(prefix))
      .map(({ ok, error }) => ({ ok, error }));
    assert.deepEqual(got, refusedAll, prefix);
  }
  await app.stop();
});
