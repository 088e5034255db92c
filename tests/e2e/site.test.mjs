// e2e: private network
// The fake sites over real HTTPS: the login window loads its sign-in page from them by name
// and runs it; inside the private network the site names, and only they, lead here.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import dns from 'node:dns/promises';
import https from 'node:https';
import net from 'node:net';
import { bridgeApp, portFree, stopAll } from './harness.mjs';
import { SITE_HOSTS, siteCa, startSite, stopSites } from './site.mjs';

before(portFree);
afterEach(async () => {
  await stopAll();
  await stopSites();
});

const SIGN_IN_PAGE = `<!doctype html><meta charset="utf-8"><title>Fake sign-in</title>
<h1>Fake TikTok sign-in</h1><form><input name="username" placeholder="Username"></form>
<script>fetch('/rendered?from=' + encodeURIComponent(location.href));</script>`;

test('the login window gets its sign-in page from the site over HTTPS and runs it', async () => {
  const site = await startSite((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(req.url === '/login' ? SIGN_IN_PAGE : 'ok');
  });
  const app = bridgeApp({ calls: [['open_login', { platform: 'tiktok' }]] });
  const reply = await app.waitForReport('the open_login reply', (e) => e.kind === 'reply');
  assert.deepEqual([reply.ok, reply.value], [true, null]);

  // A refused certificate shows only as a handshake the site saw fail.
  const load = await app.waitFor('the sign-in page request', () => site.requests.find((r) => r.url === '/login'))
    .catch((err) => assert.fail(`${err.message}\nfailed handshakes: ${site.tlsErrors.join('; ') || 'none'}`));
  assert.equal(load.method, 'GET');
  assert.equal(load.host, 'www.tiktok.com');
  assert.equal(load.servername, 'www.tiktok.com');
  assert.match(load.headers['user-agent'], /AppleWebKit\/[\d.]+/);

  // The page's own script asking back: the response was taken and run, not only asked for.
  const rendered = await app.waitFor('the page script request', () => site.requests.find((r) => r.url.startsWith('/rendered')));
  assert.equal(new URL(rendered.url, 'https://x').searchParams.get('from'), 'https://www.tiktok.com/login');
  assert.ok(await app.waitForWindow('Log in to TikTok'));
  await app.stop();
});

test('inside, every site name reaches the site with the test CA, and other names resolve to nothing', async () => {
  const site = await startSite((req, res) => res.end(`hello ${req.headers.host}`));
  assert.ok(SITE_HOSTS.includes('www.tiktok.com') && SITE_HOSTS.includes('accounts.google.com'), `${SITE_HOSTS}`);
  const ca = siteCa();
  for (const host of SITE_HOSTS) {
    const body = await new Promise((resolve, reject) => {
      https.get({ host, path: '/hello', ca }, (res) => {
        let text = '';
        res.on('data', (d) => { text += d; });
        res.on('end', () => resolve(text));
      }).on('error', reject);
    });
    assert.equal(body, `hello ${host}`);
  }
  // Names beside the list, a sibling of one on it among them.
  for (const host of ['example.com', 'www.google.com', 'm.tiktok.com'])
    await assert.rejects(dns.lookup(host), (err) => ['ENOTFOUND', 'EAI_AGAIN'].includes(err.code), host);
  // And no route out for an address either.
  await assert.rejects(new Promise((resolve, reject) => {
    const s = net.connect({ host: '203.0.113.7', port: 443 }, () => { s.destroy(); resolve(); });
    s.once('error', reject);
  }), (err) => ['ENETUNREACH', 'EHOSTUNREACH'].includes(err.code));
});
