// One large download from the app's server: saved through the main window (the page follows an
// attachment link), then fetched by curl from the same server into the same folder. Prints the
// two throughputs, their ratio, and the UI process's RSS and PSS before and at most during the
// window's download. Asserts nothing; bench/download.sh runs it.
//
//   bench/download.sh [--mib N] [--screenshot FILE.png] [--bundle PATH/Carrowby Tessel.app]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, FIXTURES, PORT, makeBundle, portFree, screenshot, stopAll, tempDir } from '../tests/e2e/harness.mjs';
import { CLK_TCK, pssKb, tree } from './lib.mjs';

const SETTLE_MS = 3000;
const opt = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const bytes = Number(opt('--mib', 1024)) * 1024 * 1024;
const shot = opt('--screenshot');

// CPU seconds of the app's processes (the server left out), by name.
function cpu(app) {
  const out = {};
  for (const p of tree(app.proc.pid, [app.serverPid()])) out[p.comm] = (out[p.comm] ?? 0) + p.ticks / CLK_TCK;
  return out;
}

function rssKb(pid) {
  const m = /^VmRSS:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

await portFree();
const home = tempDir('home');
const folder = path.join(home, 'Downloads');
const gate = path.join(home, 'go');
const app = new App(makeBundle({ server: path.join(FIXTURES, 'downloads-server') }), home, {
  env: {
    DOWNLOADS_PLAN: JSON.stringify([{ href: `/big/window.bin?bytes=${bytes}`, download: null }]),
    DOWNLOADS_GATE: gate,
    XDG_CONFIG_HOME: '',
  },
});
try {
  await app.waitForReport('the main page', (e) => e.url === '/loaded');
  await sleep(SETTLE_MS);
  const ui = app.proc.pid;
  const before = { rss: rssKb(ui), pss: pssKb(ui) };
  const peak = { ...before };
  const cpuBefore = cpu(app);
  fs.writeFileSync(gate, '');
  const start = (await app.waitForReport('the download to start', (e) => e.event === 'big-start')).at;
  // The bar as it shows a running download.
  if (shot) setTimeout(() => screenshot(app.window('Tessel').id, path.resolve(shot)), 1500);
  await app.waitFor('the window\'s download to be saved', () => {
    peak.rss = Math.max(peak.rss, rssKb(ui));
    peak.pss = Math.max(peak.pss, pssKb(ui));
    return app.stderr.includes('download saved: ');
  }, 600000);
  const windowSeconds = (Date.now() - start) / 1000;
  const cpuAfter = cpu(app);
  const saved = fs.statSync(path.join(folder, 'window.bin')).size;
  fs.rmSync(path.join(folder, 'window.bin'));
  const after = { rss: rssKb(ui), pss: pssKb(ui) };

  const curl = execFileSync('curl', ['-sS', '-o', path.join(folder, 'curl.bin'), '-w', '%{time_total} %{size_download}',
    `http://127.0.0.1:${PORT}/big/curl.bin?bytes=${bytes}`], { encoding: 'utf8' }).split(' ').map(Number);
  fs.rmSync(path.join(folder, 'curl.bin'));

  const mbps = (n, s) => `${(n / s / 1024 / 1024).toFixed(0)} MiB/s`;
  const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
  console.log(`bundle: ${path.resolve(process.env.TESSEL_BUNDLE)}, ${bytes / 1024 / 1024} MiB`);
  console.log('| | time | throughput |');
  console.log('|---|---|---|');
  console.log(`| the app's window | ${windowSeconds.toFixed(2)} s | ${mbps(saved, windowSeconds)} |`);
  console.log(`| curl | ${curl[0].toFixed(2)} s | ${mbps(curl[1], curl[0])} |`);
  console.log(`| ratio (window / curl) | | ${((saved / windowSeconds) / (curl[1] / curl[0])).toFixed(2)}× |`);
  console.log('| UI process | RSS | PSS |');
  console.log('|---|---|---|');
  console.log(`| idle, before | ${mb(before.rss)} | ${mb(before.pss)} |`);
  console.log(`| most, during | ${mb(peak.rss)} (+${mb(peak.rss - before.rss)}) | ${mb(peak.pss)} (+${mb(peak.pss - before.pss)}) |`);
  console.log(`| after | ${mb(after.rss)} (+${mb(after.rss - before.rss)}) | ${mb(after.pss)} (+${mb(after.pss - before.pss)}) |`);
  console.log('| CPU during the window\'s download | seconds |');
  console.log('|---|---|');
  for (const [name, after] of Object.entries(cpuAfter))
    console.log(`| ${name} | ${(after - (cpuBefore[name] ?? 0)).toFixed(2)} |`);
  if (saved !== bytes) console.log(`NB: the window saved ${saved} bytes of ${bytes}`);
} finally {
  await stopAll();
}
