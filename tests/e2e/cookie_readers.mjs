// The programs that read the exported cookie files, run for real on one file: Python's
// http.cookiejar, yt-dlp's and gallery-dl's own loaders (their Debian packages), and curl, which
// sends what it loaded to a local HTTPS echo. scripts/setup.sh installs them all.
//
//   const seen = await readCookieFile(file, ['www.tiktok.com', 'evil.test']);
//   seen.python, seen.ytdlp, seen.galleryDl: { cookies: [{ domain, path, secure, name, value }],
//     warnings: [...] } once the file loaded, or { error } when the reader refused it;
//   seen.curl: { host: [[name, value], ...] } for each host asked, in the order curl sent them.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Debian's python3, whose modules hold yt_dlp and gallery_dl; one found first on PATH (pyenv, a
// virtualenv) may not have them.
const PYTHON = '/usr/bin/python3';

// Each loader as its program calls it. gallery-dl catches a loader's exception and goes on with
// the cookies read up to there; that counts as a refusal here, as yt-dlp's skipped lines count
// as warnings.
const PYTHON_READERS = String.raw`
import contextlib, http.cookiejar, io, json, sys, warnings
warnings.simplefilter('ignore')
path = sys.argv[1]

def seen(jar, warned=''):
    cookies = [{'domain': c.domain, 'path': c.path, 'secure': c.secure, 'name': c.name, 'value': c.value}
               for c in jar]
    return {'cookies': cookies, 'warnings': [w for w in warned.splitlines() if w]}

def python():
    jar = http.cookiejar.MozillaCookieJar()
    jar.load(path, ignore_discard=True, ignore_expires=True)
    return seen(jar)

def ytdlp():
    from yt_dlp.cookies import load_cookies
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        jar = load_cookies(path, None, None)
    return seen(jar, err.getvalue())

def gallery_dl():
    from gallery_dl import util
    jar = http.cookiejar.CookieJar()
    with open(path) as fp:
        util.cookiestxt_load(fp, jar)
    return seen(jar)

out = {}
for name, reader in (('python', python), ('ytdlp', ytdlp), ('galleryDl', gallery_dl)):
    try:
        out[name] = reader()
    except Exception as e:
        out[name] = {'error': f'{type(e).__name__}: {e}'}
print(json.dumps(out))
`;

async function pythonReaders(file) {
  const { stdout } = await run(PYTHON, ['-c', PYTHON_READERS, file], { maxBuffer: 64 << 20 });
  return JSON.parse(stdout);
}

// An HTTPS server on a free loopback port, with a certificate made now for `hosts`, that
// answers every request with the Cookie header it got.
async function startEcho(hosts, dir) {
  const key = path.join(dir, 'echo.key');
  const cert = path.join(dir, 'echo.pem');
  await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '1', '-subj', '/CN=cookie echo', '-keyout', key, '-out', cert,
    '-addext', `subjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}`]);
  // The lenient parser takes what curl sends as it is: a header with a control byte in a value
  // would otherwise be refused before the echo sees it.
  const options = { key: fs.readFileSync(key), cert: fs.readFileSync(cert), insecureHTTPParser: true };
  const server = https.createServer(options, (req, res) => {
    // Node hands header bytes over as Latin-1; back to bytes, then read as the UTF-8 curl sent.
    const header = req.headers.cookie;
    res.end(JSON.stringify(header === undefined ? null : Buffer.from(header, 'latin1').toString('utf8')));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, cert, port: server.address().port };
}

// curl -b FILE for each host, which the echo answers with what curl sent. --resolve keeps every
// name on loopback, inside the tests' private network or not.
async function curlReader(file, hosts) {
  // curl takes an argument with a "=" for cookies, not a file name.
  if (file.includes('=')) throw new Error(`curl would not read "${file}" as a file: it holds a "="`);
  if (hosts.length === 0) return {};
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-readers-'));
  let echo;
  try {
    echo = await startEcho(hosts, dir);
    const sent = {};
    for (const host of hosts) {
      const { stdout } = await run('curl', ['-sS', '--fail', '--cacert', echo.cert,
        '--resolve', `${host}:${echo.port}:127.0.0.1`, '-b', file, `https://${host}:${echo.port}/`]);
      const header = JSON.parse(stdout);
      sent[host] = header === null ? [] : header.split('; ').map((pair) => {
        const at = pair.indexOf('=');
        return at < 0 ? [pair, ''] : [pair.slice(0, at), pair.slice(at + 1)];
      });
    }
    return sent;
  } finally {
    echo?.server.close();
    echo?.server.closeAllConnections();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What each reader made of `file`; curl is asked for the cookies it sends to each of `hosts`.
export async function readCookieFile(file, hosts) {
  const [python, curl] = await Promise.all([pythonReaders(file), curlReader(file, hosts)]);
  return { ...python, curl };
}
