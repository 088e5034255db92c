// A server folder of realistic size for the first-start figure: the bench server plus a
// node_modules tree of a few thousand files (sources, source maps, a few native blobs),
// generated from a fixed seed so every run and every machine unpacks the same bytes.
import fs from 'node:fs';
import path from 'node:path';

// xorshift32: small, fast and the same everywhere.
function rng(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 4294967296;
  };
}

const WORDS = ('function return const let var if else for while of in new this typeof instanceof ' +
  'async await yield class extends super import export default from require module exports ' +
  'undefined null true false Object Array String Number Promise Symbol Map Set Error JSON ' +
  'value key index options callback result buffer stream request response headers status ' +
  'length push slice map filter reduce forEach keys assign create defineProperty prototype ' +
  'resolve reject then catch finally emit listener handler context config path join parse').split(' ');
const PUNCT = ['(', ')', '{', '}', '[', ']', ';', ',', '.', ' = ', ' === ', ' => ', ' + ', ' && ', ' || ', '\n', '\n  '];

function sourceText(rand, bytes) {
  const parts = [];
  let n = 0;
  while (n < bytes) {
    const tok = rand() < 0.62 ? WORDS[Math.floor(rand() * WORDS.length)] : PUNCT[Math.floor(rand() * PUNCT.length)];
    // Identifiers with a numeric tail make the text less repetitive, as minified code is.
    const t = rand() < 0.15 ? tok + Math.floor(rand() * 1000) : tok;
    parts.push(t, ' ');
    n += t.length + 1;
  }
  return parts.join('').slice(0, bytes);
}

function blob(rand, bytes) {
  const b = Buffer.allocUnsafe(bytes - (bytes % 4));
  for (let i = 0; i < b.length; i += 4) b.writeUInt32LE(Math.floor(rand() * 4294967296), i);
  return b;
}

// Writes the tree under `dir` and returns its file count and byte size.
export function writeFakeModules(dir, { packages = 160, seed = 20240517 } = {}) {
  const rand = rng(seed);
  let files = 0;
  let bytes = 0;
  const put = (rel, data) => {
    const file = path.join(dir, rel);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, data);
    files += 1;
    bytes += data.length;
  };
  for (let p = 0; p < packages; p++) {
    const name = `pkg-${p.toString(36)}-${WORDS[p % WORDS.length]}`;
    const base = path.join('node_modules', name);
    put(path.join(base, 'package.json'), JSON.stringify({ name, version: `1.${p % 17}.${p % 5}`, main: 'lib/index.js' }, null, 2));
    put(path.join(base, 'README.md'), sourceText(rand, 1500 + Math.floor(rand() * 6000)));
    put(path.join(base, 'LICENSE'), 'MIT License\n\nPermission is hereby granted, free of charge...\n'.repeat(8));
    const sources = 6 + Math.floor(rand() * 22);
    for (let s = 0; s < sources; s++) {
      const size = Math.floor(400 + rand() * rand() * 40000);
      const rel = path.join(base, s % 4 === 3 ? `lib/sub${s % 3}` : 'lib', `${s === 0 ? 'index' : 'm' + s}.js`);
      put(rel, sourceText(rand, size));
      if (rand() < 0.3) put(rel + '.map', sourceText(rand, size * 2));
    }
    // A few packages carry a native addon or a wasm module, which do not compress.
    if (p % 23 === 0) put(path.join(base, 'build', 'Release', 'addon.node'), blob(rand, 1_000_000 + Math.floor(rand() * 1_500_000)));
  }
  return { files, bytes };
}
