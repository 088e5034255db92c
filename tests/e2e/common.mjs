// What the end-to-end harness and the benchmarks (bench/lib.mjs) both need: where the app keeps
// its data, a copy of a built bundle, and the port and process checks. Nothing runs on import.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const PORT = 3017;

export function dataRoot(home) {
  return path.join(home, 'Library', 'Application Support', 'Carrowby Tessel');
}

// A bundle of its own in `dir`, from the built one at `built`: the executable copied (its folder
// is where it looks for node and the tools), node linked unless `node` is false, the tools and
// icons copied. Resources/server.tar.gz is the caller's to put there.
export function copyBundle(built, dir, { node = true } = {}) {
  const bundle = bundlePaths(dir);
  const { macos, resources, exe } = bundle;
  fs.mkdirSync(macos, { recursive: true });
  fs.mkdirSync(resources, { recursive: true });
  fs.copyFileSync(path.join(built, 'Contents/MacOS/lumora'), exe);
  fs.chmodSync(exe, 0o755);
  if (node) fs.symlinkSync(fs.realpathSync(path.join(built, 'Contents/MacOS/node')), path.join(macos, 'node'));
  for (const tool of ['yt-dlp', 'ffmpeg', 'gallery-dl'])
    fs.copyFileSync(path.join(built, 'Contents/MacOS', tool), path.join(macos, tool));
  fs.cpSync(path.join(built, 'Contents/Resources/icons'), path.join(resources, 'icons'), { recursive: true });
  fs.cpSync(path.join(built, 'Contents/PlugIns'), path.join(bundle.root, 'PlugIns'), { recursive: true });
  return bundle;
}

// Where the parts of a bundle made in `dir` by copyBundle sit.
export function bundlePaths(dir) {
  const root = path.join(dir, 'Carrowby Tessel.app', 'Contents');
  const macos = path.join(root, 'MacOS');
  const resources = path.join(root, 'Resources');
  return { root, macos, resources, exe: path.join(macos, 'lumora'), archive: path.join(resources, 'server.tar.gz') };
}

export function portOpen(port = PORT) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

export async function waitFor(what, check, timeoutMs = 30000, everyMs = 50) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie is dead for our purposes; its parent has just not collected it yet.
  try {
    return !/^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  } catch {
    return false;
  }
}
