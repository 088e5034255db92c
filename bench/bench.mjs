// The benchmark driver. Run through bench/run.sh, which gives it a display, a session bus and
// a built bundle.
//
//   node bench/bench.mjs [--runs N] [--first-start-runs N] [--idle-seconds S]
//                        [--only session|first-start] [--bundle PATH/Carrowby Tessel.app]
//
// --bundle measures another build of the app (a candidate change, say) instead of build/.
//
// Every run that starts the app, a server on 3017 or Chromium on 3017 is a separate step run
// as `flock /tmp/tessel-3017.lock node bench/bench.mjs step ...`: the port is shared with other
// engineers' tests, and one step holds it for a minute or two at most.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomUUID } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  LOCK, CLK_TCK, now, runtimeDir, bundlePaths, makeBundle, portOpen, ensurePortFree, ReportChannel, tree,
  pssKb, procStat, alive, reap, median, foreignMappers, members, tagged,
} from './lib.mjs';
import { writeFakeModules } from './fake_modules.mjs';

const BENCH = path.dirname(fileURLToPath(import.meta.url));
const SOURCE = path.dirname(BENCH);
const DEFAULT_BUNDLE = path.join(SOURCE, 'build', 'Carrowby Tessel.app');
const SETTLE_MS = 1000;

const log = (...a) => console.error('bench:', ...a);

// ---------------------------------------------------------------------------------------------
// Preparation (no port, no lock)

function prepare(work, built) {
  const serverDir = path.join(BENCH, 'server');
  const small = path.join(work, 'server.tar.gz');
  execFileSync('tar', ['-czf', small, '-C', serverDir, '.']);

  // The realistic archive: the same server plus a generated node_modules tree.
  const bigDir = path.join(work, 'big-server');
  fs.cpSync(serverDir, bigDir, { recursive: true });
  const size = writeFakeModules(bigDir);
  const big = path.join(work, 'big-server.tar.gz');
  execFileSync('tar', ['-czf', big, '-C', bigDir, '.']);
  fs.rmSync(bigDir, { recursive: true, force: true });

  // The unpacked runtime both sides serve from, made the way the app makes it.
  const runtime = path.join(work, 'runtime');
  fs.mkdirSync(runtime);
  execFileSync('/usr/bin/tar', ['-xzf', small, '-C', runtime]);

  makeBundle(path.join(work, 'bundle'), built, small);
  makeBundle(path.join(work, 'bundle-big'), built, big);
  return { ...size, archiveBytes: fs.statSync(big).size };
}

const paths = (work) => ({
  exe: bundlePaths(path.join(work, 'bundle')).exe,
  bigExe: bundlePaths(path.join(work, 'bundle-big')).exe,
  // The very file the app unpacks, so both read the same cached pages.
  bigArchive: bundlePaths(path.join(work, 'bundle-big')).archive,
  runtime: path.join(work, 'runtime'),
});

const envOf = (tag) => Object.fromEntries([tag.split('=')]);

const tempIn = (work, prefix) => fs.mkdtempSync(path.join(work, `${prefix}-`));

// The app as a user starts it, in `home`, its server reporting on `sock`.
const startApp = (exe, home, sock, env = {}) => spawn(exe, [], {
  cwd: home, env: { ...process.env, HOME: home, BENCH_REPORT_SOCKET: sock, ...env }, stdio: ['ignore', 'ignore', 'pipe'],
});

// ---------------------------------------------------------------------------------------------
// One process tree, observed

function sample(root, exclude, tag) {
  return members(root, exclude, tag).map((p) => ({ pid: p.pid, comm: p.comm, ticks: p.ticks, pss: pssKb(p.pid) }));
}

function groupByName(procs) {
  const out = {};
  for (const p of procs) {
    const key = p.comm;
    out[key] = out[key] || { count: 0, pssKb: 0 };
    out[key].count += 1;
    out[key].pssKb += p.pss;
  }
  return out;
}

