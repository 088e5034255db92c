// What a login window costs in memory: PSS of the app's processes (the server left out) with the
// main window alone, and with a login window open on a sign-in page served over HTTPS by the
// fake site. Runs inside the private network of tests/e2e/private-net.sh; bench/login-memory.sh
// starts it there. Prints one table; asserts nothing.
//
//   bench/login-memory.sh [--runs N] [--bundle PATH/Carrowby Tessel.app]
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { bridgeApp, portFree, stopAll } from '../tests/e2e/harness.mjs';
import { startSite } from '../tests/e2e/site.mjs';
import { median, pssKb, tree } from './lib.mjs';

const SETTLE_MS = 3000;
const opt = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const runs = Number(opt('--runs', 5));

// A sign-in page of the usual shape: a form, a stylesheet and some script.
const SIGN_IN = `<!doctype html><meta charset="utf-8"><title>Sign in</title>
<style>body{font:16px sans-serif;max-width:360px;margin:40px auto}input,button{display:block;width:100%;margin:8px 0;padding:10px}</style>
<h1>Log in</h1><form><input name="user" placeholder="Phone, email or username"><input type="password" placeholder="Password">
<button>Log in</button><button type="button">Continue with Google</button></form>
<script>${'window.f' + Array.from({ length: 400 }, (_, i) => `${i}=function(a){return a*${i}+String(a).length}`).join(';window.f')};
fetch('/loaded');</script>`;

// The app's processes but the server, with their PSS, once the pages have settled.
async function sample(app) {
  await sleep(SETTLE_MS);
  const procs = tree(app.proc.pid, [app.serverPid()]);
  const byName = {};
  let total = 0;
  for (const p of procs) {
    const kb = pssKb(p.pid);
    total += kb;
    byName[p.comm] = (byName[p.comm] ?? 0) + kb;
  }
  return { total, byName, webProcesses: procs.filter((p) => p.comm.startsWith('WebKitWebProces')).length };
}

async function once(withLogin, site) {
  await portFree();
  const app = bridgeApp({ calls: withLogin ? [['open_login', { platform: 'tiktok' }]] : [] });
  try {
    await app.waitForReport('the main page', (e) => e.kind === 'done');
    if (withLogin) {
      const seen = site.requests.length;
      await app.waitFor('the sign-in page', () => site.requests.slice(seen).some((r) => r.url === '/loaded'));
    }
    return await sample(app);
  } finally {
    await stopAll();
  }
}

const site = await startSite((req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(req.url === '/login' ? SIGN_IN : 'ok');
});
const results = { main: [], login: [] };
for (let i = 0; i < runs; i++) {
  results.main.push(await once(false, site));
  results.login.push(await once(true, site));
  console.error(`login-memory: run ${i + 1}: main ${(results.main.at(-1).total / 1024).toFixed(1)} MB, ` +
    `with login ${(results.login.at(-1).total / 1024).toFixed(1)} MB`);
}
await site.close();

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
const row = (label, list) => {
  const totals = list.map((r) => r.total);
  return `| ${label} | ${mb(median(totals))} (${mb(Math.min(...totals))}–${mb(Math.max(...totals))}) | ${list[0].webProcesses} |`;
};
console.log(`bundle: ${path.resolve(process.env.TESSEL_BUNDLE)}, ${runs} runs each`);
console.log('| app processes, server left out | PSS median (min–max) | web processes |');
console.log('|---|---|---|');
console.log(row('main window alone', results.main));
console.log(row('main window and a login window', results.login));
console.log(`| the login window's cost | ${mb(median(results.login.map((r) => r.total)) - median(results.main.map((r) => r.total)))} | |`);
console.log('\nby process, median run with the login window:');
const mid = [...results.login].sort((a, b) => a.total - b.total)[Math.floor(results.login.length / 2)];
for (const [name, kb] of Object.entries(mid.byName).sort((a, b) => b[1] - a[1])) console.log(`  ${name}: ${mb(kb)}`);
