// Benchmark server for the page bridge: its page times calls through window.__TESSEL__ against
// fetch() calls to this server that carry the same bodies, in one page in one run, and posts
// the figures back; they are appended as a JSON line to TESSEL_TEST_REPORT.
'use strict';
const fs = require('fs');
const http = require('http');

const PAGE = `<!doctype html><meta charset="utf-8"><title>bridge bench</title><p id="state">running</p><script>
const bridge = window.__TESSEL__;
const N = 1000, BATCH = 200, BIG_CALLS = 20;
const big = JSON.stringify({ event: 'bench', payload: 'x'.repeat(1 << 20) });

// Each way sends a body and waits for the small reply: a small call is plugin:app|version with
// no arguments against a POST of '{}' to /echo; a large one carries its arguments both ways.
const viaBridge = (args) => args ? bridge.invoke('plugin:event|emit', args) : bridge.invoke('plugin:app|version');
const viaFetch = (args) => fetch('/echo', { method: 'POST', body: args ? JSON.stringify(args) : '{}' }).then((r) => r.json());

async function sequential(call) {
  // The page's clock is coarse, so batches are timed, not single calls.
  const batches = [];
  for (let b = 0; b < N / BATCH; b++) {
    const t = performance.now();
    for (let i = 0; i < BATCH; i++) await call();
    batches.push((performance.now() - t) / BATCH);
  }
  return batches;
}
async function concurrent(call) {
  const t = performance.now();
  await Promise.all(Array.from({ length: N }, () => call()));
  return performance.now() - t;
}
async function large(call) {
  const args = JSON.parse(big);
  const times = [];
  for (let i = 0; i < BIG_CALLS; i++) {
    const t = performance.now();
    await call(args);
    times.push(performance.now() - t);
  }
  return times;
}

(async () => {
  const result = {};
  // Warm both ways first, then alternate them so neither always runs on a colder page.
  await sequential(viaBridge); await sequential(viaFetch);
  for (const [name, run] of [['sequential', sequential], ['concurrent', concurrent], ['large', large]]) {
    result[name] = { bridge: await run(viaBridge), fetch: await run(viaFetch) };
  }
  await fetch('/result', { method: 'POST', body: JSON.stringify(result) });
  document.getElementById('state').textContent = 'done';
})().catch((err) => fetch('/result', { method: 'POST', body: JSON.stringify({ error: String(err) }) }));
</script>`;

http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (d) => chunks.push(d));
  req.on('end', () => {
    if (req.method === 'POST' && req.url === '/echo') {
      // Read and parsed like the bridge reads a call, answered with a small JSON like plugin:app|version.
      JSON.parse(Buffer.concat(chunks).toString('utf8'));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      return res.end(JSON.stringify('0.1.0'));
    }
    if (req.method === 'POST' && req.url === '/result') {
      fs.appendFileSync(process.env.TESSEL_TEST_REPORT, Buffer.concat(chunks).toString('utf8') + '\n');
      return res.writeHead(204).end();
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(PAGE);
  });
}).listen(Number(process.env.PORT) || 3017, process.env.HOSTNAME || '127.0.0.1');