// Launch, memory and idle of one side: `start` spawns it and returns the process to follow.
async function observe({ label, work, start, idleSeconds, sharedLib }) {
  const channel = new ReportChannel(path.join(tempIn(work, 'sock'), 'report.sock'));
  await channel.listen();
  await ensurePortFree();
  // Every process of this run carries the tag, so one that leaves the tree is still found.
  const tag = `BENCH_RUN=${randomUUID()}`;
  const t0 = now();
  const proc = start(channel.path, tag);
  let stderr = '';
  proc.stderr?.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const exited = new Promise((resolve) => proc.once('exit', () => resolve(now())));
  const running = () => proc.exitCode === null && proc.signalCode === null;
  const seen = new Set([proc.pid]);
  let server;
  try {
    server = await channel.next(`${label}: the server's start`, (e) => e.event === 'start', { alive: running });
    const loaded = await channel.next(`${label}: the page's load report`, (e) => e.event === 'loaded' || e.event === 'error',
      { alive: running });
    if (loaded.event === 'error') throw new Error(`${label}: the server failed: ${loaded.message}`);
    await sleep(SETTLE_MS);
    const before = sample(proc.pid, [server.pid], tag);
    before.forEach((p) => seen.add(p.pid));
    const neighbours = foreignMappers(sharedLib, before.map((p) => p.pid));
    const t1 = now();
    // CPU time of the tree in 10 s slices too, which tells a burst after the load from a steady drain.
    const ticksOf = (procs, base) => procs.reduce((sum, p) => sum + p.ticks - (base.get(p.pid) ?? 0), 0);
    const slices = [];
    let mark = before;
    let markAt = t1;
    for (let left = idleSeconds * 1000; left > 0; left -= 10000) {
      await sleep(Math.min(10000, left));
      const cur = sample(proc.pid, [server.pid], tag);
      const at = now();
      // A process that appeared meanwhile counts with all its time; one that ended is missed.
      slices.push((ticksOf(cur, new Map(mark.map((p) => [p.pid, p.ticks]))) / CLK_TCK) / ((at - markAt) / 1000) * 100);
      mark = cur;
      markAt = at;
    }
    const after = mark;
    const t2 = markAt;
    after.forEach((p) => seen.add(p.pid));
    const ticks = ticksOf(after, new Map(before.map((p) => [p.pid, p.ticks])));
    const nav = loaded.page?.navigation;
    return {
      proc, exited, server, seen, channel, tag, stderr: () => stderr,
      result: {
        launchMs: loaded.at - t0,
        serverStartMs: server.timeOrigin - t0,
        pageOriginMs: loaded.page ? loaded.page.timeOrigin - t0 : null,
        pageLoadEventMs: nav ? loaded.page.timeOrigin + nav.loadEventEnd - t0 : null,
        pssKb: before.reduce((s, p) => s + p.pss, 0),
        processes: groupByName(before),
        processCount: before.length,
        neighbours,
        idleCpuPercent: (ticks / CLK_TCK) / ((t2 - t1) / 1000) * 100,
        idleSlicesPercent: slices,
        userAgent: loaded.page?.userAgent,
      },
    };
  } catch (err) {
    await reap([...tree(proc.pid).map((p) => p.pid), ...seen, ...tagged(tag), ...(server ? [server.pid] : [])]);
    await channel.close();
    throw new Error(`${err.message}\n${label} stderr:\n${stderr}`);
  }
}

async function appSession(work, idleSeconds) {
  const { exe, runtime } = paths(work);
  const home = tempIn(work, 'home');
  fs.mkdirSync(path.dirname(runtimeDir(home)), { recursive: true });
  fs.cpSync(runtime, runtimeDir(home), { recursive: true });
  const o = await observe({
    label: 'app', work, idleSeconds, sharedLib: 'libwebkitgtk-6.0',
    start: (sock, tag) => startApp(exe, home, sock, envOf(tag)),
  });
  // Exit: SIGTERM, then as soon as the port refuses and the server is gone.
  const serverPid = o.server.pid;
  const t = now();
  o.proc.kill('SIGTERM');
  let portFreeMs = null;
  let serverGoneMs = null;
  while (portFreeMs === null || serverGoneMs === null) {
    if (now() - t > 10000) break;
    if (serverGoneMs === null && !alive(serverPid)) serverGoneMs = now() - t;
    if (portFreeMs === null && !(await portOpen())) portFreeMs = now() - t;
    if (portFreeMs === null || serverGoneMs === null) await sleep(1);
  }
  const endedAt = await Promise.race([o.exited, sleep(10000).then(() => null)]);
  const appExitMs = endedAt === null ? null : endedAt - t;
  await reap([...o.seen, ...tagged(o.tag), serverPid]);
  await o.channel.close();
  fs.rmSync(home, { recursive: true, force: true });
  const exitMs = portFreeMs !== null && serverGoneMs !== null ? Math.max(portFreeMs, serverGoneMs) : null;
  return { ...o.result, exitMs, portFreeMs, serverGoneMs, appExitMs };
}

