// The early key, step by step: launched on the first of three 24-megapixel JPEGs, Right pressed
// the moment the first picture's pixels show (as the peers bench's (k)), and every milestone of
// the host's request log placed on one time line from exec, with the key and the next picture's
// pixels. With PELLORY_BASELINE_BIN, another build of ours runs alternately in the same session,
// so both see the same load. With TRACE=1 the launches run under strace (execve only), which adds
// when the web and network processes were started, at some cost in speed.
//
// Usage: node bench/startup/early-key.mjs [RUNS]
//   PELLORY_BIN / PELLORY_BASELINE_BIN   the builds (default: build/ of this checkout)
//   KEY_AT=pixels|ready                  press the key at the first pixels (default) or, for the
//                                        step at rest, 2 s after the page said it is ready
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSession, sleep, programPath } from '../../tests/e2e/lib/index.mjs';
import { median } from '../peers/timeline.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 5);
const trace = process.env.TRACE === '1';
const keyAt = process.env.KEY_AT ?? 'pixels';
const builds = [['ours', programPath()]];
if (process.env.PELLORY_BASELINE_BIN) builds.push(['baseline', process.env.PELLORY_BASELINE_BIN]);

// openbox maximising every window, as in the peers bench: the same stage, the same renditions.
const s = await startSession({ windowManager: false });
const wm = spawn('openbox', ['--config-file', join(here, '../peers/openbox-rc.xml')], {
  env: s.env, stdio: 'ignore', detached: true,
});
await sleep(1000);
const pixwait = join(s.dir, 'pixwait');
execFileSync('cc', ['-O2', '-o', pixwait, join(here, '../peers/pixwait.c'), '-lX11', '-lXtst']);

// Noise so that a decode costs what a photograph's does, and a solid centre telling which is up
// (the peers bench's pictures).
const colours = { 1: 'E02896', 2: '28C85A', 3: '3C6EE6' };
const dir = join(s.dir, 'three');
mkdirSync(dir);
for (const [n, c] of Object.entries(colours)) {
  execFileSync('convert', ['-size', '1500x1000', 'xc:gray50', '-type', 'TrueColor', '-seed', n,
    '-attenuate', '1.0', '+noise', 'Random', '-resize', '6000x4000!', '-attenuate', '0.4', '+noise',
    'Gaussian', '-fill', `#${c}`, '-draw', 'rectangle 2000,1333 3999,2666', '-type', 'TrueColor',
    '-quality', '90', '-sampling-factor', '2x2', join(dir, `${n}.jpg`)]);
}

// First occurrence of each interesting line of the request log, in ms from `start` (seconds).
function logEvents(file, start) {
  const out = {};
  if (!existsSync(file)) return out;
  const put = (name, t) => { if (!(name in out)) out[name] = Math.round((t - start) * 1000); };
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const [ts, event, ...rest] = line.split(' ');
    const detail = rest.join(' ');
    const t = Number(ts);
    if (!event) continue;
    if (event === 'request' || event === 'answered' || event.startsWith('made-') || event === 'withdrawn') {
      const which = /%2F2\.jpg/.test(detail) ? 'next' : /%2F1\.jpg/.test(detail) ? 'first' : /%2F3\.jpg/.test(detail) ? 'third' : null;
      if (!which) continue;
      const kind = /[?&]tile=/.test(detail) ? 'tile' : /[?&]w=(\d+)/.test(detail) ? (Number(detail.match(/[?&]w=(\d+)/)[1]) <= 256 ? 'thumb' : 'rendition') : 'original';
      if (kind === 'thumb') continue;
      put(`${event} ${which} ${kind}`, t);
    } else if (event === 'page-request') {
      put('page-request', t);
      put(`page-request ${detail}`, t);
    } else if (event === 'call' || event === 'call-answered' || event === 'listen') {
      put(event, t);
      put(`${event} ${detail}`, t);
    } else if (event === 'start-picture-shown' && /\/2\.jpg$/.test(detail)) {
      put('host shows the next picture', t);
    } else {
      put(event, t);
    }
  }
  return out;
}

