// The page bridge against a same-origin fetch() to the local server, measured in one page in
// one run (bench/bridge-server): 1,000 sequential calls timed as 5 batches of 200, 1,000
// concurrent calls, and 20 calls with 1 MiB bodies. Prints one table; asserts nothing.
//
//   bench/bridge.sh [--runs N] [--bundle PATH/Carrowby Tessel.app]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, makeBundle, portFree, stopAll, tempDir } from '../tests/e2e/harness.mjs';
import { median } from './lib.mjs';

const BENCH = path.dirname(fileURLToPath(import.meta.url));
const opt = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(opt('--runs', 5));

async function once() {
  await portFree();
  const app = new App(makeBundle({ server: path.join(BENCH, 'bridge-server') }), tempDir('home'));
  try {
    const line = await app.waitFor('the figures', () => app.entries()[0], 180000);
    if (line.error) throw new Error(`the bench page failed: ${line.error}`);
    return line;
  } finally {
    await stopAll();
  }
}

const FIGURES = [
  ['1,000 sequential calls, per call', (r) => median(r.sequential.bridge), (r) => median(r.sequential.fetch), 0.25],
  ['1,000 concurrent calls, all', (r) => r.concurrent.bridge, (r) => r.concurrent.fetch, 0.25],
  ['a call with a 1 MiB body', (r) => median(r.large.bridge), (r) => median(r.large.fetch), 1.0],
];

const results = [];
for (let i = 0; i < runs; i++) {
  results.push(await once());
  const r = results.at(-1);
  console.error(`bridge: run ${i + 1}: ` + FIGURES.map(([name, b, f]) => `${name}: ${(b(r) / f(r)).toFixed(2)}×`).join(', '));
}

const ms = (v) => `${v.toFixed(v < 1 ? 3 : 1)} ms`;
const span = (list) => `${ms(median(list))} (${ms(Math.min(...list))}–${ms(Math.max(...list))})`;
console.log(`bundle: ${path.resolve(process.env.TESSEL_BUNDLE)}, ${runs} runs`);
console.log('| figure | bridge median (min–max) | fetch median (min–max) | ratio, median of runs | goal | met |');
console.log('|---|---|---|---|---|---|');
for (const [name, b, f, goal] of FIGURES) {
  const ratios = results.map((r) => b(r) / f(r));
  const ratio = median(ratios);
  console.log(`| ${name} | ${span(results.map(b))} | ${span(results.map(f))} | ${ratio.toFixed(2)}× ` +
    `(${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}) | ≤ ${goal.toFixed(2)}× | ${ratio <= goal ? 'yes' : 'no'} |`);
}
