// A helper process of the web engine killed during start-up: the program lives on and its window
// comes back on the start-up image (title, pixels, the page's toolbar). One session, one start
// per case.
//
// Two tables. By the web process's age (and the network process's), polled from /proc: a
// process killed in its first ~200 ms has not yet told the engine its process id, which made
// the engine of this system (WebKitGTK 2.50) end the whole program from inside its process
// launcher (launch_handshake.cpp); a second window already open stays as it was. By a line of
// the host's request log: whether the page had taken its start-up file yet or not, and had shown
// it or not.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, near, palette, sleep } from './lib/index.mjs';
import { STAGE_CENTRE, solidPicture, titleOf } from './lib/viewer-window.mjs';

const GREEN = '#3cb45a';
const RED = '#d2463c';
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
  solidPicture(join(dir, 'a.png'), RED);
  solidPicture(join(dir, 'b.png'), GREEN);
});
after(() => s?.close());

// The program's helper processes whose command name begins with `comm`, oldest first, with their
// age in milliseconds (to the kernel's 10 ms tick).
function helpers(root, comm) {
  const procs = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.push({ pid: Number(name), ppid: Number(rest[1]), start: Number(rest[19]) * 10,
        comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      // gone meanwhile
    }
  }
  const now = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  const found = [];
  const walk = (pid) => {
    for (const p of procs.filter((q) => q.ppid === pid)) {
      if (p.comm.startsWith(comm)) found.push({ pid: p.pid, start: p.start, age: now - p.start });
      walk(p.pid);
    }
  };
  walk(root);
  return found.sort((a, b) => a.start - b.start);
}
const WEB = 'WebKitWebProces';
const NETWORK = 'WebKitNetworkPr';
const webProcesses = (root) => helpers(root, WEB).map((p) => p.pid);

// Waits until a window of the program shows `name` in `colour`, painted by its page (the toolbar),
// and returns it; fails as soon as the program has ended.
async function backOn(app, name, colour, { not = [] } = {}) {
  const found = await waitFor(async () => {
    if (!app.running) return 'ended';
    for (const id of await s.findWindows({ className: 'app.pellory.imageviewer' })) {
      if (not.includes(id) || (await s.title(id)) !== titleOf(name)) continue;
      const g = await s.geometry(id);
      const [stage, toolbar] = await s.pixels([[g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y], [g.x + g.width - 4, g.y + 20]]);
      if (near(stage, colour, 8) && near(toolbar, palette.panel)) return id;
    }
    return null;
  }, { timeout: 25000, what: `a window back on ${name}, painted by its page` });
  assert.notEqual(found, 'ended', `the program ended: ${JSON.stringify(app.exitInfo)}\n${app.stderrText}`);
  return found;
}

// Kills the oldest helper `comm` of `app` (not one of `old`) once it is `age` ms old; returns
// its pid and the age it was killed at.
async function killAtAge(app, comm, age, old = []) {
  const victim = await waitFor(() => helpers(app.pid, comm).find((p) => !old.includes(p.pid)),
    { timeout: 30000, interval: 2, what: `a ${comm} process` });
  await sleep(Math.max(0, age - victim.age));
  const at = helpers(app.pid, comm).find((p) => p.pid === victim.pid)?.age;
  process.kill(victim.pid, 'SIGKILL');
  return { pid: victim.pid, at };
}

// What the host prints when the launcher's read of a child that died before it told its id was
// answered (launch_handshake.cpp).
const ANSWERED = 'ended before it had started';

// [helper, age in ms]. At 0 ms the child has not loaded its libraries, let alone written its id;
// 250 ms is at the edge of the start here, after it on a quiet machine.
const AGES = [
  [WEB, 0],
  [WEB, 50],
  [WEB, 100],
  [WEB, 150],
  [WEB, 250],
  [NETWORK, 0],
  [NETWORK, 100],
];

for (const [comm, age] of AGES) {
  test(`${comm === WEB ? 'the web' : 'the network'} process killed at ${age} ms of age: back on the start-up image`, { timeout: 60000 }, async () => {
    const app = s.launch([join(dir, 'b.png')]);
    try {
      const victim = await killAtAge(app, comm, age);
      await backOn(app, 'b.png', GREEN);
      const now = helpers(app.pid, comm).map((p) => p.pid);
      assert.ok(!now.includes(victim.pid), 'the killed process is gone');
      assert.ok(now.length >= 1, `a new ${comm} process took its place`);
      if (age === 0) assert.match(app.stderrText, new RegExp(ANSWERED), `killed at ${victim.at} ms, before it told its id`);
      await sleep(500);
      assert.ok(app.running, `the program ended: ${JSON.stringify(app.exitInfo)}\n${app.stderrText}`);
    } finally {
      await app.stop();
    }
  });
}

test('a new window\'s web process killed at 0 and 60 ms of age: the window already open stays as it was', { timeout: 90000 }, async () => {
  const app = s.launch([join(dir, 'a.png')]);
  try {
    const first = await backOn(app, 'a.png', RED);
    const [firstWeb] = webProcesses(app.pid);
    assert.ok(firstWeb, 'the first window has a web process');
    const firstTitles = [];
    for (const age of [0, 60]) {
      await s.activate(first);
      const before = webProcesses(app.pid);
      await s.key('ctrl+n');
      await killAtAge(app, WEB, age, before);
      const second = await backOn(app, 'a.png', RED, { not: [first] });
      // The first window: its own page and process, untouched, still on a.png and answering.
      assert.ok(webProcesses(app.pid).includes(firstWeb), 'the first window keeps its web process');
      firstTitles.push(await s.title(first));
      await s.activate(second);
      await s.key('alt+F4'); // the window manager's close
      await waitFor(async () => !(await s.findWindows({ className: 'app.pellory.imageviewer' })).includes(second),
        { timeout: 10000, what: 'the second window closed' });
    }
    assert.deepEqual(firstTitles, [titleOf('a.png'), titleOf('a.png')]);
    await s.activate(first);
    await s.key('Right');
    await backOn(app, 'b.png', GREEN);
    assert.ok(webProcesses(app.pid).includes(firstWeb), 'still the first window\'s own process');
  } finally {
    await app.stop();
  }
});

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
