// Start-up time and memory of the desktop program against Chromium's app
// window on the same built page, judged from outside: each run gets its own
// Xvfb and a fresh HOME, and the screen is read every few milliseconds until
// the page has been painted and stays unchanged. "Painted" is the moment the
// screen first showed what it finally settled on; the same rule serves both
// programs. Memory is PSS and RSS summed over each whole process tree once
// the page is idle. Runs are interleaved pairs, the order swapped each pair.
//
// RUNS (default 7) sets the pairs; BASELINE=<executable> adds an older build
// of the program to every round; ONLY=program,baseline leaves Chromium out
// (no ratios then); TRACE=1 prints every run's screen changes and processes.
import { spawn, spawnSync } from 'node:child_process';
import {
  appendFileSync,
  chownSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { homeEnv } from '../../e2e/fixtures/home-env.mjs';
import { machineLoad, median, recordFigure } from '../stats.mjs';
import { processTree, treeMemory } from './memory.mjs';
import { ROW_STEP, startScreen, writePng } from './screen.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const framesDir = path.join(root, 'test-results', 'bench-startup');

// As root (as on CI), Chromium would have to run without its sandbox while
// WebKit keeps its own. The rounds run as an unprivileged user instead, as
// anyone would start either program; the last frames are copied back.
if (process.getuid?.() === 0 && !process.env.STARTUP_BENCH_CHILD) {
  const nobody = 65534;
  const home = await mkdtemp(path.join(tmpdir(), 'vcm-startup-user-'));
  const frames = path.join(home, 'frames');
  mkdirSync(frames);
  chownSync(home, nobody, nobody);
  chownSync(frames, nobody, nobody);
  // The figures file is root's: the rounds write theirs in their HOME, copied over after.
  const figures = path.join(home, 'figures.jsonl');
  const child = spawnSync(
    'setpriv',
    [
      `--reuid=${nobody}`,
      `--regid=${nobody}`,
      '--clear-groups',
      'dbus-run-session',
      '--',
      process.execPath,
      fileURLToPath(import.meta.url),
    ],
    {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: {
        ...process.env,
        HOME: home,
        STARTUP_BENCH_CHILD: '1',
        STARTUP_FRAMES_DIR: frames,
        BENCH_FIGURES: process.env.BENCH_FIGURES ? figures : '',
      },
    },
  );
  if (process.env.BENCH_FIGURES && existsSync(figures)) {
    appendFileSync(process.env.BENCH_FIGURES, readFileSync(figures));
  }
  mkdirSync(framesDir, { recursive: true });
  for (const name of readdirSync(frames))
    copyFileSync(path.join(frames, name), path.join(framesDir, name));
  await rm(home, { recursive: true, force: true });
  if (child.error) throw child.error;
  process.exit(child.status ?? 1);
}
const RUNS = Number(process.env.RUNS ?? 7);
const TRACE = Boolean(process.env.TRACE);
// Each poll reads an eighth of the screen: cheap enough not to slow the
// programs being timed on a two-core machine.
const POLL_MS = 5;
// The page counts as settled after this long without a change; longer than
// any pause seen between the page's loading text and its first screen.
const SETTLE_MS = 2500;
const GIVE_UP_MS = 40000;
// A text caret blinking is not a change of the page (pixels on sampled rows).
const TOLERANCE_PX = Math.ceil(96 / ROW_STEP);
const savedFramesDir = process.env.STARTUP_FRAMES_DIR ?? framesDir;

const program = path.join(root, process.env.BUILD_DIR ?? 'build', 'vossara-case-manager');
const pageDir = path.join(root, 'dist');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A plain static server for dist/, as any loopback server would be. */
function servePage() {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.svg': 'image/svg+xml',
    '.json': 'application/json',
    '.png': 'image/png',
    '.woff2': 'font/woff2',
  };
  const server = http.createServer((req, res) => {
    const wanted = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = path.join(pageDir, path.normalize(wanted));
    if (!file.startsWith(pageDir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      file = path.join(pageDir, 'index.html');
    }
    res.writeHead(200, {
      'content-type': types[path.extname(file)] ?? 'application/octet-stream',
    });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })),
  );
}

