#!/usr/bin/env node
// Draws the application icon and writes 32x32.png, 128x128.png, 128x128@2x.png and icon.icns
// beside this script, or into the folder given as the only argument:
//   node icons/draw.js [folder]
// Run it again after changing the drawing; the outputs are committed.
//
// The picture is described in unit coordinates (0..1 across the icon) as signed distance
// fields, so every size is rendered from the same shapes with exact anti-aliasing instead of
// being scaled down from one large bitmap.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// ---- geometry (unit square) ------------------------------------------------------------

// Outer rounded square. The inset keeps the corner pixels fully transparent at every size.
const BODY = { cx: 0.5, cy: 0.5, half: 0.44, radius: 0.2 };
const TOP_COLOUR = [0x22, 0xd3, 0xee]; // cyan, top left
const BOTTOM_COLOUR = [0x25, 0x63, 0xeb]; // blue, bottom right

const STROKE = 0.092; // width of the arrow shaft and the tray outline
const SHAFT = { x: 0.5, top: 0.2, bottom: 0.5 };
const HEAD = { tipY: 0.64, baseY: 0.42, halfWidth: 0.17, round: 0.025 };
const TRAY = { left: 0.28, right: 0.72, top: 0.58, bottom: 0.76 };

function sdRoundedSquare(x, y, b) {
  const qx = Math.abs(x - b.cx) - b.half + b.radius;
  const qy = Math.abs(y - b.cy) - b.half + b.radius;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - b.radius;
}

function sdSegment(x, y, ax, ay, bx, by) {
  const px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const h = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - dx * h, py - dy * h);
}

// Exact distance to a triangle (negative inside), after the well-known 2D formulation.
function sdTriangle(x, y, p0, p1, p2) {
  const e0 = [p1[0] - p0[0], p1[1] - p0[1]], e1 = [p2[0] - p1[0], p2[1] - p1[1]], e2 = [p0[0] - p2[0], p0[1] - p2[1]];
  const v0 = [x - p0[0], y - p0[1]], v1 = [x - p1[0], y - p1[1]], v2 = [x - p2[0], y - p2[1]];
  const proj = (v, e) => {
    const t = Math.max(0, Math.min(1, (v[0] * e[0] + v[1] * e[1]) / (e[0] * e[0] + e[1] * e[1])));
    return [v[0] - e[0] * t, v[1] - e[1] * t];
  };
  const pq0 = proj(v0, e0), pq1 = proj(v1, e1), pq2 = proj(v2, e2);
  const s = Math.sign(e0[0] * e2[1] - e0[1] * e2[0]);
  const d = [
    [pq0[0] ** 2 + pq0[1] ** 2, s * (v0[0] * e0[1] - v0[1] * e0[0])],
    [pq1[0] ** 2 + pq1[1] ** 2, s * (v1[0] * e1[1] - v1[1] * e1[0])],
    [pq2[0] ** 2 + pq2[1] ** 2, s * (v2[0] * e2[1] - v2[1] * e2[0])],
  ];
  const dist = Math.min(d[0][0], d[1][0], d[2][0]);
  const side = Math.min(d[0][1], d[1][1], d[2][1]);
  return -Math.sqrt(dist) * Math.sign(side);
}

// The white mark: a downward arrow whose head dips into an open tray.
function sdMark(x, y) {
  const half = STROKE / 2;
  const shaft = sdSegment(x, y, SHAFT.x, SHAFT.top, SHAFT.x, SHAFT.bottom) - half;
  // The head is shrunk and then grown by `round` so its three corners come out softened.
  const r = HEAD.round;
  const head = sdTriangle(x, y,
    [SHAFT.x - HEAD.halfWidth + r * 1.6, HEAD.baseY + r],
    [SHAFT.x + HEAD.halfWidth - r * 1.6, HEAD.baseY + r],
    [SHAFT.x, HEAD.tipY - r * 1.8]) - r;
  const tray = Math.min(
    sdSegment(x, y, TRAY.left, TRAY.top, TRAY.left, TRAY.bottom),
    sdSegment(x, y, TRAY.left, TRAY.bottom, TRAY.right, TRAY.bottom),
    sdSegment(x, y, TRAY.right, TRAY.bottom, TRAY.right, TRAY.top)) - half;
  return Math.min(shaft, head, tray);
}

