// The example server's page, used with the keyboard: log in to TikTok with a sign-in already in
// the store, then clear it.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, SOURCE, cookieFile, makeBundle, portFree, portOpen, screenshot, signedInExample, tempDir, typeKeys, waitFor,
  stopAll, windowText,
} from './harness.mjs';
import { execFileSync } from 'node:child_process';

before(portFree);
afterEach(stopAll);

test('the example page signs in to TikTok and clears it again', async () => {
  const { app, main, home } = await signedInExample();
  assert.match(fs.readFileSync(cookieFile(home, 'tiktok'), 'utf8'), /\tsessionid\tfrom-the-store\n$/);
  await new Promise((r) => setTimeout(r, 500));
  screenshot(main.id, path.join(tempDir('shot'), 'example-signed-in.png'));

  // The focus is still on "Log in"; the next stop is TikTok's "Clear".
  typeKeys(main.id, 'Tab', 'Return');
  await waitFor('the cookie file to be removed', () => !fs.existsSync(cookieFile(home, 'tiktok')), 10000);
  await app.stop();
});

test('the example page\'s Window card shows the window, its theme and screen, and follows a resize', async () => {
  const app = new App(makeBundle({ server: path.join(SOURCE, 'examples') }), tempDir('home'));
  const main = await app.waitForWindow('Tessel');
  await app.waitFor('the server', () => portOpen());
  await new Promise((r) => setTimeout(r, 1000));
  const root = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  const [width, height] = [/Width: (\d+)/, /Height: (\d+)/].map((re) => re.exec(root)[1]);
  const card = (text) => /Title\s+Tessel\s+Size\s+(\d+) × (\d+)\s+Theme\s+(\w+)\s+Monitors\s+(.*)/.exec(text);
  const first = card(await windowText(main.id, card));
  assert.deepEqual(first.slice(1, 4), ['1100', '780', 'light']);
  assert.match(first[4], new RegExp(`^\\S+ ${width} × ${height} at 0, 0, scale 1 \\(this window\\)$`));
  screenshot(main.id, path.join(tempDir('shot'), 'example-window-card.png'));

  // Smaller by 200 × 100, as a user dragging its corner would make it.
  execFileSync('xdotool', ['windowsize', main.id, '900', '680']);
  const resized = card(await windowText(main.id, (text) => card(text)?.[1] !== '1100'));
  assert.ok(Number(resized[1]) < 1100 && Number(resized[2]) < 780, resized[0]);
  await app.stop();
});
