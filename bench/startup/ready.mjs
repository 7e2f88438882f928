// Exec → page ready, split at the host's own milestones, for our build and (with
// PELLORY_BASELINE_BIN) another, launched alternately in one session on the first of three
// 24-megapixel JPEGs. The milestones come from the host's request log (PELLORY_SCHEME_LOG):
//   gtk-ready         the display is open
//   registered        the session bus said this is the first instance
//   first-draw        the window is mapped and drawn the first time
//   picture-shown     the host's start-up picture is up
//   context-made      the web context exists (the web view and its process follow)
//   page-requested    the web process asked for the page (its process is up)
//   script-ran        the page's first call to the host (its script runs)
//   listening         the page subscribed to later launches' files
//   startup-answered  the host answered startup_file
//   listed            the host answered the first listing
//   page-ready        the page said its stage is ready (start-picture-ended page)
// The page's milestones need a build with the request log's page and channel lines.
// Usage: node bench/startup/ready.mjs [RUNS]
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startSession, waitFor, sleep, programPath } from '../../tests/e2e/lib/index.mjs';

const runs = Number(process.argv[2] ?? 7);
const builds = [['ours', programPath()]];
if (process.env.PELLORY_BASELINE_BIN) builds.push(['baseline', process.env.PELLORY_BASELINE_BIN]);
const MILESTONES = [
  ['gtk-ready', 'gtk-ready'],
  ['registered', 'registered'],
  ['first-draw', 'first-draw'],
  ['picture-shown', 'start-picture-shown'],
  ['context-made', 'context-made'],
  ['page-requested', 'page-request'],
  ['script-ran', 'call'],
  ['listening', 'listen open-file'],
  ['startup-answered', 'call-answered startup_file'],
  ['listed', 'call-answered list_images'],
  ['page-ready', 'start-picture-ended'],
];

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
};

function events(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => {
    const [t, event, ...rest] = l.split(' ');
    return { t: Number(t) * 1000, event, detail: rest.join(' ') };
  });
}

const s = await startSession();
const dir = join(s.dir, 'three');
mkdirSync(dir);
for (const [n, c] of [['1', '#c83c3c'], ['2', '#3cc83c'], ['3', '#3c3cc8']]) {
  execFileSync('convert', ['-size', '6000x4000', 'plasma:', '-fill', c, '-colorize', '40', '-quality', '90', join(dir, `${n}.jpg`)]);
}
const got = Object.fromEntries(builds.map(([name]) => [name, []]));
try {
  for (let r = 0; r <= runs; r++) {
    for (const [name, bin] of builds) {
      const log = join(s.dir, `${name}-${r}.log`);
      const start = Date.now();
      const p = s.launch([join(dir, '1.jpg')], { bin, env: { PELLORY_SCHEME_LOG: log } });
      const ended = await waitFor(() => events(log).find((e) => e.event.startsWith('start-picture-ended')), {
        timeout: 60000, interval: 10, what: 'the page ready',
      }).catch(() => null);
      const ev = events(log);
      await p.stop();
      await sleep(500);
      if (r === 0) continue; // warm-up: files and programs into the page cache
      const row = {};
      for (const [label, event] of MILESTONES) {
        // "event detail" names a line by both.
        const [what, detail] = event.split(' ');
        const e = ev.find((x) => x.event === what && (detail === undefined || x.detail === detail));
        row[label] = e ? Math.round(e.t - start) : null;
      }
      row.why = ended ? ended.detail : 'timeout';
      got[name].push(row);
    }
  }
} finally {
  await s.close();
}

const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`# Exec → page ready, median (min–max) ms of ${runs} launches each, alternating; load at the end ${load}`);
console.log(`Command: \`${process.env.PELLORY_BASELINE_BIN ? 'PELLORY_BASELINE_BIN=<build> ' : ''}node bench/startup/ready.mjs ${runs}\`\n`);
console.log(`| Milestone | ${builds.map(([n]) => n).join(' | ')} |`);
console.log(`|---|${builds.map(() => '---').join('|')}|`);
for (const [label] of MILESTONES) {
  const cells = builds.map(([name]) => {
    const xs = got[name].map((r) => r[label]).filter((x) => x != null);
    return xs.length ? `${median(xs)} (${Math.min(...xs)}–${Math.max(...xs)})${xs.length < got[name].length ? ` [${got[name].length - xs.length} missing]` : ''}` : 'n/a';
  });
  console.log(`| ${label} | ${cells.join(' | ')} |`);
}
console.log(`| page-ready on | ${builds.map(([name]) => [...new Set(got[name].map((r) => r.why))].join(', ')).join(' | ')} |`);