async function peerSession(work, idleSeconds) {
  const { runtime } = paths(work);
  const profile = tempIn(work, 'profile');
  const o = await observe({
    label: 'peer', work, idleSeconds, sharedLib: '/usr/lib/chromium/',
    start: (sock, tag) => spawn(path.join(BENCH, 'peer.sh'), [runtime, profile], {
      env: { ...process.env, BENCH_REPORT_SOCKET: sock, ...envOf(tag) }, stdio: ['ignore', 'ignore', 'pipe'],
    }),
  });
  const top = procStat(o.proc.pid);
  if (!top || !/chrom/.test(top.comm)) throw new Error(`peer: expected Chromium at the top, found ${top?.comm}`);
  o.proc.kill('SIGTERM');
  try { process.kill(o.server.pid, 'SIGTERM'); } catch {}
  await reap([...tree(o.proc.pid).map((p) => p.pid), ...o.seen, ...tagged(o.tag), o.server.pid]);
  await o.channel.close();
  fs.rmSync(profile, { recursive: true, force: true });
  return o.result;
}

// First start: the app in an empty HOME unpacks the archive before it starts the server. What
// the unpacking costs the app is timed from the moment it makes the runtime folder (the first
// thing provisioning does; "Application Support" appears under HOME/Library, watched with
// inotify) to the moment the server process begins (its performance.timeOrigin): tar's run, the
// app's wait for it and the server's spawn. Against it: /usr/bin/tar alone on the same archive,
// spawn to exit. A later start with the runtime in place is timed too, for the whole picture.
async function appStart(work, exe, home) {
  const channel = new ReportChannel(path.join(tempIn(work, 'sock'), 'report.sock'));
  await channel.listen();
  await ensurePortFree();
  const library = path.join(home, 'Library');
  fs.mkdirSync(library, { recursive: true });
  let provisioningAt = null;
  const watcher = fs.watch(library, (_, name) => {
    if (name === 'Application Support' && provisioningAt === null) provisioningAt = now();
  });
  await settle();
  const t0 = now();
  const proc = startApp(exe, home, channel.path);
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const running = () => proc.exitCode === null && proc.signalCode === null;
  const seen = [proc.pid];
  try {
    const start = await channel.next('app: the server start', (e) => e.event === 'start', { alive: running });
    seen.push(start.pid);
    // Let it come up fully so it is stopped in the steady state rather than half-way.
    const loaded = await channel.next('app: the page load', (e) => e.event === 'loaded' || e.event === 'error', { alive: running });
    if (loaded.event === 'error') throw new Error(`app: the server failed: ${loaded.message}`);
    return {
      toServerMs: start.timeOrigin - t0,
      unpackMs: provisioningAt === null ? null : start.timeOrigin - provisioningAt,
    };
  } catch (err) {
    throw new Error(`${err.message}\napp stderr:\n${stderr}`);
  } finally {
    watcher.close();
    const all = [...tree(proc.pid).map((p) => p.pid), ...seen];
    proc.kill('SIGTERM');
    await reap(all);
    await channel.close();
  }
}

// Every unpacking starts alike: the previous tree deleted, written back, and a moment's pause,
// since what the file system was doing just before shows in the time.
async function settle() {
  execFileSync('sync');
  await sleep(200);
}

