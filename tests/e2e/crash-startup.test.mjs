// A web process killed during start-up, at a table of moments after it first asked for the page:
// the program lives on and its window comes back on the start-up image (title, pixels, the page's
// toolbar), whether the page had taken its start-up file yet or not, and had shown it or not. One
// session, one start per moment.
//
// The moments count from the page's first request, not from the launch: a web process that dies
// before it has told the engine its process id (its first 0.15–0.45 s here) makes the engine of
// this system (WebKitGTK 2.50) end the whole program from inside its process launcher, which no
// host can prevent; see bench/startup/kill-moments.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, near, palette, sleep } from './lib/index.mjs';
import { STAGE_CENTRE, solidPicture, titleOf } from './lib/viewer-window.mjs';

const GREEN = '#3cb45a';
// When the kill comes: so long after a line of the host's request log. From before the page's
// script runs, through the moment the page has taken its start-up file and not shown it yet, to
// after it showed it.
const MOMENTS = [
  ['page-request', 0],
  ['page-request', 250],
  ['call-answered startup_file', 0],
  ['page-request', 1200],
  ['page-request', 2500],
];

let s;
let dir;

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  solidPicture(join(dir, 'a.png'), '#d2463c');
  solidPicture(join(dir, 'b.png'), GREEN);
});
after(() => s?.close());

// The program's web processes, oldest first.
function webProcesses(root) {
  const procs = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.push({ pid: Number(name), ppid: Number(rest[1]), start: Number(rest[19]),
        comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const p of procs.filter((q) => q.ppid === pid)) {
      if (p.comm.startsWith('WebKitWebProces')) found.push(p);
      walk(p.pid);
    }
  };
  walk(root);
  return found.sort((a, b) => a.start - b.start).map((p) => p.pid);
}

const logged = (log, line) => existsSync(log) && readFileSync(log, 'utf8').includes(` ${line}`);

for (const [line, moment] of MOMENTS) {
  test(`the web process killed ${moment} ms after "${line}": back on the start-up image`, { timeout: 60000 }, async () => {
    const log = join(s.dir, `kill-${line.replace(/\W/g, '')}-${moment}.log`);
    const app = s.launch([join(dir, 'b.png')], { env: { PELLORY_SCHEME_LOG: log } });
    try {
      await waitFor(() => logged(log, line), { timeout: 30000, interval: 5, what: `"${line}" in the log` });
      await sleep(moment);
      const victim = webProcesses(app.pid)[0];
      assert.ok(victim, 'the window has a web process');
      process.kill(victim, 'SIGKILL');
      await waitFor(async () => {
        assert.ok(app.running, `the program ended: ${JSON.stringify(app.exitInfo)}\n${app.stderrText}`);
        for (const id of await s.findWindows({ className: 'app.pellory.imageviewer' })) {
          if ((await s.title(id)) !== titleOf('b.png')) continue;
          const g = await s.geometry(id);
          const [stage, toolbar] = await s.pixels([[g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y], [g.x + g.width - 4, g.y + 20]]);
          if (near(stage, GREEN, 8) && near(toolbar, palette.panel)) return true;
        }
        return false;
      }, { timeout: 25000, what: 'the window back on b.png, painted by its page' });
      assert.ok(!webProcesses(app.pid).includes(victim), 'the killed process is gone');
      await sleep(500);
      assert.ok(app.running, `the program ended: ${JSON.stringify(app.exitInfo)}\n${app.stderrText}`);
    } finally {
      await app.stop();
    }
  });
}
