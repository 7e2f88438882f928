// Opening a folder of 10,000 and of 100,000 images in the page: from the listing answer reaching
// the page to the requested image shown and the list laid out and idle, in Chromium with the
// fake host (median of RUNS fresh pages), the page's memory after that, and where the time goes
// (Chrome's metrics and a sampling profile of one extra run). Baseline in the same run: eog
// opening the same image in the same folder, timed from exec to the image's pixels on screen.
//
//   bash bench/page/run.sh            (RUNS=5, SIZES=10000,100000, EOG=0 to leave eog out,
//                                      HOST_ORDER=dir for a listing in directory order)
import { mkdirSync, writeFileSync, existsSync, readdirSync, rmSync, openSync, closeSync, readFileSync } from 'node:fs';
import { spawn, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPageEnv, png } from '../../tests/page/lib/index.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const SIZES = (process.env.SIZES ?? '10000,100000').split(',').map(Number);
const WORK = process.env.BENCH_WORK ?? '/tmp/pellory-page-bench';
const WITH_EOG = process.env.EOG !== '0';
const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const COLOUR = 'E02896'; // the requested image, so the baseline can wait for its pixels

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (x, d = 0) => (x == null || Number.isNaN(x) ? '–' : x.toFixed(d));
const range = (xs, d = 0) => `${fmt(median(xs), d)} (${fmt(Math.min(...xs), d)}–${fmt(Math.max(...xs), d)})`;

// A folder of n small PNGs with one solid 640 × 480 picture in the middle: the requested image.
function makeFolder(n) {
  const dir = join(WORK, String(n));
  const digits = String(n).length;
  const name = (k) => `img${String(k).padStart(digits, '0')}.png`;
  const target = Math.floor(n / 2);
  const small = png(32, 24, [120, 120, 130, 255]);
  const big = png(640, 480, [0xe0, 0x28, 0x96, 255]);
  const done = join(dir, '.complete');
  if (!existsSync(done)) {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    for (let k = 0; k < n; k++) writeFileSync(join(dir, name(k)), k === target ? big : small);
    writeFileSync(done, '');
  }
  // The host's answer, in its wire form and order: sorted by name as the page sorts (for these
  // ASCII names the host's order and the collator's are the same), or with HOST_ORDER=dir in
  // directory order, as hosts before sent it (the page then sorts it whole).
  const names = readdirSync(dir).filter((f) => f.endsWith('.png'));
  if (process.env.HOST_ORDER !== 'dir') names.sort(new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }).compare);
  const listing = {
    dir,
    parent: WORK,
    folders: [],
    entries: names.map((f) => ({ name: f, path: join(dir, f), size: f === name(target) ? big.length : small.length, remote: false })),
  };
  return { dir, target: join(dir, name(target)), text: JSON.stringify(listing), bytes: 0 };
}

