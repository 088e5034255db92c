// How soon the main window follows its server: from the server's end to the window saying so,
// and from the server's listening to the front end shown. Prints one table; asserts nothing.
//
//   bench/server-watch.sh [--runs N] [--bundle PATH/Carrowby Tessel.app]
import path from 'node:path';
import { App, FIXTURES, makeBundle, portFree, stopAll, tempDir, waitFor, windowShows } from '../tests/e2e/harness.mjs';
import { median } from './lib.mjs';

const opt = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(opt('--runs', 3));
const bundle = makeBundle({ server: path.join(FIXTURES, 'watch-server') });

async function once() {
  await portFree();
  // Listening late enough that the starting page is up first.
  const app = new App(bundle, tempDir('home'), { env: { WATCH_MODE: 'late:2000' } });
  try {
    const load = await app.waitForReport('the front end', (e) => e.url === '/report?event=load', 30000);
    const listening = app.entries().find((e) => e.event === 'listening');
    const pid = app.serverPid();
    process.kill(pid, 'SIGKILL');
    const killed = Date.now();
    await waitFor('the app to say so on stderr', () => app.stderr.includes('the server stopped'), 5000, 2);
    const told = Date.now();
    await windowShows(app, 'The server stopped', 5000);
    return { toFrontEnd: load.at - listening.at, toStderr: told - killed, toPage: Date.now() - killed };
  } finally {
    await stopAll();
  }
}

const results = [];
for (let i = 0; i < runs; i++) {
  results.push(await once());
  console.error(`server-watch: run ${i + 1}: ${JSON.stringify(results.at(-1))}`);
}
const row = (label, key) => {
  const all = results.map((r) => r[key]);
  return `| ${label} | ${median(all)} ms (${Math.min(...all)}–${Math.max(...all)}) |`;
};
console.log(`bundle: ${path.resolve(process.env.TESSEL_BUNDLE)}, ${runs} runs`);
console.log('| figure | median (min–max) |');
console.log('|---|---|');
console.log(row('server killed → the app knows it (its stderr line)', 'toStderr'));
console.log(row('server killed → the window shows the stopped page (read by copying its text)', 'toPage'));
console.log(row('server listening → the front end loaded (the page\'s load event at the server)', 'toFrontEnd'));
