#!/usr/bin/env node
// Example server for the Carrowby Tessel shell: serves the page in public/ and a small JSON
// description of itself. No npm dependencies, so the unpacked archive runs as it is.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const NAME = 'Carrowby Tessel';
const VERSION = '0.1.0';
const HOST = process.env.HOSTNAME || '127.0.0.1';
const PORT = Number(process.env.PORT || 3017);
const PUBLIC = path.join(__dirname, 'public');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

function info() {
  return {
    name: NAME,
    version: VERSION,
    node: process.version,
    nodeEnv: process.env.NODE_ENV ?? null,
    tools: {
      ytdlp: process.env.LM_YTDLP_PATH ?? null,
      ffmpeg: process.env.LM_FFMPEG_PATH ?? null,
      galleryDl: process.env.LM_GALLERYDL_PATH ?? null,
    },
  };
}

function send(res, status, type, body, head) {
  res.writeHead(status, {
    'Content-Type': type,
    'Content-Length': Buffer.byteLength(body),
    // The page is a local app: always load the files as they are on disk now.
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(head ? undefined : body);
}

// Maps a request path to a file inside public/, or null when it names anything outside it.
function resolvePublic(urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  if (decoded.endsWith('/')) decoded += 'index.html';
  const file = path.resolve(PUBLIC, '.' + decoded);
  return file.startsWith(PUBLIC + path.sep) ? file : null;
}

function handle(req, res) {
  const head = req.method === 'HEAD';
  if (req.method !== 'GET' && !head) {
    res.setHeader('Allow', 'GET, HEAD');
    return send(res, 405, 'text/plain; charset=utf-8', 'Method not allowed\n', head);
  }
  const urlPath = req.url.split('?')[0];
  if (urlPath === '/api/info') {
    return send(res, 200, TYPES['.json'], JSON.stringify(info()), head);
  }
  const file = resolvePublic(urlPath);
  if (!file) return send(res, 404, TYPES['.txt'], 'Not found\n', head);
  fs.readFile(file, (err, body) => {
    // Folders and missing files alike are simply not found.
    if (err) return send(res, 404, TYPES['.txt'], 'Not found\n', head);
    const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
    send(res, 200, type, body, head);
  });
}

const server = http.createServer(handle);
server.on('error', (err) => {
  console.error(`${NAME} server: ${err.message}`);
  process.exit(1);
});
server.listen(PORT, HOST, () => {
  console.log(`${NAME} server listening on http://${HOST}:${PORT}/`);
});

// The shell kills the server outright; a terminal user stops it with a signal. Either way
// there is nothing to flush, so leave at once.
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
