// Things dragged in from another program (a small GTK drag source standing in for a file
// manager or a browser): files reach the page with their content, on a drop zone and on a file
// input; an address stays an address.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, FIXTURES, findWindow, makeBundle, portFree, stopAll, tempDir, waitFor } from './harness.mjs';

before(portFree);
afterEach(stopAll);

const xdo = (...args) => execFileSync('xdotool', args.map(String));

// The drops page: a drop zone over the upper half, a file input over the lower.
async function dropsApp() {
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'drops-server') }), tempDir('home'));
  await app.waitForReport('the page', (e) => e.url === '/loaded');
  return { app, main: await app.waitForWindow('Tessel') };
}

// Drags what the source offers (`things`: paths or addresses) onto `fraction` of the window's
// height, moving in small steps as a hand would: the desktop's drag protocol needs motion to
// find the target. What the page reported, as `what` ('drop' or 'input').
async function dragOnto({ app, main }, things, fraction, what) {
  const source = spawn(process.env.TESSEL_DRAG_SOURCE, things, { stdio: 'ignore' });
  try {
    const win = await waitFor('the drag source', () => findWindow('drag source', source.pid));
    // Beside the app's window, which no window manager moves out of the way.
    xdo('windowmove', '--sync', win.id, main.width + 20, 100);
    await sleep(300);
    xdo('mousemove', '--window', win.id, 100, 100);
    xdo('mousedown', 1);
    for (let i = 1; i <= 12; i++) {
      xdo('mousemove', '--window', main.id, Math.round((main.width / 2) * i / 12), Math.round(main.height * fraction * i / 12));
      await sleep(60);
    }
    await sleep(300);
    xdo('mouseup', 1);
    const report = await app.waitForReport(`the page's ${what}`, (e) => e.url === `/report/${what}`, 10000);
    return JSON.parse(report.body);
  } finally {
    source.kill();
  }
}

test('a file dropped in from another program reaches the page with its content, on a drop zone and a file input', async () => {
  const file = path.join(tempDir('files'), 'notes.txt');
  fs.writeFileSync(file, 'dropped from outside\n');
  const running = await dropsApp();
  const expected = [{ name: 'notes.txt', text: 'dropped from outside\n' }];
  assert.deepEqual((await dragOnto(running, [file], 1 / 4, 'drop')).files, expected);
  assert.deepEqual((await dragOnto(running, [file], 3 / 4, 'input')).files, expected);
});

test('an address dragged in from another program still reaches the page as an address, with no file', async () => {
  const dropped = await dragOnto(await dropsApp(), ['https://www.example.org/article'], 1 / 4, 'drop');
  assert.match(dropped.uris, /^https:\/\/www\.example\.org\/article/);
  assert.deepEqual(dropped.files, []);
});
