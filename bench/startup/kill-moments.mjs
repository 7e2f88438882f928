// A web process killed at a table of moments after the program's start: what the program does
// (ends, stays blank, comes back empty, comes back on its image), and which processes were
// there when the kill came. Prints one line per run and a summary table.
//
//   node bench/startup/kill-moments.mjs [--moments 200,400,...] [--runs N] [--target T] [--ages]
//     T: oldest (the oldest web process), newest, all (every web process), network
//     --ages: the moments count from the first web process's start, not from the launch
//   PELLORY_BIN=/path/to/PelloryImageViewer to measure another build.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, near, sleep } from '../../tests/e2e/lib/index.mjs';
import { STAGE_CENTRE, solidPicture, titleOf, PRODUCT } from '../../tests/e2e/lib/viewer-window.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const moments = arg('moments', '200,400,600,800,1000,1200,1500,1800,2100,2500').split(',').map(Number);
const runs = Number(arg('runs', '2'));
const target = arg('target', 'oldest');
const byAge = process.argv.includes('--ages');
const GREEN = '#3cb45a';

const ticks = 100; // USER_HZ on Linux
function uptimeMs() {
  return Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
}

// The program's descendants: pid, parent, command name, age in ms.
function descendants(root) {
  const all = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      all.push({ pid: Number(name), ppid: Number(rest[1]), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
        start: (Number(rest[19]) / ticks) * 1000 });
    } catch {
      // gone meanwhile
    }
  }
  const now = uptimeMs();
  const out = [];
  const walk = (pid) => {
    for (const c of all.filter((p) => p.ppid === pid)) {
      out.push({ ...c, age: Math.round(now - c.start) });
      walk(c.pid);
    }
  };
  walk(root);
  return out;
}

function pick(procs) {
  const web = procs.filter((p) => p.comm.startsWith('WebKitWebProces')).sort((a, b) => a.start - b.start);
  if (target === 'oldest') return web.slice(0, 1);
  if (target === 'newest') return web.slice(-1);
  if (target === 'all') return web;
  if (target === 'network') return procs.filter((p) => p.comm.startsWith('WebKitNetworkPr'));
  throw new Error(`unknown target ${target}`);
}

const s = await startSession();
const dir = join(s.dir, 'pics');
solidPicture(join(dir, 'b.png'), GREEN);
solidPicture(join(dir, 'a.png'), '#d2463c');

const outcomes = [];
try {
  for (const at of moments) {
    for (let r = 0; r < runs; r++) {
      const app = s.launch([join(dir, 'b.png')]);
      if (byAge) {
        const first = await waitFor(() => !app.running || descendants(app.pid).find((p) => p.comm.startsWith('WebKitWebProces')),
          { timeout: 30000, interval: 5, what: 'a web process' }).catch(() => null);
        if (first === null || first === true) {
          // No web process to time the kill by: say what the program did instead, and go on.
          const state = app.running ? 'running' : `ended ${JSON.stringify(app.exitInfo)}`;
          const tree = descendants(app.pid).map((p) => `${p.comm}:${p.pid}@${p.age}`).join(' ');
          console.log(`${at} ms #${r}: no web process within 30 s (program ${state})   [${tree}]`);
          console.log(app.stderrText.trim());
          outcomes.push({ at, outcome: 'none', hit: false });
          await app.stop();
          await sleep(300);
          continue;
        }
        await sleep(Math.max(0, at - first.age));
      } else {
        await sleep(at);
      }
      const procs = descendants(app.pid);
      const victims = pick(procs);
      for (const v of victims) {
        try { process.kill(v.pid, 'SIGKILL'); } catch { /* gone */ }
      }
      const killedAt = Date.now();
      let outcome;
      let backMs;
      try {
        const id = await waitFor(async () => {
          if (!app.running) return 'ended';
          for (const w of await s.findWindows({ className: 'app.pellory.imageviewer' })) {
            const title = await s.title(w);
            if (title !== titleOf('b.png')) continue;
            const g = await s.geometry(w);
            if (near(await s.pixel(g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y), GREEN, 8) &&
                near(await s.pixel(g.x + g.width - 4, g.y + 20), '#1e1e24')) return w;
          }
          return null;
        }, { timeout: 15000, interval: 100 });
        outcome = id === 'ended' ? 'ended' : 'back';
        if (outcome === 'back') backMs = Date.now() - killedAt;
      } catch {
        const titles = [];
        for (const w of await s.findWindows({ className: 'app.pellory.imageviewer' })) titles.push(await s.title(w));
        outcome = titles.includes(PRODUCT) ? 'empty' : 'blank';
      }
      if (outcome === 'ended' || !app.running) {
        await app.exited;
        outcome = `ended ${JSON.stringify(app.exitInfo)}${/readPIDFromPeer/.test(app.stderrText) ? ' readPIDFromPeer' : ''}`;
      }
      const tree = procs.map((p) => `${p.comm}:${p.pid}<${p.ppid}@${p.age}`).join(' ');
      const hit = victims.map((v) => `${v.comm}@${v.age}ms`).join(',') || 'none';
      const took = backMs === undefined ? '' : ` in ${backMs} ms`;
      console.log(`${at} ms #${r}: killed ${hit} → ${outcome}${took}   [${tree}]`);
      if (/ended/.test(outcome)) console.log(app.stderrText.split('\n').filter((l) => /ERROR|CRITICAL|Unexpected/.test(l)).join('\n'));
      outcomes.push({ at, outcome: outcome.split(' ')[0], hit: victims.length > 0, backMs });
      await app.stop();
      await sleep(300);
    }
  }
} finally {
  await s.close();
}
console.log(`\ntarget ${target}; load: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
// "back in": the median time from the kill to the window seen back on its image (polled every
// 100 ms or so).
const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return v.length === 0 ? '–' : v.length % 2 ? v[(v.length - 1) / 2] : Math.round((v[v.length / 2 - 1] + v[v.length / 2]) / 2);
};
console.log('| moment (ms) | back | back in (median ms) | blank | empty | ended | nothing to kill |');
console.log('|---|---|---|---|---|---|---|');
for (const at of moments) {
  const mine = outcomes.filter((o) => o.at === at);
  const n = (k) => mine.filter((o) => o.outcome === k && o.hit).length;
  const backIn = median(mine.filter((o) => o.outcome === 'back' && o.hit).map((o) => o.backMs));
  console.log(`| ${at} | ${n('back')} | ${backIn} | ${n('blank')} | ${n('empty')} | ${n('ended')} | ${mine.filter((o) => !o.hit).length} |`);
}
