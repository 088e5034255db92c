// Hostile values through the real bridge: huge, control-laden, path-like and look-alike
// `platform` values and command names, and bodies that are not JSON, not objects, deeply
// nested or several MiB. Each gets a clear error, nothing on disk changes (the cookie files
// included: no hostile value names a site), and the app keeps answering.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, FIXTURES, PORT, cookieFile, dataRoot, makeBundle, portFree, tempDir, xWindows,
} from './harness.mjs';

before(portFree);

const MiB = 1 << 20;
const repeat = (text, count) => ({ $repeat: [text, count] });
const cat = (...parts) => ({ $concat: parts });
const bytes = (...b) => ({ $bytes: Buffer.from(b.flat()).toString('base64') });
const deep = (n) => cat(repeat('[', n), repeat(']', n));

const UNKNOWN = { ok: false, error: 'Unknown platform' };
const NOT_JSON = 'invalid request body: expected JSON';
const TOO_DEEP = 'invalid request body: nested deeper than 128 levels';
const TOO_LARGE = 'invalid request body: larger than 4 MiB';

// Every file and folder under `root`: kind, mode and, for files, a hash of the content.
function snapshot(root) {
  const out = {};
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const p = path.join(dir, name);
      const st = fs.lstatSync(p);
      const mode = (st.mode & 0o7777).toString(8);
      if (st.isDirectory()) {
        out[path.relative(root, p)] = `dir ${mode}`;
        walk(p);
      } else if (st.isSymbolicLink()) {
        out[path.relative(root, p)] = `link ${fs.readlinkSync(p)}`;
      } else if (!st.isFile()) {
        out[path.relative(root, p)] = `special ${mode}`;  // the engine's sockets
      } else {
        out[path.relative(root, p)] = `file ${mode} ${crypto.createHash('sha256').update(fs.readFileSync(p)).digest('hex')}`;
      }
    }
  };
  walk(root);
  return out;
}

function cases(home, outside) {
  const platforms = [
    repeat('a', MiB), repeat('tiktok', MiB / 4),
    'x\0', '\0x', 'tik\0tok', '\0', 'x\n', '\tx', 'x\r\n', ' x', 'x ', '\x7f', '\x1b[31mx', '\u0085x',
    '../../etc/passwd', '../x', 'x/../x', './x', '..', '.', '/', '', 'x.txt', 'tiktok.txt', 'cookies/x',
    '/tmp/x', `${outside}/x`, `${outside}/x.txt`, `../../../../../../../..${home}/canary`,
    'ｔｉｋｔｏｋ', 'ｘ', 'tiktok\u0301', 'ti\u0307ktok', '\u0445', 'facebook'.replace('o', '\u043e'),
    'TikTok', 'X', 'İnstagram', 'ⅹ', '\u200bx', 'x\u200d', '\ufeffx', 'x\u{1F600}',
  ];
  const list = [];
  for (const command of ['open_login', 'clear_login'])
    for (const platform of platforms) list.push({ invoke: [command, { platform }], want: UNKNOWN });

  // A lone surrogate cannot be UTF-8: the body the bridge script writes does not parse.
  list.push({ invoke: ['clear_login', { platform: '\ud800x' }], want: { ok: false, error: NOT_JSON } });

  const notFound = (key) => ({ ok: false, error: `Command ${key} not found` });
  for (const key of ['open_login\n', ' open_login', '../open_login', 'open_login/../clear_login', 'ｏｐｅｎ_login',
    'PLUGIN:window|close', '%2e%2e/clear_login', 'open_login\u00a0'])
    list.push({ invoke: [key, { platform: 'x' }], want: notFound(key) });
  list.push({ invoke: [repeat('c', MiB), {}], want: { ok: false, error: `Command ${'c'.repeat(MiB)} not found` } });
  for (const key of ['plugin:window|close/../inner_size', 'plugin:', 'plugin:window|set_size\n'])
    list.push({ invoke: [key, {}], want: { ok: false, error: `Command ${key} not allowed by ACL` } });
  // A NUL cannot be part of a command name.
  for (const key of ['open_login\0', 'plugin:window|inner_size\0x'])
    list.push({ invoke: [key, { platform: 'x' }], want: { ok: false, error: 'invalid command name in the bridge request' } });

  // Raw requests to the bridge's URL, with bodies the bridge script would never send.
  const raw = (body, status, reply, key = 'open_login') => list.push({ fetch: key, body, want: { status, reply } });
  for (const body of ['', 'not json', '{', '{"platform":"x"', '{"platform":"x"}garbage', 'nul\0l', '\0',
    '1e999', "{'platform':'x'}", cat('{"platform":"', repeat('a', 3 * MiB)),
    bytes(0xff, 0xfe), bytes([...Buffer.from('{"platform":"'), 0xff, ...Buffer.from('"}')]),
    bytes([...Buffer.from('{"platform":"'), 0xc0, 0xaf, ...Buffer.from('"}')])])
    raw(body, 400, NOT_JSON);
  const mapExpected = (kind) => `invalid args for command \`open_login\`: invalid type: ${kind}, expected a map`;
  raw('[]', 400, mapExpected('sequence'));
  raw('"x"', 400, mapExpected('string "x"'));
  raw('null', 400, mapExpected('null'));
  raw('42', 400, mapExpected('integer `42`'));
  raw(cat('{"platform":', deep(100), '}'), 400,
    'invalid args `platform` for command `open_login`: invalid type: sequence, expected a string');
  // Nesting beyond 128 levels is refused before anything reads it: a few MiB of brackets
  // would otherwise overflow the stack of whatever copies or writes the value.
  raw(deep(MiB), 400, TOO_DEEP);
  raw(cat('{"platform":', deep(MiB), '}'), 400, TOO_DEEP);
  raw(cat('{"platform":"', repeat('[', MiB), '"}'), 400, 'Unknown platform');  // brackets in a text do not count
  raw(cat('{"pad":"', repeat('p', 3 * MiB), '","platform":7}'), 400,
    'invalid args `platform` for command `open_login`: invalid type: integer `7`, expected a string');
  // Bodies up to 4 MiB are read; one byte more is refused before the rest is read, whatever it holds.
  const sized = (n) => cat('{"platform":"', repeat('a', n - '{"platform":""}'.length), '"}');
  raw(sized(4 * MiB), 400, 'Unknown platform');
  raw(sized(4 * MiB + 1), 400, TOO_LARGE);
  raw(repeat('z', 8 * MiB), 400, TOO_LARGE);
  raw(cat('{"event":"e","payload":"', repeat('p', 64 * MiB), '"}'), 400, TOO_LARGE, 'plugin%3Aevent%7Cemit');
  raw('{"platform":"x","platform":"nope"}', 400, 'Unknown platform');  // the last one counts
  raw('\ufeff{"platform":"nope"}', 400, 'Unknown platform');            // a byte-order mark is skipped
  raw('{"platform":"\\u0000x"}', 400, 'Unknown platform');
  // The parser would stop at a raw NUL and clear x.txt.
  raw('{"platform":"x"}\0{"platform":"nope"}', 400, NOT_JSON, 'clear_login');
  // Module operations take their arguments the same way.
  raw(cat('{"event":"e","payload":', deep(127), '}'), 200, null, 'plugin%3Aevent%7Cemit');
  raw(cat('{"event":"e","payload":', deep(128), '}'), 400, TOO_DEEP, 'plugin%3Aevent%7Cemit');
  raw(cat('{"event":"e","payload":', deep(MiB), '}'), 400, TOO_DEEP, 'plugin%3Aevent%7Cemit');
  raw(cat('{"event":', deep(100), ',"handler":1}'), 400,
    'invalid args for `plugin:event|listen`: expected the text member `event`', 'plugin%3Aevent%7Clisten');
  list.push({ fetch: 'open_login', method: 'GET', want: { status: 405, reply: 'the bridge accepts POST requests only' } });
  list.push({ fetch: 'open_login', method: 'PUT', body: '{"platform":"x"}',
    want: { status: 405, reply: 'the bridge accepts POST requests only' } });

  // Still answering.
  list.push({ invoke: ['plugin:app|name', {}], want: { ok: true, value: 'Carrowby Tessel' } });
  return list.map((c, id) => ({ id, ...c }));
}

