// Benchmark server: serves a small app page whose load event is posted back, and tells the
// benchmark driver about its start and that post over the Unix socket named by
// BENCH_REPORT_SOCKET (the app hands its environment on whole, so both ways of starting it see it).
'use strict';
const http = require('http');
const net = require('net');
const { performance } = require('perf_hooks');

const now = () => performance.timeOrigin + performance.now();

let channel = null;
const pending = [];
function report(entry) {
  const line = JSON.stringify({ pid: process.pid, ...entry }) + '\n';
  if (channel) channel.write(line);
  else pending.push(line);
}
if (process.env.BENCH_REPORT_SOCKET) {
  const sock = net.connect(process.env.BENCH_REPORT_SOCKET, () => {
    channel = sock;
    for (const line of pending.splice(0)) sock.write(line);
  });
  // The driver may be gone; the server must keep serving whatever happens to the channel.
  sock.on('error', () => {});
  sock.unref();
}

// timeOrigin is when this process started, so the driver sees how long the spawn took.
report({ event: 'start', timeOrigin: performance.timeOrigin, at: now() });

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Bench</title>
<link rel="stylesheet" href="/app.css"></head>
<body><header><h1>Library</h1><nav><a href="#">Downloads</a> <a href="#">Accounts</a></nav></header>
<main id="list"></main>
<script src="/app.js"></script></body></html>`;

const CSS = `body{margin:0;font:15px/1.4 sans-serif;background:#f4f5f7;color:#222}
header{display:flex;justify-content:space-between;align-items:center;padding:12px 20px;background:#1f2937;color:#fff}
header a{color:#cbd5e1;margin-left:12px}main{display:grid;grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:12px;padding:20px}
.card{background:#fff;border-radius:8px;padding:12px;box-shadow:0 1px 3px rgba(0,0,0,.15)}.card b{display:block}`;

const JS = `const list = document.getElementById('list');
for (let i = 1; i <= 60; i++) {
  const card = document.createElement('div');
  card.className = 'card';
  card.innerHTML = '<b>Item ' + i + '</b><span>' + (i * 37 % 100) + ' MB, ready</span>';
  list.appendChild(card);
}
addEventListener('load', () => {
  // After the load event has finished, so loadEventEnd is set.
  setTimeout(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    fetch('/loaded', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ timeOrigin: performance.timeOrigin, navigation: nav ? nav.toJSON() : null,
                             userAgent: navigator.userAgent }),
    });
  }, 0);
});`;

const FILES = {
  '/': ['text/html; charset=utf-8', PAGE],
  '/app.css': ['text/css', CSS],
  '/app.js': ['text/javascript', JS],
};

http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/loaded') {
    const at = now();
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      let page = null;
      try { page = JSON.parse(body); } catch {}
      report({ event: 'loaded', at, page });
      res.writeHead(204).end();
    });
    return;
  }
  const file = FILES[req.url];
  if (!file) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': file[0], 'Cache-Control': 'no-store' });
  res.end(file[1]);
}).on('error', (err) => {
  // The port taken by someone else: say so before ending, so the driver does not just time out.
  report({ event: 'error', message: String(err) });
  setTimeout(() => process.exit(1), 500);
}).listen(Number(process.env.PORT) || 3017, process.env.HOSTNAME || '127.0.0.1');
