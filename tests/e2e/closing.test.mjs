// Closing the app's window or quitting asks the page first (its beforeunload), as a browser
// does: a page with unsaved work keeps the window and the app when the user chooses to stay.
// The page's dialogs are the app's own windows, titled with its name.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, FIXTURES, alive, clickIn, makeBundle, portFree, portOpen, screenshot, stopAll, tempDir, typeKeys, waitFor,
  wmClose,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const NAME = 'Carrowby Tessel';
const SHOTS = process.env.TESSEL_SHOTS ?? tempDir('shots');
const pageReports = (app, kind) => app.entries().filter((e) => e.event === 'page' && e.kind === kind);

async function started(page, env = {}) {
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'closing-server') }), tempDir('home'), {
    env: { CLOSING_PAGE: page, ...env },
  });
  const win = await app.waitForWindow('Tessel');
  await app.waitFor('the page', () => pageReports(app, 'ready').length > 0);
  return { app, win, server: app.serverPid() };
}

// A dialog of the app's, other than `not` (one answered a moment ago).
const dialog = (app, not, title = NAME) =>
  app.waitFor(`a dialog titled "${title}"`, () => {
    const found = app.window(title);
    return found && found.id !== not?.id ? found : undefined;
  }, 10000);

async function ended(app, server) {
  assert.deepEqual(await app.ended(), { code: 0, signal: null });
  await waitFor('the server to end', () => !alive(server), 5000);
  assert.equal(await portOpen(), false);
}

// Typed as a user would until the page has it: a window just shown may not take keys yet.
// NB: the engine takes a click only after the pointer has moved over the page, and the last
// test's app may have left the pointer where the click goes.
async function typeUnsaved(app, win) {
  for (let tries = 0; pageReports(app, 'unsaved').length === 0; ++tries) {
    assert.ok(tries < 10, `the page never got the typing\n${app.stderr}`);
    execFileSync('xdotool', ['mousemove', '--window', win.id, '10', String(200 + tries * 20)]);
    await sleep(200);
    clickIn(win, Math.floor(win.width / 2), 200 + tries * 20);
    typeKeys(win.id, 'a', 'b', 'c');
    await sleep(1000);
  }
}

const ENTRIES = [
  ['the desktop\'s close', (win) => wmClose(win.id)],
  ['Ctrl+W', (win) => typeKeys(win.id, 'ctrl+w')],
  ['Ctrl+Q', (win) => typeKeys(win.id, 'ctrl+q')],
  ['the menu\'s Quit', async (win) => {
    clickIn(win, 20, 12);
    await sleep(500);
    clickIn(win, 50, 48);
  }, { CLOSING_MENU: '1' }],
];

for (const [how, close, env] of ENTRIES) {
  test(`${how} asks a page with unsaved work: Stay keeps the app, Leave ends it`, async () => {
    const { app, win, server } = await started('draft', env);
    await typeUnsaved(app, win);

    await close(win);
    const asked = await dialog(app);
    if (how === 'the desktop\'s close') screenshot('root', path.join(SHOTS, 'closing-dialog.png'));
    typeKeys(asked.id, 'Escape');
    await app.waitFor('the dialog to go', () => !app.window(NAME), 10000);
    // Stayed: the window, the app and its server.
    await sleep(1000);
    assert.ok(app.window('Tessel'), 'the main window stays');
    assert.equal(app.proc.exitCode, null);
    assert.ok(alive(server));

    await close(win);
    typeKeys((await dialog(app, asked)).id, 'Return');
    await ended(app, server);
  });
}

test('a page that does not ask closes at once', async () => {
  const { app, win, server } = await started('plain');
  clickIn(win);
  typeKeys(win.id, 'ctrl+w');
  await ended(app, server);
});

test('a page that keeps Ctrl+W for itself keeps its window; the desktop\'s close still closes it', async () => {
  const { app, win, server } = await started('plain', { CLOSING_KEEP_CTRL_W: '1' });
  clickIn(win);
  typeKeys(win.id, 'ctrl+w');
  await app.waitFor('the page to have the key', () => pageReports(app, 'kept').length === 1);
  await sleep(1000);
  assert.ok(app.window('Tessel'), 'the window stays');
  assert.equal(app.proc.exitCode, null);
  wmClose(win.id);
  await ended(app, server);
});

test('alert, confirm and prompt are dialogs titled with the app\'s name', async () => {
  const { app } = await started('dialogs');
  const cases = [
    [['Return'], null],
    [['Return'], true],
    [['Escape'], false],
    [['ctrl+a', 'n', 'e', 'w', 'Return'], 'new'],
    [['Escape'], null],
  ];
  let last;
  for (const [i, [keys, value]] of cases.entries()) {
    last = await dialog(app, last);
    if (i === 0) screenshot('root', path.join(SHOTS, 'alert.png'));
    typeKeys(last.id, ...keys);
    const answer = await app.waitFor(`answer ${i}`, () => pageReports(app, 'answer').find((r) => r.i === i), 10000);
    assert.deepEqual(answer.value, value, `answer ${i}`);
  }
  await app.stop();
});

// A frame of another origin that shows a dialog again as soon as one is answered: its dialogs
// name it, never passing for the app's, and from the third in a row the user may stop them, as
// browsers offer; else the window could never close.
test('a frame that keeps showing dialogs is named in them, can be stopped, and its window then closes', async () => {
  const { app, win, server } = await started('flood');
  const FRAME = `localhost \u2014 ${NAME}`;
  let last;
  for (let i = 0; i < 2; ++i) {
    last = await dialog(app, last, FRAME);
    typeKeys(last.id, 'Return');
  }
  last = await dialog(app, last, FRAME);
  screenshot(last.id, path.join(SHOTS, 'dialog-flood.png'));
  typeKeys(last.id, 'alt+d', 'Return');
  await sleep(1500);
  assert.equal(app.window(FRAME), undefined, 'no dialog once stopped');
  assert.equal(app.window(NAME), undefined);
  wmClose(win.id);
  await ended(app, server);
});