// ---- rasterising ---------------------------------------------------------------------

// Pixel coverage from a distance in pixels: a one-pixel-wide ramp centred on the edge.
const coverage = (dPx) => Math.max(0, Math.min(1, 0.5 - dPx));
const lerp = (a, b, t) => a + (b - a) * t;

function render(size) {
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const x = (px + 0.5) / size, y = (py + 0.5) / size;
      const alpha = coverage(sdRoundedSquare(x, y, BODY) * size);
      if (alpha === 0) continue;
      // Diagonal gradient across the body, top left to bottom right.
      const t = Math.max(0, Math.min(1, ((x - BODY.cx) + (y - BODY.cy)) / (4 * BODY.half) + 0.5));
      // A faint shadow under the mark gives it some lift on the larger sizes.
      const shade = size >= 64 ? 0.18 * coverage((sdMark(x - 0.006, y - 0.014) * size - 2) / 3) : 0;
      const white = coverage(sdMark(x, y) * size);
      const o = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) {
        const base = lerp(TOP_COLOUR[c], BOTTOM_COLOUR[c], t) * (1 - shade);
        rgba[o + c] = Math.round(lerp(base, 255, white));
      }
      rgba[o + 3] = Math.round(alpha * 255);
    }
  }
  return rgba;
}

// ---- PNG (8-bit RGBA, non-interlaced) -----------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// Per-row filter choice by the usual minimum-sum-of-absolute-differences rule: gradients
// compress far better with Sub/Up/Paeth than unfiltered.
function filterRows(rgba, size) {
  const stride = size * 4;
  const out = Buffer.alloc((stride + 1) * size);
  const paeth = (a, b, c) => {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  const candidate = Buffer.alloc(stride);
  for (let y = 0; y < size; y++) {
    let best = null, bestScore = Infinity, bestType = 0;
    for (let type = 0; type <= 4; type++) {
      let score = 0;
      for (let i = 0; i < stride; i++) {
        const raw = rgba[y * stride + i];
        const a = i >= 4 ? rgba[y * stride + i - 4] : 0;
        const b = y > 0 ? rgba[(y - 1) * stride + i] : 0;
        const c = i >= 4 && y > 0 ? rgba[(y - 1) * stride + i - 4] : 0;
        const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][type];
        const v = (raw - pred) & 0xff;
        candidate[i] = v;
        score += v < 128 ? v : 256 - v;
      }
      if (score < bestScore) { bestScore = score; bestType = type; best = Buffer.from(candidate); }
    }
    out[y * (stride + 1)] = bestType;
    best.copy(out, y * (stride + 1) + 1);
  }
  return out;
}

function encodePng(rgba, size) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // colour type: RGBA
  // compression, filter method and interlace stay 0
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(filterRows(rgba, size), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- icns ---------------------------------------------------------------------------

// Each element type names a pixel size and a display scale; all of these accept PNG data.
// Lengths are big-endian and include the 8-byte headers.
const ICNS_ELEMENTS = [
  ['icp4', 16], ['icp5', 32], ['ic11', 32], // 16, 32, 16@2x
  ['ic12', 64], ['ic07', 128], // 32@2x, 128
  ['ic13', 256], ['ic08', 256], // 128@2x, 256
  ['ic14', 512], ['ic09', 512], // 256@2x, 512
  ['ic10', 1024], // 512@2x
];

function encodeIcns(pngOfSize) {
  const parts = ICNS_ELEMENTS.map(([type, size]) => {
    const data = pngOfSize(size);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(8 + data.length, 4);
    return Buffer.concat([head, data]);
  });
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + body.length, 4);
  return Buffer.concat([head, body]);
}

// ---- main ---------------------------------------------------------------------------

const pngs = new Map();
const pngOfSize = (size) => {
  if (!pngs.has(size)) pngs.set(size, encodePng(render(size), size));
  return pngs.get(size);
};

const outDir = process.argv[2] || __dirname;
const outputs = [
  ['32x32.png', () => pngOfSize(32)],
  ['128x128.png', () => pngOfSize(128)],
  ['128x128@2x.png', () => pngOfSize(256)],
  ['icon.icns', () => encodeIcns(pngOfSize)],
];
for (const [name, make] of outputs) {
  const file = path.join(outDir, name);
  fs.writeFileSync(file, make());
  console.log(`wrote ${file}`);
}
