// e2e: private network
// Pages the app does not serve get no bridge, and the sign-in sites' pages run in a web process
// of their own. The process is checked from outside: each page carries a text of its own, which
// is looked for in the memory of every web process of the app.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import { bridgeApp, pageReports, portFree, stopAll, webProcesses } from './harness.mjs';
import { startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

// Which of `texts` the process holds in its writable or anonymous memory, as Latin-1 or UTF-16
// (the engine keeps a string in either). Only pages present in memory are read: the engine
// reserves gigabytes it never touches. The environment is left out: every process of the app
// inherits the test's.
function textsInMemory(pid, texts) {
  const needles = texts.map((t) => [t, Buffer.from(t, 'latin1'), Buffer.from(t, 'utf16le')]);
  const found = new Set();
  const PAGE = 4096;
  const BLOCK = 16384;  // pagemap entries read at once
  const mem = fs.openSync(`/proc/${pid}/mem`, 'r');
  const pagemap = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  const entries = Buffer.alloc(8 * BLOCK);
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const [envStart, envEnd] = stat.slice(stat.lastIndexOf(')') + 2).split(' ').slice(47, 49).map(Number);
  const scan = (at, len) => {
    const buf = Buffer.alloc(len);
    let n = 0;
    try {
      n = fs.readSync(mem, buf, 0, len, at);
    } catch {
      return;
    }
    const chunk = buf.subarray(0, n);
    if (at < envEnd && at + n > envStart) chunk.fill(0, Math.max(0, envStart - at), Math.min(n, envEnd - at));
    for (const [t, a, w] of needles) if (!found.has(t) && (chunk.includes(a) || chunk.includes(w))) found.add(t);
  };
  try {
    // Regions with nothing resident are skipped whole.
    const regions = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/);
    for (const region of regions) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+[ \t]*(.*)$/m.exec(region);
      const rss = Number(/^Rss:\s+(\d+) kB/m.exec(region)?.[1] ?? 0);
      // The engine's code and read-only data hold no page text.
      if (!m || rss === 0 || !m[3].startsWith('r') || (m[4].startsWith('/') && !m[3].includes('w')) || m[4] === '[vvar]') continue;
      const start = parseInt(m[1], 16);
      const end = parseInt(m[2], 16);
      for (let block = start; block < end; block += PAGE * BLOCK) {
        const pages = Math.min(BLOCK, (end - block) / PAGE);
        fs.readSync(pagemap, entries, 0, 8 * pages, (block / PAGE) * 8);
        // Runs of pages present in memory (or swapped out), each read with a little past its end
        // so that a text across a run's end is still seen whole.
        for (let i = 0; i < pages;) {
          if ((entries[8 * i + 7] & 0xc0) === 0) { i++; continue; }
          let j = i;
          while (j < pages && (entries[8 * j + 7] & 0xc0) !== 0) j++;
          const at = block + i * PAGE;
          scan(at, Math.min((j - i) * PAGE + 512, end - at));
          i = j;
        }
      }
    }
  } finally {
    fs.closeSync(mem);
    fs.closeSync(pagemap);
  }
  return texts.filter((t) => found.has(t));
}

test('a sign-in site\'s page has no bridge and runs in another web process than the app\'s pages', async () => {
  const siteText = `sign-in-page-${randomUUID()}`;
  const mainText = `app-page-${randomUUID()}`;
  const site = await startSite((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    const report = `fetch('/report?where=' + encodeURIComponent(location.href) + '&bridge=' + typeof window.__TESSEL__)`;
    if (req.url === '/login') return res.end(`<!doctype html><title>Sign in</title><script>window.held = '${siteText}';${report};</script>`);
    // A frame of the site inside the app's own page.
    if (req.url === '/framed') return res.end(`<!doctype html><script>${report}.then(() => parent.postMessage('frame-done', '*'));</script>`);
    res.end('ok');
  });
  const app = bridgeApp({ listen: [mainText], calls: [['open_login', { platform: 'tiktok' }]], frame: 'https://www.tiktok.com/framed' });
  const reply = await app.waitForReport('the open_login reply', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, null]);
  await app.waitForReport('the main page to finish', (e) => e.kind === 'done');
  const reports = await app.waitFor('both site pages to report', () => {
    const r = site.requests.filter((q) => q.url.startsWith('/report')).map((q) => Object.fromEntries(new URL(q.url, 'https://x').searchParams));
    return r.length >= 2 && r;
  });
  assert.deepEqual(reports.map((r) => [r.where, r.bridge]).sort(),
    [['https://www.tiktok.com/framed', 'undefined'], ['https://www.tiktok.com/login', 'undefined']]);
  // The app's own page has the bridge: it listened and called.
  assert.ok(pageReports(app, (e) => e.kind === 'listening' && e.name === mainText).length === 1);

  const web = webProcesses(app);
  const holding = web.map(([pid]) => ({ pid, texts: textsInMemory(pid, [siteText, mainText]) }));
  const withSite = holding.filter((p) => p.texts.includes(siteText));
  const withMain = holding.filter((p) => p.texts.includes(mainText));
  assert.ok(withSite.length >= 1 && withMain.length >= 1, JSON.stringify(holding));
  assert.deepEqual(withSite.filter((p) => p.texts.includes(mainText)), [], JSON.stringify(holding));
  await app.stop();
});
