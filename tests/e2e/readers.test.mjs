// e2e: private network
// A real login export read by the programs the files are for: Python's cookie jar, yt-dlp,
// gallery-dl and curl. Cookies in the store whose name or value holds a TAB, CR or LF, some of
// them shaped to add a line for another domain, must not cost the file a single reader, nor
// give any reader a cookie the site never set.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeApp, cookieFile, portFree, seedCookies, tempDir, stopAll } from './harness.mjs';
import { readCookieFile } from './cookie_readers.mjs';

before(portFree);
afterEach(stopAll);

// What every reader must get back: the record's domain as written, and the rest verbatim.
const SOUND = [
  { name: 'sessionid', value: 'abc123', host: '.tiktok.com', secure: true, httpOnly: true, domain: '.tiktok.com' },
  { name: 'tt_lang', value: 'en', host: 'www.tiktok.com', domain: '.www.tiktok.com' },
  { name: 'tt_csrf', value: 'a=b c:é✓', host: '.tiktok.com', secure: true, domain: '.tiktok.com' },
];

// A line of its own after the break, for a domain the site has nothing to do with.
const injected = (lineBreak, tag) => `x${lineBreak}.evil.test\tTRUE\t/\tFALSE\t2147483647\tstolen\t${tag}`;
const BROKEN = [
  { name: 'tab_value', value: 'a\tb', host: '.tiktok.com' },
  { name: 'cr_value', value: 'a\rb', host: '.tiktok.com' },
  { name: 'lf_value', value: 'a\nb', host: '.tiktok.com' },
  { name: 'tab\tname', value: 'v', host: '.tiktok.com' },
  { name: 'cr\rname', value: 'v', host: '.tiktok.com' },
  { name: 'lf\nname', value: 'v', host: '.tiktok.com' },
  { name: 'lang', value: injected('\n', 'lf'), host: '.tiktok.com' },
  { name: 'theme', value: injected('\r', 'cr'), host: '.tiktok.com' },
  { name: 'region', value: injected('\r\n', 'crlf'), host: 'www.tiktok.com' },
];

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

test('every reader loads the exported file whole and sees exactly the records one line can carry', async () => {
  const home = tempDir('home');
  seedCookies(home, [...BROKEN.slice(0, 4), ...SOUND, ...BROKEN.slice(4)]);
  const app = bridgeApp({ listen: ['login-complete', 'login-error'], calls: [['open_login', { platform: 'tiktok' }]] },
    { home });
  const event = await app.waitForReport('the login event', (e) => e.kind === 'event');
  assert.deepEqual([event.name, event.payload], ['login-complete', 'tiktok']);

  const seen = await readCookieFile(cookieFile(home, 'tiktok'), ['www.tiktok.com', 'tiktok.com', 'evil.test']);

  // All four verdicts in one comparison, so that a failure shows what each reader made of the file.
  const loaded = ({ error, cookies, warnings }) => (error ? { error } : { cookies: cookies.sort(byName), warnings });
  const sent = (host) => seen.curl[host].sort();
  const cookies = SOUND.map(({ name, value, domain, secure = false }) => ({ domain, path: '/', secure, name, value }))
    .sort(byName);
  const pairs = (rows) => rows.map((c) => [c.name, c.value]).sort();
  assert.deepEqual({
    python: loaded(seen.python),
    ytdlp: loaded(seen.ytdlp),
    galleryDl: loaded(seen.galleryDl),
    curl: { 'www.tiktok.com': sent('www.tiktok.com'), 'tiktok.com': sent('tiktok.com'), 'evil.test': sent('evil.test') },
  }, {
    python: { cookies, warnings: [] },
    ytdlp: { cookies, warnings: [] },
    galleryDl: { cookies, warnings: [] },
    curl: {
      'www.tiktok.com': pairs(SOUND),
      'tiktok.com': pairs(SOUND.filter((c) => c.domain === '.tiktok.com')),
      'evil.test': [],
    },
  });
  await app.stop();
});