const short = (v) => {
  const s = JSON.stringify(v);
  return s.length > 200 ? `${s.slice(0, 200)}… (${s.length} characters)` : s;
};

test('hostile platforms, command names and bodies each get a clear error and change nothing', async () => {
  const home = tempDir('home');
  const outside = tempDir('outside');
  for (const site of ['facebook', 'tiktok', 'instagram', 'x']) {
    fs.mkdirSync(path.dirname(cookieFile(home, site)), { recursive: true });
    fs.writeFileSync(cookieFile(home, site), `# ${site} cookies\n`, { mode: 0o600 });
  }
  for (const f of [path.join(home, 'canary'), path.join(home, 'canary.txt'), path.join(outside, 'x'),
    path.join(outside, 'x.txt')])
    fs.writeFileSync(f, 'canary');

  const app = new App(makeBundle({ server: path.join(FIXTURES, 'hostile-server') }), home);
  try {
    await runPlan(app, home, outside);
  } finally {
    await app.stop();
  }
  assert.equal(app.proc.exitCode, 0);
});

async function runPlan(app, home, outside) {
  const pageEntries = (kind) => app.entries().filter((e) => e.event === 'page' && e.kind === kind);
  await app.waitFor('the page to be ready', () => pageEntries('ready').length > 0);

  // The web engine keeps its own store under HOME and writes it when it likes; the rest of
  // HOME, the cookie folder included, must stay as it is.
  const engineStore = path.join('Library', 'WebKit');
  const ours = (snap) => Object.fromEntries(Object.entries(snap).filter(([p]) => !p.startsWith(engineStore)));
  const before = { home: ours(snapshot(home)), outside: snapshot(outside) };
  assert.ok(before.home[path.relative(home, cookieFile(home, 'x'))]);

  const plan = cases(home, outside);
  const posted = await fetch(`http://127.0.0.1:${PORT}/plan`, {
    method: 'POST', body: JSON.stringify(plan.map(({ want, ...c }) => c)),
  });
  assert.equal(posted.status, 200);
  await app.waitFor('every case to be run', () => pageEntries('done').length > 0, 240000);

  const outcomes = new Map(pageEntries('outcome').map((e) => [e.id, e]));
  const wrong = [];
  for (const c of plan) {
    const { event, kind, id, pid, ...got } = outcomes.get(c.id) ?? { missing: true };
    try {
      assert.deepEqual(got, c.want);
    } catch {
      wrong.push(`case ${c.id} ${short(c.invoke ?? [c.fetch, c.body])}: got ${short(got)}, want ${short(c.want)}`);
    }
  }
  assert.deepEqual(wrong, []);

  assert.deepEqual({ home: ours(snapshot(home)), outside: snapshot(outside) }, before);
  assert.ok(fs.existsSync(path.join(dataRoot(home), 'runtime', '0.1.0', 'server.js')));
  assert.deepEqual(xWindows().filter((w) => w.title.startsWith('Log in to')), []);
  console.log(`hostile inputs tried: ${plan.length - 1}, and the app still answered`);
}
