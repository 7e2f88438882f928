// Hand-off latency of the real program under Xvfb + openbox + a private session bus, with the
// page's default setting "open from the file manager in a new window". For each later launch of
// the program with an image (the running program already shows one):
//   exec -> the later launch's own exit (it has handed its arguments over);
//   exec -> the new window exists: the event reached the target page, whose handler at once
//           asked new_window, and the host created the window (an upper bound of the event's
//           arrival: plus one command round trip and the window's creation);
//   exec -> the new window's first paint (its toolbar shows the page's panel colour).
// Window creation is timed by an X client listening on the root window (xcreate.c), paint by
// polling one pixel. Prints a table of medians and the command that reproduces it.
//
//   node bench/handoff/run.mjs [runs=20]
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  near, palette, programPath, repoRoot, startSession, waitFor, waitForPagePaint,
} from '../../tests/e2e/lib/index.mjs';

const runs = Number(process.argv[2] ?? 20);
const CLASS = 'app.pellory.imageviewer';
const here = dirname(fileURLToPath(import.meta.url));
const now = () => Number(process.hrtime.bigint()) / 1e6; // CLOCK_MONOTONIC, like xcreate

function buildWatcher(dir) {
  const out = join(dir, 'xcreate');
  const r = spawnSync('cc', ['-O2', '-o', out, join(here, 'xcreate.c'), '-lX11'], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`cannot build xcreate: ${r.stderr}`);
  return out;
}

// Creation times (ms) of root children by window id.
function watchCreations(s, bin) {
  const born = new Map();
  const child = spawn(bin, [], { env: s.env });
  let buf = '';
  const ready = new Promise((res) => {
    child.stdout.on('data', (d) => {
      buf += d;
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, i);
        buf = buf.slice(i + 1);
        if (line === 'ready') res();
        const [ns, id] = line.split(' ');
        if (id) born.set(Number(id), Number(BigInt(ns) / 1000n) / 1000);
      }
    });
  });
  return { born, ready, stop: () => child.kill() };
}

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

const s = await startSession();
let watcher;
try {
  const pics = join(s.dir, 'pics');
  mkdirSync(pics);
  const names = ['aurora.png', 'harbour.jpg', 'pixel-heart.png'];
  for (const f of names) copyFileSync(join(repoRoot, 'samples', f), join(pics, f));

  s.launch([join(pics, names[0])], { cwd: pics });
  const main = await s.waitForWindow({ className: CLASS }, { timeout: 90000 });
  await waitForPagePaint(s, main, { timeout: 90000 });
  await waitFor(async () => (await s.title(main)).startsWith(names[0]), { timeout: 90000 });

  watcher = watchCreations(s, buildWatcher(s.dir));
  await watcher.ready;

  const toExit = [];
  const toWindow = [];
  const toPaint = [];
  for (let i = 0; i < runs; i++) {
    const known = [main, ...await s.findWindows({ className: CLASS })];
    const t0 = now();
    const p = s.launch([join(pics, names[1 + (i % 2)])], { cwd: pics });
    const end = await p.exited;
    toExit.push(now() - t0);
    if (end.code !== 0) throw new Error(`later launch failed: ${p.stderrText}`);
    const id = await waitFor(async () => (await s.findWindows({ className: CLASS }))
      .find((w) => !known.includes(w)), { timeout: 90000, interval: 10, what: 'the new window' });
    // Paint: the toolbar's right end shows the panel colour. The geometry is read on every poll,
    // as the host moves the window right after making it.
    await waitFor(async () => {
      const g = await s.geometry(id);
      return near(await s.pixel(g.x + g.width - 4, g.y + 20), palette.panel);
    }, { timeout: 90000, interval: 5, what: 'the new window to paint' });
    toPaint.push(now() - t0);
    const born = watcher.born.get(id);
    if (born === undefined) throw new Error(`no creation seen for window ${id}`);
    toWindow.push(born - t0);

    await s.activate(id);
    await s.key('alt+F4'); // one new window at a time: each costs a web process
    await waitFor(async () => !(await s.findWindows({ className: CLASS })).includes(id),
      { timeout: 30000, what: 'the new window to close' });
  }

  const f = (x) => x.toFixed(0).padStart(6);
  console.log(`\nHand-off of a later launch, ${runs} runs, ms (load average ${loadavg()[0].toFixed(1)})`);
  console.log('| from the later launch\'s exec to           | median |    min |    max |');
  console.log('|--------------------------------------------|--------|--------|--------|');
  const row = (label, xs) =>
    console.log(`| ${label.padEnd(42)} | ${f(median(xs))} | ${f(Math.min(...xs))} | ${f(Math.max(...xs))} |`);
  row('its own exit (arguments handed over)', toExit);
  row('event in the page -> new window created', toWindow);
  row('the new window\'s first paint', toPaint);
  console.log(`\nprogram: ${programPath()}`);
  console.log(`reproduce: bash scripts/build.sh && node bench/handoff/run.mjs ${runs}`);
} finally {
  watcher?.stop();
  await s.close();
}