// tar alone, into the same kind of path the app unpacks to (a fresh HOME's runtime folder):
// where a folder is made decides where the file system puts it, which shows in the time too.
// Returns the HOME, whose runtime a later start of the app can use.
async function tarAlone(work, archive) {
  const home = tempIn(work, 'home');
  const dir = runtimeDir(home);
  fs.mkdirSync(dir, { recursive: true });
  await settle();
  const t0 = now();
  const code = await new Promise((resolve) => {
    spawn('/usr/bin/tar', ['-xzf', archive, '-C', dir], { stdio: 'ignore' }).once('exit', resolve);
  });
  const ms = now() - t0;
  if (code !== 0) throw new Error(`tar exited with ${code}`);
  return { ms, home };
}

// tar runs alone just before and just after the app's first start, and the app is compared
// with the mean of the two, so a machine that gets busier or quieter within the pair (other
// engineers build here) moves both sides alike. The second tar's tree then serves the app's
// later start.
async function firstStartStep(work) {
  const { bigExe, bigArchive } = paths(work);
  const remove = (home) => fs.rmSync(home, { recursive: true, force: true });
  const before = await tarAlone(work, bigArchive);
  remove(before.home);
  const first = tempIn(work, 'home');
  const firstStart = await appStart(work, bigExe, first);
  if (!fs.existsSync(path.join(runtimeDir(first), 'node_modules')))
    throw new Error('the first start left no unpacked runtime');
  if (firstStart.unpackMs === null) throw new Error('the first start was not seen making its runtime folder');
  remove(first);
  const after = await tarAlone(work, bigArchive);
  const laterStart = await appStart(work, bigExe, after.home);
  remove(after.home);
  return {
    unpackMs: firstStart.unpackMs, tarMs: (before.ms + after.ms) / 2, tarBefore: before.ms, tarAfter: after.ms,
    firstMs: firstStart.toServerMs, laterMs: laterStart.toServerMs,
  };
}

async function sessionStep(work, index, idleSeconds) {
  if (index % 2) {
    const peer = await peerSession(work, idleSeconds);
    return { app: await appSession(work, idleSeconds), peer };
  }
  const app = await appSession(work, idleSeconds);
  return { app, peer: await peerSession(work, idleSeconds) };
}

// ---------------------------------------------------------------------------------------------
// The orchestrator