// One opening in a fresh page. The fake's own call recording is swapped for the bare services,
// so that only the page's work is timed.
async function openOnce(env, folder, { profile = false } = {}) {
  const s = await env.open({ mode: 'hosted', viewport: { width: 1280, height: 820 } });
  await s.host.waitForCall('invoke:startup_file');
  const cdp = await s.context.newCDPSession(s.page);
  await cdp.send('Performance.enable');
  await s.page.evaluate(
    ([text, origin]) => {
      window.__listingText = text;
      window.pellory.convertFileSrc = (p) => `${origin}/__file/${encodeURIComponent(p)}`;
      window.pellory.window.setTitle = async () => {};
    },
    [folder.text, env.origin],
  );
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metric();
  if (profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    await cdp.send('Profiler.start');
  }
  const t = await s.page.evaluate(async (path) => {
    const m = await import('/main.js');
    const photo = document.getElementById('photo');
    const loaded = new Promise((r) => photo.addEventListener('load', () => r(performance.now()), { once: true }));
    let t0 = 0;
    let tParsed = 0;
    window.pellory.invoke = (name, args) =>
      name !== 'list_images'
        ? Promise.resolve(null)
        : new Promise((r) =>
            setTimeout(() => {
              t0 = performance.now();
              const listing = JSON.parse(window.__listingText);
              tParsed = performance.now();
              r(listing);
            }),
          );
    await m.openPath(path);
    const tOpened = performance.now();
    const tLoaded = await loaded;
    // A frame drawn and the task queue reached again: the list is laid out and takes input.
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const tIdle = performance.now();
    const ok = m.folderState().files[m.folderState().index]?.path === path && photo.style.visibility === 'visible';
    return { parse: tParsed - t0, open: tOpened - tParsed, image: tLoaded - t0, total: tIdle - t0, ok, items: document.getElementById('fileList').childElementCount };
  }, folder.target);
  let top = null;
  if (profile) {
    const { profile: p } = await cdp.send('Profiler.stop');
    top = selfTimes(p);
  }
  const after = await metric();
  await cdp.send('HeapProfiler.collectGarbage');
  const mem = await metric();
  await s.close();
  if (!t.ok) throw new Error('the requested image was not shown');
  const d = (k) => (after[k] - before[k]) * 1000;
  return {
    ...t,
    script: d('ScriptDuration'),
    layout: d('LayoutDuration'),
    style: d('RecalcStyleDuration'),
    task: d('TaskDuration'),
    heapMiB: mem.JSHeapUsedSize / 2 ** 20,
    nodes: mem.Nodes,
    top,
  };
}

// Self time per function from a sampling profile, largest first.
function selfTimes(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const ts = profile.timeDeltas;
  for (let k = 0; k < profile.samples.length; k++) {
    const n = byId.get(profile.samples[k]);
    const f = n.callFrame;
    const where = f.url ? `${f.url.split('/').pop()}:${f.lineNumber + 1}` : '';
    const key = `${f.functionName || '(anonymous)'}${where ? ` ${where}` : ''}`;
    self.set(key, (self.get(key) ?? 0) + (ts[k] ?? 0) / 1000);
  }
  return [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 8);
}

// --- eog ------------------------------------------------------------------------------------

function startDisplay() {
  const display = ':87';
  const procs = [];
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  procs.push(xvfb);
  execFileSync('bash', ['-c', `for i in $(seq 100); do xdpyinfo -display ${display} >/dev/null 2>&1 && exit 0; sleep 0.05; done; exit 1`]);
  const env = { ...process.env, DISPLAY: display };
  procs.push(spawn('openbox', ['--config-file', join(ROOT, 'bench/peers/openbox-rc.xml')], { env, stdio: 'ignore' }));
  const bus = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], { env }).toString().trim().split('\n');
  const home = join(WORK, 'home');
  mkdirSync(home, { recursive: true });
  return {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: bus[0], HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'), XDG_DATA_HOME: join(home, '.local/share') },
    stop() {
      for (const p of procs.reverse()) p.kill();
      try {
        process.kill(Number(bus[1]));
      } catch {}
    },
  };
}

function eogOnce(pixwait, x, file) {
  // Output through a file: eog inherits pixwait's stdout and outlives it, so a pipe never ends.
  const log = join(WORK, 'pixwait.out');
  const fd = openSync(log, 'w');
  try {
    execFileSync(pixwait, ['exec', COLOUR, '60000', '--', 'eog', file], { env: x.env, stdio: ['ignore', fd, 'ignore'] });
  } catch {
    // A timeout leaves no "pixels" line; the run counts as missing.
  } finally {
    closeSync(fd);
  }
  const out = readFileSync(log, 'utf8');
  const pid = Number(/^pid (\d+)/m.exec(out)?.[1]);
  const pixels = Number(/^pixels ([\d.]+)/m.exec(out)?.[1]);
  if (pid) {
    try {
      process.kill(-pid);
    } catch {
      try {
        process.kill(pid);
      } catch {}
    }
  }
  execFileSync('sleep', ['0.5']);
  return pixels;
}

// --- main -----------------------------------------------------------------------------------