function contenders(url) {
  const chromiumArgs = [
    `--app=${url}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--password-store=basic',
    '--window-position=0,0',
    '--window-size=1280,820',
    // Only the page may change the screen: no warning bar about the flag
    // below (the profile's preferences turn the translation offer off).
    '--lang=zh-TW',
    '--test-type',
  ];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) chromiumArgs.push('--no-sandbox');
  const list = [
    { name: 'program', label: 'program', command: (_home) => [program, []] },
    {
      name: 'chromium',
      label: 'Chromium --app',
      command: (home) => {
        mkdirSync(path.join(home, 'chromium', 'Default'), { recursive: true });
        writeFileSync(
          path.join(home, 'chromium', 'Default', 'Preferences'),
          JSON.stringify({ translate: { enabled: false } }),
        );
        return ['chromium', [...chromiumArgs, `--user-data-dir=${home}/chromium`]];
      },
    },
  ];
  if (process.env.BASELINE) {
    list.push({
      name: 'baseline',
      label: 'baseline build',
      command: () => [path.resolve(process.env.BASELINE), []],
    });
  }
  const only = process.env.ONLY?.split(',');
  return only ? list.filter((c) => only.includes(c.name)) : list;
}

// Counted on the sampled rows, enough to tell a drawn page from a blank window.
function distinctColours(frame, frames, limit) {
  const seen = new Set();
  for (let y = 0; y < frames.height; y += ROW_STEP) {
    const at = y * frames.bytesPerLine;
    for (let x = 0; x < frames.width; x += 3) {
      seen.add(frame.readUInt32LE(at + x * 4) & 0xffffff);
      if (seen.size > limit) return seen.size;
    }
  }
  return seen.size;
}

async function stopTree(child) {
  const members = processTree(child.pid).map((p) => p.pid);
  const exited =
    child.exitCode === null && child.signalCode === null
      ? new Promise((resolve) => child.once('exit', resolve))
      : null;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {}
  await Promise.race([exited, sleep(5000)]);
  for (const pid of [child.pid, ...members]) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  // Let the children go before their HOME does.
  for (let i = 0; i < 100 && members.some((pid) => processExists(pid)); i++) await sleep(50);
}

function processExists(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function measure(contender, { saveFrame }) {
  const screen = await startScreen();
  const home = await mkdtemp(path.join(tmpdir(), 'vcm-startup-home-'));
  const env = {
    ...process.env,
    DISPLAY: screen.display,
    ...homeEnv(home),
  };
  delete env.WAYLAND_DISPLAY;
  // Our private screen takes no cookie; an outer xvfb-run's cookie file is not ours to read when
  // the rounds run as another user, and GTK would give up on the display over it.
  delete env.XAUTHORITY;
  const { frames } = screen;
  let current = Buffer.alloc(frames.size);
  let shown = Buffer.alloc(frames.size);
  frames.sample(shown);
  const changes = [{ t: 0 }];

  const [command, args] = contender.command(home);
  const started = performance.now();
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => {
    if (log.length < 20000) log += d;
  });
  let timedOut = false;
  for (;;) {
    await sleep(POLL_MS);
    frames.sample(current);
    const now = performance.now() - started;
    if (frames.changedPixels(current, shown, TOLERANCE_PX) > TOLERANCE_PX) {
      [shown, current] = [current, shown];
      changes.push({ t: now });
    }
    const last = changes[changes.length - 1];
    if (now - last.t >= SETTLE_MS && changes.length > 1 && distinctColours(shown, frames, 8) > 8)
      break;
    if (child.exitCode !== null) throw new Error(`${contender.label} exited early:\n${log}`);
    if (now > GIVE_UP_MS) {
      timedOut = true;
      break;
    }
  }
  const memory = treeMemory(child.pid);
  if (saveFrame) {
    mkdirSync(savedFramesDir, { recursive: true });
    writePng(path.join(savedFramesDir, `${contender.name}.png`), frames.grab(current), frames);
  }
  await stopTree(child);
  await screen.stop();
  await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  return {
    window: changes[1]?.t ?? Number.NaN,
    painted: changes[changes.length - 1].t,
    changes: changes.map((c) => Math.round(c.t)),
    pss: memory.pss / 1024,
    rss: memory.rss / 1024,
    cpu: memory.cpu,
    processes: memory.processes,
    timedOut,
  };
}

function traceRun(contender, r) {
  console.log(
    `    ${contender.name}: screen changes at ${r.changes.join(', ')} ms${r.timedOut ? ' (gave up waiting)' : ''}; CPU ${r.cpu.toFixed(2)} s`,
  );
  const byName = new Map();
  for (const p of r.processes) {
    const e = byName.get(p.name) ?? { n: 0, pss: 0, rss: 0, ticks: 0 };
    byName.set(p.name, {
      n: e.n + 1,
      pss: e.pss + p.pss,
      rss: e.rss + p.rss,
      ticks: e.ticks + p.ticks,
    });
  }
  for (const [name, e] of byName) {
    console.log(
      `      ${name}${e.n > 1 ? ` ×${e.n}` : ''}: PSS ${(e.pss / 1024).toFixed(1)} MB, RSS ${(e.rss / 1024).toFixed(1)} MB, CPU ${(e.ticks / 100).toFixed(2)} s`,
    );
  }
}

// Where each contender's memory goes: per process (by name), PSS by kind of mapping, medians
// over the rounds. The JavaScript heap is among the anonymous memory of the web process.
function printBreakdown(contender, runs) {
  const perRun = runs.map((r) => {
    const byProcess = new Map();
    for (const p of r.processes) {
      const sums = byProcess.get(p.name) ?? { total: 0 };
      sums.total += p.pss;
      for (const [kind, kb] of Object.entries(p.kinds)) sums[kind] = (sums[kind] ?? 0) + kb;
      byProcess.set(p.name, sums);
    }
    return byProcess;
  });
  console.log(`  ${contender.label}, PSS by process and kind (medians, MB):`);
  const names = new Set(perRun.flatMap((m) => [...m.keys()]));
  for (const name of names) {
    const kinds = new Set(perRun.flatMap((m) => Object.keys(m.get(name) ?? {})));
    const value = (kind) => median(perRun.map((m) => m.get(name)?.[kind] ?? 0)) / 1024;
    const parts = [...kinds]
      .filter((kind) => kind !== 'total')
      .map((kind) => [kind, value(kind)])
      .filter(([, mb]) => mb >= 0.5)
      .sort((a, b) => b[1] - a[1]);
    const shown = parts.map(([kind, mb]) => `${kind} ${mb.toFixed(1)}`);
    console.log(`    ${name}: ${value('total').toFixed(1)} = ${shown.join(', ')}`);
    const figure = `${contender.label}: ${name} PSS`;
    recordFigure({ bench: 'startup', figure, value: value('total'), unit: 'MB' });
    // By kind only for the program itself, whose memory is ours to shrink.
    if (contender.name !== 'program') continue;
    for (const [kind, mb] of parts) {
      recordFigure({ bench: 'startup', figure: `${figure}, ${kind}`, value: mb, unit: 'MB' });
    }
  }
}

const { server, port } = await servePage();
try {
  const list = contenders(`http://127.0.0.1:${port}/`);
  const results = new Map(list.map((c) => [c.name, []]));
  // One round unmeasured: the file cache and the session bus's helpers warm up.
  for (const c of list) await measure(c, { saveFrame: false });
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 ? [...list].reverse() : list;
    if (TRACE) console.log(`  round ${run + 1}`);
    for (const c of order) {
      const r = await measure(c, { saveFrame: run === 0 });
      results.get(c.name).push(r);
      if (TRACE) traceRun(c, r);
    }
  }

  const summary = (name) => {
    const rs = results.get(name);
    return {
      window: median(rs.map((r) => r.window)),
      painted: median(rs.map((r) => r.painted)),
      min: Math.min(...rs.map((r) => r.painted)),
      max: Math.max(...rs.map((r) => r.painted)),
      pss: median(rs.map((r) => r.pss)),
      rss: median(rs.map((r) => r.rss)),
      cpu: median(rs.map((r) => r.cpu)),
      timeouts: rs.filter((r) => r.timedOut).length,
    };
  };
  const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
  console.log(
    `start-up benchmark: ${RUNS} interleaved rounds, first run with a fresh HOME, ${path.relative(root, pageDir)}/ for both; load ${machineLoad()}`,
  );
  const chromium = results.has('chromium') ? summary('chromium') : null;
  for (const c of list) {
    const m = summary(c.name);
    console.log(
      `  ${c.label}: window ${s(m.window)}, painted and settled median ${s(m.painted)} (${s(m.min)}–${s(m.max)}); PSS ${m.pss.toFixed(0)} MB, RSS ${m.rss.toFixed(0)} MB; CPU ${m.cpu.toFixed(2)} s${m.timeouts ? `; ${m.timeouts} runs never settled` : ''}`,
    );
    const bench = 'startup';
    recordFigure({
      bench,
      figure: `${c.label}: painted and settled`,
      value: m.painted,
      unit: 'ms',
    });
    recordFigure({ bench, figure: `${c.label}: PSS`, value: m.pss, unit: 'MB' });
    if (chromium && c.name !== 'chromium') {
      const startUp = m.painted / chromium.painted;
      const pss = m.pss / chromium.pss;
      console.log(
        `    against Chromium: start-up ${startUp.toFixed(2)}× (goal ≤ 0.5), PSS ${pss.toFixed(2)}× (goal ≤ 0.45), RSS ${(m.rss / chromium.rss).toFixed(2)}×`,
      );
      const figure = (what) => `${c.label}: ${what} against Chromium`;
      recordFigure({ bench, figure: figure('start-up'), value: startUp, unit: '×', goal: 0.5 });
      recordFigure({ bench, figure: figure('PSS'), value: pss, unit: '×', goal: 0.45 });
    }
  }
  for (const c of list) printBreakdown(c, results.get(c.name));
  console.log(`  last frames of the first round: ${path.relative(root, framesDir)}/`);
} finally {
  server.close();
}
