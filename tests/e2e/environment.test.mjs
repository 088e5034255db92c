// What the app passes on of its environment. The variables it sets for its web engine (on a
// machine without a GPU render node) reach the engine's processes only: the server and the
// programs it opens for the user get the environment the app was started with, a value the user
// had set as the user set it.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, FIXTURES, clickIn, environOf, fakeDesktopApp, makeBundle, portFree, stopAll, tempDir, webProcesses,
} from './harness.mjs';

before(portFree);
afterEach(stopAll);

const ENGINE = ['GSK_RENDERER', 'GDK_DEBUG', 'WEBKIT_DISABLE_DMABUF_RENDERER', 'WEBKIT_WEB_RENDER_DEVICE_FILE'];
const engineVariables = (env) => Object.fromEntries(ENGINE.filter((n) => n in env).map((n) => [n, env[n]]));
const softwareOnly = !(fs.existsSync('/dev/dri') && fs.readdirSync('/dev/dri').some((n) => n.startsWith('renderD')));
const environOfPid = (pid) => environOf(fs.readFileSync(`/proc/${pid}/environ`, 'utf8'));

for (const [name, user] of [
  ['none set by the user', {}],
  ['GDK_DEBUG and WEBKIT_DISABLE_DMABUF_RENDERER set by the user',
    { GDK_DEBUG: 'nograbs', WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
]) {
  test(`the engine's variables, ${name}: the server and an opened program get the user's`, async () => {
    const home = tempDir('home');
    const opened = fakeDesktopApp(home, ['x-scheme-handler/https']);
    const app = new App(makeBundle({ server: path.join(FIXTURES, 'links-server') }), home, {
      // Only what this case sets; the handler is found through HOME, as on a desktop.
      env: { ...Object.fromEntries(ENGINE.map((n) => [n, undefined])), ...user,
        XDG_CONFIG_HOME: '', XDG_DATA_HOME: '', XDG_DATA_DIRS: '/usr/share' },
    });
    const requests = () => app.entries().filter((e) => e.event === 'request').map((e) => e.url);
    // The page's own unasked navigations are over before the click.
    await app.waitFor('the page\'s own navigations', () => requests().some((u) => u.startsWith('/timers-done')));
    assert.deepEqual(engineVariables(environOfPid(app.serverPid())), user);

    const win = await app.waitForWindow('Tessel');
    // The second of five bands: a plain link out, to the stand-in browser.
    clickIn(win, Math.floor(win.width / 2), Math.floor(win.height * 3 / 10));
    await app.waitFor('the link to be opened', () => opened().includes('https://www.example.org/plain?y=2'), 10000);
    assert.deepEqual(engineVariables(opened.environment()), user);

    // The engine's processes still read what was set for them.
    if (softwareOnly) {
      const [[pid]] = webProcesses(app);
      const web = environOfPid(pid);
      assert.deepEqual(ENGINE.filter((n) => !(n in web)), []);
      assert.ok(web.GDK_DEBUG.split(':').includes('gl-disable'), web.GDK_DEBUG);
      if (user.GDK_DEBUG) assert.ok(web.GDK_DEBUG.split(':').includes(user.GDK_DEBUG), web.GDK_DEBUG);
    }
  });
}
