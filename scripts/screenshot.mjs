// The README's and the metainfo's picture of the main window: the example server's page after a
// sign-in to TikTok, as the end-to-end test of the example page makes one (a session cookie
// already in the store, so no site is needed), taken from the running app.
//
//   scripts/screenshot.sh [output.png]    (docs/main-window.png by default)
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  App, SOURCE, cookieFile, makeBundle, portFree, portOpen, screenshot, seedCookies, stopAll, tempDir, typeKeys, waitFor,
} from '../tests/e2e/harness.mjs';
import fs from 'node:fs';

const out = path.resolve(process.argv[2] ?? path.join(SOURCE, 'docs/main-window.png'));
await portFree();
const home = tempDir('home');
seedCookies(home, [{ name: 'sessionid', value: 'from-the-store', host: '.tiktok.com', secure: true }]);
const app = new App(makeBundle({ server: path.join(SOURCE, 'examples') }), home);
try {
  const main = await app.waitForWindow('Tessel');
  await app.waitFor('the server', () => portOpen());
  await sleep(2000);
  // Tab order: Facebook's two buttons, then TikTok's "Log in".
  typeKeys(main.id, 'Tab', 'Tab', 'Tab', 'Return');
  await waitFor('the TikTok cookie file', () => fs.existsSync(cookieFile(home, 'tiktok')), 15000);
  await waitFor('the login window to close', () => !app.window('Log in to TikTok'), 10000);
  // The focus ring off the button, and the page's last update drawn.
  typeKeys(main.id, 'Escape');
  await sleep(1000);
  screenshot(main.id, out);
  console.log(out);
} finally {
  await stopAll();
}
