// The README's and the metainfo's picture of the main window: the example server's page after a
// sign-in to TikTok, as the end-to-end test of the example page makes one (a session cookie
// already in the store, so no site is needed), taken from the running app.
//
//   scripts/screenshot.sh [output.png]    (docs/main-window.png by default)
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { SOURCE, portFree, screenshot, signedInExample, stopAll, typeKeys } from '../tests/e2e/harness.mjs';

const out = path.resolve(process.argv[2] ?? path.join(SOURCE, 'docs/main-window.png'));
await portFree();
try {
  const { main } = await signedInExample();
  // The focus ring off the button, and the page's last update drawn.
  typeKeys(main.id, 'Escape');
  await sleep(1000);
  screenshot(main.id, out);
  console.log(out);
} finally {
  await stopAll();
}
