// A browser's keys in the app's own window, typed as a user would: reload, back and forward
// (keys and the mouse's buttons), zoom, find, print. The page sees each key first, and a key it
// keeps (preventDefault) does nothing more.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, FIXTURES, clickIn, makeBundle, portFree, screenshot, stopAll, tempDir, typeKeys, xWindows } from './harness.mjs';

before(portFree);
afterEach(stopAll);

const SHOTS = process.env.TESSEL_SHOTS ?? tempDir('shots');

function started({ home = tempDir('home'), env = {} } = {}) {
  return new App(makeBundle({ server: path.join(FIXTURES, 'keys-server') }), home, { env });
}

const reports = (app, kind) => app.entries().filter((e) => e.event === 'page' && e.kind === kind);

// What the page has told so far.
function seen(app) {
  const shown = reports(app, 'shown');
  return {
    shown: shown.length,
    at: shown.at(-1)?.path,
    width: Number(reports(app, 'width').at(-1)?.width),
    selection: reports(app, 'selection').at(-1)?.text,
    keys: reports(app, 'key').length,
  };
}

async function mainWindow(app) {
  const win = await app.waitForWindow('Tessel');
  await app.waitFor('the page to show with its width', () => seen(app).shown > 0 && seen(app).width > 0);
  return win;
}

const keys = (...k) => (win) => typeKeys(win.id, ...k);
const xdotool = (win, ...args) => {
  execFileSync('xdotool', ['windowfocus', '--sync', win.id]);
  execFileSync('xdotool', ['mousemove', '--window', win.id, String(win.width / 2), String(win.height * 3 / 4), ...args]);
};
const button = (n) => (win) => xdotool(win, 'click', String(n));
const ctrlWheel = (n) => (win) => xdotool(win, 'keydown', 'ctrl', 'click', String(n), 'keyup', 'ctrl');

const reloaded = (was, now) => now.shown > was.shown && now.at === was.at;
const narrower = (was, now) => now.width < was.width;
const wider = (was, now) => now.width > was.width;
const at = (where) => (was, now) => now.shown > was.shown && now.at === where;

// In order, on one window: each row's effect is judged against what the page said before it.
const ROWS = [
  ['F5 reloads', keys('F5'), reloaded],
  ['Ctrl+R reloads', keys('ctrl+r'), reloaded],
  ['Shift+F5 reloads from the server', keys('shift+F5'), reloaded],
  ['Ctrl+Shift+R reloads from the server', keys('ctrl+shift+r'), reloaded],
  ['Ctrl+plus zooms in', keys('ctrl+plus'), narrower],
  ['Ctrl+minus zooms out', keys('ctrl+minus'), wider],
  ['Ctrl+minus again, below 100%', keys('ctrl+minus'), wider],
  ['Ctrl+0 goes back to 100%', keys('ctrl+0'), (was, now, first) => now.width === first.width],
  ['Ctrl+wheel up zooms in', ctrlWheel(4), narrower],
  ['Ctrl+wheel down zooms out', ctrlWheel(5), wider],
  ['a click on the link leaves the page', (win) => clickIn(win, win.width / 2, 40), at('/second')],
  ['Alt+Left goes back', keys('alt+Left'), at('/')],
  ['Alt+Right goes forward', keys('alt+Right'), at('/second')],
  ['the mouse\'s back button', button(8), at('/')],
  ['the mouse\'s forward button', button(9), at('/second')],
  ['Ctrl+F, a word and Enter find it, whatever its case', keys('ctrl+f', 'z', 'e', 'b', 'r', 'a', 'Return'),
    (was, now) => now.selection === 'Zebra'],
  ['Escape closes the find bar: keys go to the page again', keys('Escape', 'k'), (was, now) => now.keys > was.keys],
];

test('browser keys act on the app\'s page', async () => {
  const app = started();
  const win = await mainWindow(app);
  const first = seen(app);
  for (const [what, act, effect] of ROWS) {
    const was = seen(app);
    if (what.startsWith('Escape')) screenshot(win.id, path.join(SHOTS, 'keys-find.png'));
    act(win);
    await app.waitFor(what, () => effect(was, seen(app), first), 10000);
  }
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});

test('a key the page keeps is not the browser\'s', async () => {
  const app = started({ env: { KEYS_PREVENT: '1' } });
  const win = await mainWindow(app);
  typeKeys(win.id, 'F5');
  await app.waitForReport('the page to keep F5', (e) => e.kind === 'prevented');
  // The page lets the next one go.
  typeKeys(win.id, 'F5');
  await app.waitFor('the reload', () => seen(app).shown === 2);
  const loads = app.entries().filter((e) => e.event === 'request' && e.url === '/');
  assert.equal(loads.length, 2, JSON.stringify(loads));
  assert.equal(reports(app, 'prevented').length, 1);
});

// No folder of the user's has ever been the working folder here; GTK would print there.
test('a print to a file goes to the Documents folder, named after the page', async (t) => {
  const ways = [
    ['window.print()', keys('p')],
    ['Ctrl+P', keys('ctrl+p')],
    ['Ctrl+P on a page that calls print() on it too: one dialog', keys('ctrl+p'), { KEYS_PRINT_ON_CTRL_P: '1' }],
  ];
  for (const [how, act, env = {}] of ways) {
    await t.test(how, async () => {
      const home = tempDir('home');
      fs.mkdirSync(path.join(home, '.config'), { recursive: true });
      fs.writeFileSync(path.join(home, '.config/user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
      fs.mkdirSync(path.join(home, 'Papers'));
      const app = started({ home, env: { XDG_CONFIG_HOME: '', ...env } });
      const win = await mainWindow(app);
      act(win);
      // Listed before it is mapped, at 1x1.
      const dialog = await app.waitFor('the print dialog', () => app.window('Print')?.width > 100 && app.window('Print'));
      screenshot(dialog.id, path.join(SHOTS, `keys-print-${how.replace(/\W/g, '')}.png`));
      assert.equal(xWindows().filter((w) => w.title === 'Print').length, 1);
      // The file printer, then Print, as a user would pick them; Print answers once a printer
      // is chosen.
      clickIn(dialog, 86, 90);
      const pdf = path.join(home, 'Papers', 'Keys home.pdf');
      const printed = () => fs.existsSync(pdf) && fs.readFileSync(pdf).subarray(0, 5).toString() === '%PDF-';
      for (let i = 0; i < 30 && !printed(); i++) {
        if (app.window('Print')) clickIn(dialog, dialog.width - 45, dialog.height - 29);
        await sleep(500);
      }
      assert.ok(printed(), `no PDF at ${pdf}; the home holds ${fs.readdirSync(home)}\n${app.stderr}`);
      assert.deepEqual(fs.readdirSync(home).filter((f) => f.endsWith('.pdf')), []);
      // No second dialog stays behind.
      await app.waitFor('the dialog to close', () => !app.window('Print'));
      const { code, signal } = await app.stop();
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    });
  }
});