// strace's execve lines: when the web and network processes started.
function execEvents(file, start) {
  const out = {};
  if (!existsSync(file)) return out;
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = line.match(/^\d+\s+([\d.]+) execve\("([^"]+)"/);
    if (!m) continue;
    const name = m[2].split('/').pop();
    const key = `exec ${name}`;
    if (!(key in out) && /WebKit/.test(name)) out[key] = Math.round((Number(m[1]) - start) * 1000);
  }
  return out;
}

function lines(proc, onLine) {
  let buf = '';
  proc.stdout.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { onLine(buf.slice(0, i)); buf = buf.slice(i + 1); }
  });
}

async function launch(name, bin, r) {
  const log = join(s.dir, `${name}-${r}.log`);
  const straceLog = join(s.dir, `${name}-${r}.strace`);
  const cmd = trace
    ? ['strace', '-f', '-ttt', '-qq', '--seccomp-bpf', '-e', 'trace=execve', '-e', 'signal=none', '-o', straceLog, bin]
    : [bin];
  const env = { ...s.env, PELLORY_SCHEME_LOG: log };
  const p = spawn(pixwait, ['exec', colours[1], '60000', '--', ...cmd, join(dir, '1.jpg')], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const got = {};
  const first = new Promise((res) => {
    lines(p, (l) => {
      const [k, v] = l.split(' ');
      if (k === 'start') got.start = Number(v);
      if (k === 'pid') got.pid = Number(v);
      if (k === 'pixels' || k === 'timeout') { got[k] = Number(v); res(); }
    });
    p.on('exit', res);
  });
  await first;
  const row = {};
  if (got.pixels !== undefined) {
    row['first pixels'] = Math.round(got.pixels);
    if (keyAt === 'ready') {
      const t0 = Date.now();
      while (Date.now() - t0 < 30000 && !('start-picture-ended' in logEvents(log, got.start))) await sleep(10);
      await sleep(2000);
    }
    const keyWall = Date.now() / 1000;
    const k = spawnSync(pixwait, ['key', 'Right', colours[2], '60000'], { env, encoding: 'utf8' });
    const m = k.stdout.match(/pixels ([\d.]+)/);
    row['key pressed'] = Math.round((keyWall - got.start) * 1000);
    row['next pixels'] = m ? Math.round((keyWall - got.start) * 1000 + Number(m[1])) : null;
    row['key → next pixels'] = m ? Math.round(Number(m[1])) : null;
    await sleep(300);
  }
  if (got.pid) {
    try { process.kill(-got.pid, 'SIGTERM'); } catch { /* gone */ }
  }
  await sleep(700);
  if (got.start) Object.assign(row, logEvents(log, got.start), execEvents(straceLog, got.start));
  return row;
}

const got = Object.fromEntries(builds.map(([name]) => [name, []]));
try {
  for (let r = 0; r <= runs; r++) {
    for (const [name, bin] of builds) {
      const row = await launch(name, bin, r);
      if (r > 0) got[name].push(row); // run 0 warms the page cache
    }
  }
} finally {
  try { process.kill(-wm.pid, 'SIGTERM'); } catch { /* gone */ }
  await s.close();
}

const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const names = [...new Set(builds.flatMap(([n]) => got[n].flatMap((r) => Object.keys(r))))];
const at = (name) => median(builds.flatMap(([n]) => got[n].map((r) => r[name]).filter((x) => x != null)));
names.sort((a, b) => at(a) - at(b));
console.log(`# Early key, ms from exec, median (min–max) of ${runs} launches each, alternating; key at ${keyAt}${trace ? '; under strace' : ''}; load at the end ${load}\n`);
console.log(`| Event | ${builds.map(([n]) => n).join(' | ')} |`);
console.log(`|---|${builds.map(() => '---').join('|')}|`);
for (const name of names) {
  const cells = builds.map(([n]) => {
    const xs = got[n].map((r) => r[name]).filter((x) => x != null);
    return xs.length ? `${median(xs)} (${Math.min(...xs)}–${Math.max(...xs)})${xs.length < got[n].length ? ` [${xs.length} of ${got[n].length}]` : ''}` : 'n/a';
  });
  console.log(`| ${name} | ${cells.join(' | ')} |`);
}
