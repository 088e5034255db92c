// A page whose web process ends under it (killed, as the kernel kills for memory, or aborted):
// the window says so in a page of the app's own instead of a frozen picture, and Reload or F5
// brings the page back, bridge and all.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, FIXTURES, makeBundle, portFree, screenshot, stopAll, tempDir, typeKeys, webProcesses,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const LOADED = '/loaded?at=%2F&name=Carrowby%20Tessel';
const SHOTS = process.env.TESSEL_SHOTS ?? tempDir('shots');

test('a page whose web process is killed or aborts is shown ended, and Reload or F5 brings it back', async () => {
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), tempDir('home'), {
    env: { LINKS_PAGE: 'bridge' },
  });
  const win = await app.waitForWindow('Tessel');
  const loads = () => app.entries().filter((e) => e.event === 'request' && e.url === LOADED).length;
  const ended = () => app.stderr.split('\n').filter((l) => l.startsWith('the page in window `main` ')).length;
  await app.waitFor('the page to call the bridge', () => loads() === 1);

  for (const [signal, reload] of [['SIGKILL', 'Return'], ['SIGABRT', 'F5']]) {
    const was = ended();
    const pages = webProcesses(app);
    assert.ok(pages.length > 0, 'a web process for the page');
    for (const [pid] of pages) process.kill(pid, signal);
    await app.waitFor(`the window to say its page ended (${signal})`, () => ended() === was + 1, 10000);
    assert.match(app.stderr, /the page in window `main` crashed/);
    if (signal === 'SIGKILL') {
      await sleep(1500);  // drawn
      screenshot(win.id, path.join(SHOTS, 'ended-page.png'));
    }
    // Its Reload button has the focus; F5 works as well.
    const before = loads();
    for (let tries = 0; loads() === before && tries < 20; ++tries) {
      typeKeys(win.id, reload);
      await sleep(500);
    }
    await app.waitFor(`the page back, with its bridge, after ${reload}`, () => loads() === before + 1, 10000);
  }
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});
