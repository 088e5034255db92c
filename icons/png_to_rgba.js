#!/usr/bin/env node
// Decodes an 8-bit RGBA, non-interlaced PNG into a C++ initialiser list of its raw pixels,
// rows top to bottom, so the program carries the icon without a PNG decoder.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [input, output] = process.argv.slice(2);
const png = fs.readFileSync(input);
let pos = 8, width = 0, height = 0;
const idat = [];
while (pos < png.length) {
  const len = png.readUInt32BE(pos);
  const type = png.toString('latin1', pos + 4, pos + 8);
  const data = png.subarray(pos + 8, pos + 8 + len);
  if (type === 'IHDR') {
    width = data.readUInt32BE(0);
    height = data.readUInt32BE(4);
    if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error(`${input}: not 8-bit RGBA, non-interlaced`);
  } else if (type === 'IDAT') idat.push(data);
  pos += 12 + len;
}
const raw = zlib.inflateSync(Buffer.concat(idat));
const stride = width * 4;
const out = Buffer.alloc(stride * height);
for (let y = 0; y < height; y++) {
  const filter = raw[y * (stride + 1)];
  const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
  for (let x = 0; x < stride; x++) {
    const a = x >= 4 ? out[y * stride + x - 4] : 0;
    const b = y > 0 ? out[(y - 1) * stride + x] : 0;
    const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
    let v = line[x];
    if (filter === 1) v += a;
    else if (filter === 2) v += b;
    else if (filter === 3) v += (a + b) >> 1;
    else if (filter === 4) {
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    out[y * stride + x] = v & 0xff;
  }
}
fs.mkdirSync(require('path').dirname(output), { recursive: true });
fs.writeFileSync(output, `// ${width}x${height} RGBA from ${require('path').basename(input)}\n${Array.from(out).join(',')}\n`);
