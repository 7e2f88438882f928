// Measures, for the viewer and for eog opening a small image, in the same session: time from
// exec to first paint (the viewer: its page's toolbar; eog: the image's colour at the window's
// centre), the executable's size and the PSS of all the program's processes with one idle
// window. Runs alternate between the programs so that all see the same machine load.
// PELLORY_BASELINE_BIN=<another build> adds that build as a row of its own.
import { statSync, readFileSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { cpus } from 'node:os';
import { startSession, waitFor, near, palette, sleep, programPath } from '../../tests/e2e/lib/index.mjs';

const runs = Number(process.argv[2] ?? 10);
const IMAGE_COLOUR = '#d02090';

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
};

// The process and every descendant of it, from /proc.
function processTree(pid) {
  const children = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* ended meanwhile */ }
  }
  const out = [];
  const walk = (p) => { out.push(p); for (const c of children.get(p) ?? []) walk(c); };
  walk(pid);
  return out;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of processTree(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch { /* ended meanwhile */ }
  }
  return total;
}

async function firstPaint(s, { args, bin, ready, env }) {
  const t0 = performance.now();
  const app = s.launch(args, { bin, env });
  try {
    const id = await s.waitForWindow({ pid: app.pid }, { timeout: 60000 });
    const windowMs = performance.now() - t0;
    await waitFor(async () => ready(await s.pixels(ready.points(await s.geometry(id)))),
      { timeout: 60000, interval: 5, what: `${bin} to paint` });
    const ms = performance.now() - t0;
    await sleep(2000); // idle
    return { ms, windowMs, pss: pssKiB(app.pid) };
  } finally {
    await app.stop();
  }
}

const viewerReady = Object.assign(([c]) => near(c, palette.panel),
  { points: (g) => [[g.x + g.width - 4, g.y + 20]] });
const eogReady = Object.assign(([c]) => near(c, IMAGE_COLOUR, 8),
  { points: (g) => [[g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 2)]] });

const s = await startSession();
try {
  const image = join(s.dir, 'small.png');
  execFileSync('convert', ['-size', '320x240', `xc:${IMAGE_COLOUR}`, image]);
  const viewer = { name: 'Pellory Image Viewer', bin: programPath(), args: [], ready: viewerReady };
  // The same program drawing without accelerated compositing (software GL under Xvfb), to
  // show what that costs here.
  const viewerNoComp = { ...viewer, name: 'Pellory Image Viewer, no compositing',
    env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } };
  const eog = { name: 'eog (small PNG)', bin: 'eog', args: [image], ready: eogReady };
  const programs = [viewer, viewerNoComp, eog];
  // Another build of the viewer (say, main's) in the same run, for a before/after comparison.
  if (process.env.PELLORY_BASELINE_BIN) {
    programs.splice(1, 0, { ...viewer, name: 'Pellory Image Viewer, baseline build',
      bin: process.env.PELLORY_BASELINE_BIN });
  }
  const results = new Map(programs.map((p) => [p, []]));

  for (const p of programs) await firstPaint(s, p); // warm the file cache
  for (let i = 0; i < runs; i++) {
    for (const p of programs) results.get(p).push(await firstPaint(s, p));
  }

  const size = (path) => statSync(path).size;
  // The build carries debug information; the installed program would be stripped.
  const stripped = join(s.dir, 'stripped');
  execFileSync('strip', ['-o', stripped, viewer.bin]);
  const which = (cmd) => execFileSync('sh', ['-c', `command -v ${cmd}`]).toString().trim();
  const row = (cells) => `| ${cells.join(' | ')} |`;
  console.log(`\nStart-up, ${runs} runs each, Xvfb 1920x1080 + openbox, ${cpus().length} CPUs, ` +
    `load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}\n`);
  console.log(row(['Program', 'exec to first paint, median (min-max) ms',
    'exec to window, median ms', 'PSS idle, median MiB', 'executable bytes']));
  console.log(row(['---', '---', '---', '---', '---']));
  for (const [p, rs] of results) {
    const ms = rs.map((r) => r.ms);
    const pss = rs.map((r) => r.pss / 1024);
    const ours = p !== eog;
    const bin = ours ? p.bin : which('eog');
    const bytes = ours ? `${size(bin)} (stripped ${size(stripped)})` : `${size(bin)}`;
    console.log(row([p.name, `${median(ms).toFixed(0)} (${Math.min(...ms).toFixed(0)}-` +
      `${Math.max(...ms).toFixed(0)})`, median(rs.map((r) => r.windowMs)).toFixed(0),
    median(pss).toFixed(1), bytes]));
  }
  console.log('\nViewer: first paint = its toolbar shows the panel colour; PSS = the program, its ' +
    'web process and network process. eog: the image colour at the window centre; its ' +
    'executable is a small launcher, its code lives in libeog.so.');
  console.log('Reproduce: bash bench/startup/run.sh [RUNS]');
} finally {
  await s.close();
}
