// The fake sites: one HTTPS server on 127.0.0.1:443 that answers for every site host, with the
// certificate that tests/e2e/private-net.sh made for them. Only a test file marked
// "// e2e: private network" at its top runs inside that wrapper, where these names lead here.
import fs from 'node:fs';
import https from 'node:https';

const env = process.env;
const MARKER = '// e2e: private network';

export const SITE_HOSTS = (env.TESSEL_SITE_HOSTS ?? '').split(' ').filter(Boolean);

function insidePrivateNet() {
  if (!env.TESSEL_SITE_CA || !env.TESSEL_SITE_CERT || !env.TESSEL_SITE_KEY)
    throw new Error(`the fake site needs the private network: make "${MARKER}" the first line of the ` +
      'test file, so that ctest runs it through tests/e2e/private-net.sh (as root)');
}

// The test CA, for a Node client that should trust the fake sites.
export function siteCa() {
  insidePrivateNet();
  return fs.readFileSync(env.TESSEL_SITE_CA);
}

// Starts the site; `handler(req, res)` answers as for node:https. Every request is recorded in
// `requests` before the handler sees it, and every failed handshake in `tlsErrors`, so that a
// client that refused the certificate shows up as such rather than as a request that never came.
const running = new Set();

// Closes every site a test started; for afterEach.
export async function stopSites() {
  const sites = [...running];
  running.clear();
  await Promise.all(sites.map((site) => site.close()));
}

export async function startSite(handler = (req, res) => res.end()) {
  insidePrivateNet();
  const requests = [];
  const tlsErrors = [];
  const server = https.createServer(
    { cert: fs.readFileSync(env.TESSEL_SITE_CERT), key: fs.readFileSync(env.TESSEL_SITE_KEY) },
    (req, res) => {
      requests.push({
        method: req.method, url: req.url, host: req.headers.host, servername: req.socket.servername,
        headers: req.headers,
      });
      handler(req, res);
    });
  server.on('tlsClientError', (err) => tlsErrors.push(err.message));
  await new Promise((resolve, reject) => {
    server.once('error', (err) => reject(new Error(`the fake site cannot listen on 127.0.0.1:443: ${err.message}`)));
    server.listen(443, '127.0.0.1', resolve);
  });
  const site = {
    requests,
    tlsErrors,
    // Web views keep their connections open; close must not wait for them.
    close() {
      return new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      });
    },
  };
  running.add(site);
  return site;
}
