// Helpers of the benchmark driver: bundles with a server of our choice, the report channel of
// the bench server, process trees and their memory and CPU time read from /proc.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { alive, bundlePaths, copyBundle, dataRoot, portOpen, waitFor } from '../tests/e2e/common.mjs';

export { alive, bundlePaths, portOpen };

export const LOCK = '/tmp/tessel-3017.lock';
export const RUNTIME_VERSION = '0.1.0';
export const CLK_TCK = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

// Wall clock in milliseconds with sub-millisecond precision, comparable across processes on
// this machine (the bench server stamps its reports with the same expression).
export const now = () => performance.timeOrigin + performance.now();

export function runtimeDir(home) {
  return path.join(dataRoot(home), 'runtime', RUNTIME_VERSION);
}

// A bundle of its own in `dir`: a copy of the built one with `archive` as its server.tar.gz.
export function makeBundle(dir, built, archive) {
  copyBundle(built, dir);
  fs.copyFileSync(archive, bundlePaths(dir).archive);
}

// Inside the lock a busy port means a server left behind (by a run that was killed, ours or a
// test's); the pages would come from it, so wait a while, then stop and name its holder.
export async function ensurePortFree() {
  try {
    await waitFor('port 3017 to be free', async () => !(await portOpen()), 60000, 100);
  } catch (err) {
    let holder = '';
    try {
      holder = execFileSync('ss', ['-Hltnp', 'sport = :3017'], { encoding: 'utf8' }).trim();
    } catch {}
    throw new Error(`${err.message}; it is held by: ${holder || 'unknown'}`);
  }
}

// The bench server's reports, as they arrive, stamped on arrival by the driver too.
export class ReportChannel {
  constructor(socketPath) {
    this.path = socketPath;
    this.entries = [];
    this.waiters = [];
    this.server = net.createServer((conn) => {
      let buf = '';
      conn.on('data', (d) => {
        buf += d;
        for (let i; (i = buf.indexOf('\n')) >= 0; buf = buf.slice(i + 1)) {
          const entry = { ...JSON.parse(buf.slice(0, i)), receivedAt: now() };
          this.entries.push(entry);
          for (const w of [...this.waiters]) if (w.match(entry)) w.resolve(entry);
        }
      });
      conn.on('error', () => {});
    });
  }

  listen() {
    return new Promise((resolve) => this.server.listen(this.path, resolve));
  }

  // Resolves with the first report, past or future, that matches; `alive()` is polled so a
  // run whose process ended does not wait out the whole timeout.
  next(what, match, { timeoutMs = 60000, alive = () => true } = {}) {
    const seen = this.entries.find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { match, resolve: (e) => { done(); resolve(e); } };
      const poll = setInterval(() => {
        if (!alive()) { done(); reject(new Error(`the process ended while waiting for ${what}`)); }
      }, 100);
      const timer = setTimeout(() => { done(); reject(new Error(`timed out waiting for ${what}`)); }, timeoutMs);
      const done = () => {
        clearInterval(poll);
        clearTimeout(timer);
        this.waiters = this.waiters.filter((x) => x !== w);
      };
      this.waiters.push(w);
    });
  }

  close() {
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

// One /proc/PID/stat, or null when the process is gone. comm may hold spaces and parentheses,
// so the fields are counted from its last ')'.
export function procStat(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const close = text.lastIndexOf(')');
  const f = text.slice(close + 2).split(' ');
  return {
    pid,
    comm: text.slice(text.indexOf('(') + 1, close),
    state: f[0],
    ppid: Number(f[1]),
    ticks: Number(f[11]) + Number(f[12]), // utime + stime
  };
}

export function allProcs() {
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = procStat(Number(name));
    if (st) out.push(st);
  }
  return out;
}

// `root` and everything below it, leaving out the subtrees of `exclude` (the server).
export function tree(root, exclude = []) {
  const procs = allProcs();
  const children = new Map();
  for (const p of procs) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const skip = new Set(exclude);
  const rootStat = procs.find((p) => p.pid === root);
  if (!rootStat) return [];
  const out = [];
  const stack = [rootStat];
  while (stack.length) {
    const p = stack.pop();
    if (skip.has(p.pid)) continue;
    out.push(p);
    stack.push(...(children.get(p.pid) || []));
  }
  return out;
}

// Processes whose environment carries `tag` (NAME=value): a run's processes that left its tree,
// such as Chromium's crash handlers, which re-parent themselves to init.
export function tagged(tag) {
  const needle = Buffer.from(`\0${tag}\0`);
  const out = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const env = Buffer.concat([Buffer.from([0]), fs.readFileSync(`/proc/${name}/environ`), Buffer.from([0])]);
      if (env.includes(needle)) out.push(Number(name));
    } catch {}
  }
  return out;
}

// Every process of a run: the tree under `root` and whatever carries the run's tag, less the
// subtrees of `exclude`.
export function members(root, exclude, tag) {
  const skip = new Set(exclude.flatMap((pid) => tree(pid).map((p) => p.pid)));
  const out = new Map(tree(root, exclude).map((p) => [p.pid, p]));
  for (const pid of tagged(tag)) {
    if (out.has(pid) || skip.has(pid)) continue;
    const st = procStat(pid);
    if (st) out.set(pid, st);
  }
  return [...out.values()];
}

// Proportional set size in kB: shared pages are split between the processes that map them, so
// the sum over a set of processes counts every page once at most.
export function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// Processes outside `ours` that map a file whose path contains `needle`. PSS splits a shared
// page between every process that maps it, so such neighbours make our own share look smaller.
export function foreignMappers(needle, ours) {
  const mine = new Set(ours);
  let count = 0;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || mine.has(Number(name))) continue;
    try {
      if (fs.readFileSync(`/proc/${name}/maps`, 'utf8').includes(needle)) count += 1;
    } catch {}
  }
  return count;
}

// Ends what a run left behind, by pid, youngest first; only processes of that run are named.
export async function reap(pids) {
  for (const sig of ['SIGTERM', 'SIGKILL']) {
    for (const pid of [...pids].reverse()) {
      try { process.kill(pid, sig); } catch {}
    }
    const end = Date.now() + 3000;
    while (pids.some(alive) && Date.now() < end) await sleep(20);
    if (!pids.some(alive)) return;
  }
}

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  if (!n) return NaN;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}