mkdirSync(WORK, { recursive: true });
const folders = Object.fromEntries(SIZES.map((n) => [n, makeFolder(n)]));
const env = await startPageEnv();
env.server.allow(WORK);
const page = {};
try {
  for (const n of SIZES) {
    await openOnce(env, folders[n]); // warm-up, not counted
    page[n] = [];
    for (let r = 0; r < RUNS; r++) {
      page[n].push(await openOnce(env, folders[n]));
      console.error(`page ${n}: run ${r + 1}/${RUNS}: ${page[n].at(-1).total.toFixed(0)} ms`);
    }
    page[n].profile = (await openOnce(env, folders[n], { profile: true })).top;
  }
} finally {
  await env.close();
}

function report(eog, eogNote) {
const load = execFileSync('cat', ['/proc/loadavg']).toString().split(' ').slice(0, 3).join(' ');
const lines = [];
lines.push(`# Opening a large folder in the page`, '');
lines.push(`Date: ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC; load average ${load}; ${RUNS} runs per size (fresh page each, after one warm-up)  `);
lines.push(`Command: \`bash bench/page/run.sh\` (RUNS=${RUNS}${process.env.HOST_ORDER ? `, HOST_ORDER=${process.env.HOST_ORDER}` : ''})`, '');
lines.push('Page: Chromium (Debian), 1280 × 820, fake host answering from memory; times in ms from the listing text reaching the page, median (min–max).', '');
lines.push('| Images | JSON.parse | openPath (sort, lists, trail, show) | to image loaded | to image shown and list idle | script | layout | style | JS heap after GC, MiB | DOM nodes |');
lines.push('|---|---|---|---|---|---|---|---|---|---|');
for (const n of SIZES) {
  const rs = page[n];
  const col = (k, d = 0) => range(rs.map((r) => r[k]), d);
  lines.push(`| ${n.toLocaleString('en')} | ${col('parse')} | ${col('open')} | ${col('image')} | ${col('total')} | ${col('script')} | ${col('layout')} | ${col('style')} | ${col('heapMiB', 1)} | ${fmt(median(rs.map((r) => r.nodes)))} |`);
}
if (Object.keys(eog).length) {
  lines.push('', `Baseline, same run: ${eogNote}, exec → the requested image's pixels at the window centre (Xvfb, openbox, bench/peers/pixwait.c), median (min–max) ms. This includes eog's process start, which the page figures do not.`, '');
  lines.push('| Images | eog exec → pixels |', '|---|---|');
  for (const n of SIZES) lines.push(`| ${n.toLocaleString('en')} | ${range(eog[n].filter((x) => !Number.isNaN(x)))} |`);
}
lines.push('', 'Top self time in one profiled run (sampling every 0.1 ms; native layout and style work shows under the JS call that forced it or as "(program)"):', '');
for (const n of SIZES) {
  lines.push(`- ${n.toLocaleString('en')}: ${page[n].profile.map(([k, ms]) => `${k} ${ms.toFixed(0)} ms`).join('; ')}`);
}
return lines.join('\n');
}

console.error(report({}, ''));
const eog = {};
let eogNote = '';
if (WITH_EOG) {
  const pixwait = join(WORK, 'pixwait');
  execFileSync('cc', ['-O2', '-o', pixwait, join(ROOT, 'bench/peers/pixwait.c'), '-lX11', '-lXtst']);
  const x = startDisplay();
  try {
    const version = execFileSync('dpkg-query', ['-W', '-f=${Version}', 'eog']).toString();
    eogNote = `eog ${version}`;
    for (const n of SIZES) {
      eogOnce(pixwait, x, folders[n].target); // warm-up
      eog[n] = [];
      for (let r = 0; r < RUNS; r++) {
        eog[n].push(eogOnce(pixwait, x, folders[n].target));
        console.error(`eog ${n}: run ${r + 1}/${RUNS}: ${eog[n].at(-1)} ms`);
      }
    }
  } finally {
    x.stop();
  }
}

console.log(report(eog, eogNote));
