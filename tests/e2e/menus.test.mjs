// Menus a page builds, used as a user would: a menu bar clicked with the pointer, the default
// menu's keys, a pop-up menu; and the events the page gets.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  alive, bridgeApp, clickIn, pageReports, portFree, portOpen, screenshot, stopAll, tempDir, typeKeys, waitFor,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const SHOTS = process.env.TESSEL_SHOTS ?? tempDir('shots');
const replies = (app) => pageReports(app, (r) => r.kind === 'reply');
const events = (app, name) => pageReports(app, (r) => r.kind === 'event' && r.name === name).map((r) => r.payload);

// A page's menu: File (Open…, a check item Autoplay, a separator, Quit) and Edit. Ids are the
// page's; rids come in the order the entries are made: Open 1, Autoplay 2, separator 3,
// Quit 4, File 5, Edit's Copy 6, Edit 7, the menu 8.
const MENU = ['plugin:menu|new', {
  kind: 'Menu',
  options: {
    items: [
      { text: 'File', items: [{ id: 'open', text: 'Open…', accelerator: 'CmdOrCtrl+O' },
        { id: 'autoplay', text: 'Autoplay', checked: false }, { item: 'Separator' }, { item: 'Quit' }] },
      { text: 'Edit', items: [{ item: 'Copy' }] },
    ],
  },
}];

async function started(main) {
  const app = bridgeApp(main);
  const win = await app.waitForWindow('Tessel');
  await waitFor('the page to finish', () => pageReports(app, (r) => r.kind === 'done').length >= 1, 30000);
  return { app, win };
}

test('a menu bar a page builds: clicked with the pointer, its key, its check item, and the events', async () => {
  const { app, win } = await started({
    listen: ['menu'],
    calls: [MENU, ['plugin:menu|set_as_window_menu', { rid: 8 }], ['plugin:menu|items', { rid: 8 }],
      ['plugin:menu|get', { rid: 8, id: 'autoplay' }], ['plugin:menu|text', { rid: 1 }]],
  });
  assert.deepEqual(replies(app).map((r) => r.value), [[8, 'item-8'], null, [[5, 'Submenu'], [7, 'Submenu']],
    [2, 'Check'], 'Open…']);
  await new Promise((r) => setTimeout(r, 500));
  screenshot(win.id, path.join(SHOTS, 'menu-bar.png'));

  // "File", then its first entry.
  clickIn(win, 20, 12);
  await new Promise((r) => setTimeout(r, 500));
  // The open menu is a window of its own: the whole screen shows it.
  screenshot('root', path.join(SHOTS, 'menu-open.png'));
  clickIn(win, 50, 48);
  await waitFor('the menu event', () => events(app, 'menu').length >= 1, 10000);
  // Its key, as the menu shows it.
  typeKeys(win.id, 'ctrl+o');
  await waitFor('the second menu event', () => events(app, 'menu').length >= 2, 10000);
  // The check item turns on when chosen.
  clickIn(win, 20, 12);
  await new Promise((r) => setTimeout(r, 500));
  clickIn(win, 50, 74);
  await waitFor('the third menu event', () => events(app, 'menu').length >= 3, 10000);
  assert.deepEqual(events(app, 'menu'), ['open', 'open', 'autoplay']);
  await app.stop();
});

// create_default makes File > Quit (1), File (2), Edit > Cut (3), Copy (4), Paste (5), a
// separator (6), Select All (7), Edit (8), and the menu (9).
const DEFAULT = [['plugin:menu|create_default', {}]];

test('the default menu: Ctrl+Q ends the app in order, and its server with it', async () => {
  const { app, win } = await started({ calls: [...DEFAULT, ['plugin:menu|set_as_app_menu', { rid: 9 }]] });
  assert.deepEqual(replies(app).map((r) => r.value), [[9, 'item-9'], null]);
  const server = app.serverPid();
  typeKeys(win.id, 'ctrl+q');
  assert.deepEqual(await app.exited, { code: 0, signal: null });
  await waitFor('the server to end', () => !alive(server), 5000);
  assert.equal(await portOpen(), false);
});

// Select all in the first field, copy, move to the second, paste: with the keys `keys`.
async function copyAcross(app, win, [selectAll, copy, paste]) {
  typeKeys(win.id, 'Tab', selectAll, copy, 'Tab', paste);
  await waitFor('the pasted text', () => pageReports(app, (r) => r.kind === 'input' && r.id === 'b').length > 0, 10000);
  return pageReports(app, (r) => r.kind === 'input' && r.id === 'b').at(-1).value;
}

test('the default menu\'s Copy and Paste keys copy between two fields', async () => {
  const { app, win } = await started({ inputs: 'copied text', calls: [...DEFAULT, ['plugin:menu|set_as_window_menu', { rid: 9 }]] });
  assert.equal(await copyAcross(app, win, ['ctrl+a', 'ctrl+c', 'ctrl+v']), 'copied text');
  await app.stop();
});

test('standard entries on keys of the page\'s choosing copy and paste too', async () => {
  // Keys the web view has no use for itself: only the menu can copy and paste on them.
  const { app, win } = await started({
    inputs: 'by the menu',
    calls: [['plugin:menu|new', { kind: 'Menu', options: { items: [{ text: 'Clip', items: [
      { item: 'SelectAll' }, { item: 'Copy', accelerator: 'Ctrl+Shift+Y' }, { item: 'Paste', accelerator: 'CmdOrCtrl+Shift+U' }] }] } }],
    ['plugin:menu|set_as_window_menu', { rid: 5 }]],
  });
  assert.equal(await copyAcross(app, win, ['ctrl+a', 'ctrl+shift+y', 'ctrl+shift+u']), 'by the menu');
  await app.stop();
});

test('a pop-up menu at a point in the window, and the entry chosen there', async () => {
  const { app, win } = await started({
    listen: ['menu'],
    calls: [['plugin:menu|new', { kind: 'Menu', options: { items: [{ id: 'rename', text: 'Rename' }, { id: 'delete', text: 'Delete' }] } }],
      ['plugin:menu|popup', { rid: 3, at: { x: 200, y: 150 } }],
      ['plugin:menu|popup', { rid: 3, window: 'nope' }]],
  });
  assert.deepEqual(replies(app).map(({ ok, value, error }) => (ok ? value : error)),
    [[3, 'item-3'], null, 'window `nope` not found']);
  await new Promise((r) => setTimeout(r, 500));
  screenshot('root', path.join(SHOTS, 'popup.png'));
  // Its second entry, just under the point.
  clickIn(win, 230, 198);
  await waitFor('the menu event', () => events(app, 'menu').length >= 1, 10000);
  assert.deepEqual(events(app, 'menu'), ['delete']);
  await app.stop();
});