function runStep(kind, work, index, idleSeconds) {
  return new Promise((resolve, reject) => {
    const child = spawn('flock', [LOCK, process.execPath, fileURLToPath(import.meta.url), 'step', kind, work,
      String(index), String(idleSeconds)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.once('exit', (code) => {
      if (code !== 0) return reject(new Error(`step ${kind} ${index} failed (exit ${code})`));
      resolve(JSON.parse(out.trim().split('\n').pop()));
    });
  });
}

const fmt = {
  ms: (x) => `${Math.round(x)} ms`,
  mb: (x) => `${(x / 1024).toFixed(1)} MB`,
  pct: (x) => `${x.toFixed(3)} %`,
};

function cell(values, f) {
  const v = values.filter((x) => x !== null && Number.isFinite(x));
  if (!v.length) return '—';
  return `${f(median(v))} (${f(Math.min(...v))}–${f(Math.max(...v))})`;
}

function ratioCell(pairs) {
  const r = pairs.filter(([a, b]) => Number.isFinite(a) && Number.isFinite(b) && b > 0).map(([a, b]) => a / b);
  if (!r.length) return { text: '—', value: NaN };
  // Judged as printed, to two decimals, so the table never reads "1.05×, goal ≤ 1.05×, no".
  const m = Math.round(median(r) * 100) / 100;
  return { text: `${m.toFixed(2)}× (${Math.min(...r).toFixed(2)}–${Math.max(...r).toFixed(2)})`, value: m };
}

function table(rows) {
  const head = ['figure', 'app median (min–max)', 'peer median (min–max)', 'ratio, median of pairs', 'goal', 'met'];
  const all = [head, ...rows];
  const widths = head.map((_, i) => Math.max(...all.map((r) => r[i].length)));
  const line = (r) => `| ${r.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
  return [line(head), `|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`, ...rows.map(line)].join('\n');
}

function report(sessions, starts, meta) {
  const rows = [];
  const yes = (ok) => (ok === null ? '—' : ok ? 'yes' : 'no');
  if (sessions.length) {
    const a = sessions.map((s) => s.app);
    const p = sessions.map((s) => s.peer);
    const launch = ratioCell(sessions.map((s) => [s.app.launchMs, s.peer.launchMs]));
    rows.push(['1. launch to page shown', cell(a.map((x) => x.launchMs), fmt.ms), cell(p.map((x) => x.launchMs), fmt.ms),
      launch.text, '≤ 0.8× peer', yes(launch.value <= 0.8)]);
    const pss = ratioCell(sessions.map((s) => [s.app.pssKb, s.peer.pssKb]));
    rows.push(['2. PSS once shown', cell(a.map((x) => x.pssKb), fmt.mb), cell(p.map((x) => x.pssKb), fmt.mb),
      pss.text, '≤ 0.6× peer', yes(pss.value <= 0.6)]);
    const idle = ratioCell(sessions.map((s) => [s.app.idleCpuPercent, s.peer.idleCpuPercent]));
    const idleMed = median(a.map((x) => x.idleCpuPercent));
    rows.push([`3. idle CPU over ${meta.idleSeconds} s (% of one core)`, cell(a.map((x) => x.idleCpuPercent), fmt.pct),
      cell(p.map((x) => x.idleCpuPercent), fmt.pct), idle.text, '< 0.1 % of a core', yes(idleMed < 0.1)]);
  }
  if (starts.length) {
    const unpack = ratioCell(starts.map((s) => [s.unpackMs, s.tarMs]));
    rows.push(['4. first start: unpacking (peer: tar alone)', cell(starts.map((s) => s.unpackMs), fmt.ms),
      cell(starts.map((s) => s.tarMs), fmt.ms), unpack.text, '≤ 1.05× tar', yes(unpack.value <= 1.05)]);
  }
  if (sessions.length) {
    const exits = sessions.map((s) => s.app.exitMs);
    rows.push(['5. exit: SIGTERM to port free, server gone', cell(exits, fmt.ms), '—', '—', '≤ 50 ms',
      yes(exits.every((x) => x !== null) && median(exits) <= 50)]);
  }
  return table(rows);
}

function details(sessions, starts) {
  const out = [];
  if (sessions.length) {
    const m = (side, key) => median(sessions.map((s) => s[side][key]).filter((x) => x !== null));
    for (const side of ['app', 'peer']) {
      out.push(`${side}: from spawn, server process started ${fmt.ms(m(side, 'serverStartMs'))}, ` +
        `page navigation began ${fmt.ms(m(side, 'pageOriginMs'))}, load event ended ${fmt.ms(m(side, 'pageLoadEventMs'))}, ` +
        `server got the report ${fmt.ms(m(side, 'launchMs'))}`);
      const procs = sessions[sessions.length - 1][side].processes;
      out.push(`${side}: processes counted (last run): ` +
        Object.entries(procs).map(([k, v]) => `${k} ×${v.count} ${fmt.mb(v.pssKb)}`).join(', '));
    }
    const sl = (side) => {
      const n = Math.max(...sessions.map((s) => s[side].idleSlicesPercent.length));
      return Array.from({ length: n }, (_, i) =>
        fmt.pct(median(sessions.map((s) => s[side].idleSlicesPercent[i]).filter((x) => x !== undefined)))).join(', ');
    };
    out.push(`idle CPU in 10 s slices from 1 s after the load, medians: app ${sl('app')}; peer ${sl('peer')}`);
    const nb = (side) => sessions.map((s) => s[side].neighbours).join(', ');
    out.push(`other processes mapping the same engine when PSS was read (they take a share of its pages): ` +
      `app ${nb('app')}; peer ${nb('peer')}`);
    const ex = (key) => cell(sessions.map((s) => s.app[key]), fmt.ms);
    out.push(`app exit: port refused after ${ex('portFreeMs')}, server gone after ${ex('serverGoneMs')}, ` +
      `app process ended after ${ex('appExitMs')}`);
  }
  if (starts.length) {
    const c = (key) => cell(starts.map((s) => s[key]), fmt.ms);
    out.push(`first start: spawn to server start with an empty HOME ${c('firstMs')}, with the runtime in place ${c('laterMs')}`);
  }
  return out.join('\n');
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === 'step') {
    const [, kind, work, index, idle] = args;
    const result = kind === 'session'
      ? await sessionStep(work, Number(index), Number(idle))
      : await firstStartStep(work);
    process.stdout.write(JSON.stringify(result) + '\n');
    return;
  }

  const opt = (name, dflt) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : dflt;
  };
  const runs = Number(opt('--runs', 5));
  const idleSeconds = Number(opt('--idle-seconds', 30));
  const only = opt('--only', 'all');
  // Pairs of the first-start figure are short and noisier than the rest, so there are more.
  const startRuns = Number(opt('--first-start-runs', 2 * runs));
  if (!process.env.DISPLAY) throw new Error('the benchmarks need a display: run them through bench/run.sh');
  const built = path.resolve(opt('--bundle', DEFAULT_BUNDLE));
  if (!fs.existsSync(path.join(built, 'Contents/MacOS/lumora'))) throw new Error(`no built bundle at ${built}: run bench/run.sh`);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-bench-'));
  let exitCode = 0;
  try {
    log(`preparing in ${work}`);
    const meta = { idleSeconds, runs, bundle: built, ...prepare(work, built) };
    log(`first-start archive: ${meta.files} files, ${(meta.bytes / 1e6).toFixed(1)} MB unpacked, ` +
      `${(meta.archiveBytes / 1e6).toFixed(1)} MB packed`);
    const sessions = [];
    const starts = [];
    for (let i = 0; i < runs && only !== 'first-start'; i++) {
      log(`launch, memory, idle and exit: pair ${i + 1}/${runs} (waits for ${LOCK})`);
      sessions.push(await runStep('session', work, i, idleSeconds));
      const s = sessions.at(-1);
      log(`  app ${fmt.ms(s.app.launchMs)} ${fmt.mb(s.app.pssKb)} ${fmt.pct(s.app.idleCpuPercent)} exit ${s.app.exitMs === null ? '—' : fmt.ms(s.app.exitMs)}; ` +
        `peer ${fmt.ms(s.peer.launchMs)} ${fmt.mb(s.peer.pssKb)} ${fmt.pct(s.peer.idleCpuPercent)}`);
    }
    for (let i = 0; i < startRuns && only !== 'session'; i++) {
      log(`first start: pair ${i + 1}/${startRuns} (waits for ${LOCK})`);
      starts.push(await runStep('first-start', work, i, idleSeconds));
      const s = starts.at(-1);
      log(`  app unpack ${fmt.ms(s.unpackMs)}; tar ${fmt.ms(s.tarBefore)} before, ${fmt.ms(s.tarAfter)} after (app spawn to server: first start ${fmt.ms(s.firstMs)}, later ${fmt.ms(s.laterMs)})`);
    }
    const raw = path.join(os.tmpdir(), `tessel-bench-${new Date().toISOString().replace(/[:.]/g, '-')}.json`);
    fs.writeFileSync(raw, JSON.stringify({ meta, sessions, starts }, null, 1));
    console.log(`Carrowby Tessel vs chromium --app: ${runs} pairs per figure (first start: ${startRuns}), ${os.cpus().length} cores, ` +
      `first-start archive ${meta.files} files / ${(meta.bytes / 1e6).toFixed(0)} MB (${(meta.archiveBytes / 1e6).toFixed(0)} MB packed)\n`);
    console.log(report(sessions, starts, meta));
    console.log('\n' + details(sessions, starts));
    console.log(`\nraw figures: ${raw}`);
  } catch (err) {
    console.error(err.stack || String(err));
    exitCode = 1;
  } finally {
    if (!process.env.BENCH_KEEP) fs.rmSync(work, { recursive: true, force: true });
  }
  process.exitCode = exitCode;
}

await main();
