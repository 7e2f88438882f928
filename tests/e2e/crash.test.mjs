// A window whose web process dies comes back on its image; a crash loop on one image ends with
// that image marked as failed; a stopped web process freezes no other window. One program start
// for all three, in the real program under Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near, sleep } from './lib/index.mjs';
import { ERROR_COLOUR, ERROR_LINE, PRODUCT, STAGE_CENTRE, solidPicture, titleOf } from './lib/viewer-window.mjs';

const RED = '#d2463c';
const GREEN = '#3cb45a';

let s;
let app;
let mainId;
let dir;
let stopped = false;

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  solidPicture(join(dir, 'a.png'), RED);
  solidPicture(join(dir, 'b.png'), GREEN);
});
after(async () => {
  // A host that ended under the tests is the first thing to know about.
  if (app && !app.running && !stopped) console.log(`# the program ended: ${JSON.stringify(app.exitInfo)}\n${app.stderrText}`);
  await s?.close();
});

// The web processes among the program's descendants, oldest first.
function webProcesses() {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const start = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(name), comm, start });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const c of children.get(pid) ?? []) {
      if (c.comm.startsWith('WebKitWebProces')) found.push(c);
      walk(c.pid);
    }
  };
  walk(app.pid);
  return found.sort((x, y) => x.start - y.start).map((c) => c.pid);
}

const titleBecomes = (id, title, timeout = 15000) =>
  waitFor(async () => (await s.title(id)) === title, { timeout, what: `the title "${title}"` });

async function pixelAt(id, point) {
  const g = await s.geometry(id);
  return s.pixel(g.x + point.x, g.y + point.y);
}

const stageShows = (id, colour, timeout = 15000) =>
  waitFor(async () => near(await pixelAt(id, STAGE_CENTRE), colour, 8), { timeout, what: `${colour} at the stage's centre` });

// Every title the window gets from now on, as xprop reports them (a poll could miss the short
// "no image yet" title of a page that boots). stop() ends the xprop process.
function titleLog(id) {
  const child = spawn('xprop', ['-id', String(id), '-spy', '_NET_WM_NAME'], { env: s.env, stdio: ['ignore', 'pipe', 'ignore'] });
  const log = { lines: [], stop: () => child.kill('SIGTERM') };
  let rest = '';
  child.stdout.on('data', (d) => {
    const parts = (rest + d).split('\n');
    rest = parts.pop();
    for (const line of parts) log.lines.push({ at: Date.now(), title: line.replace(/^[^=]*= "(.*)"$/, '$1') });
  });
  return log;
}

// Waits until the page booted afresh (its title without an image) and then named `name`; returns
// when that happened.
async function reloadedOn(log, name, since) {
  const hit = await waitFor(() => {
    const fresh = log.lines.filter((l) => l.at >= since);
    const boot = fresh.findIndex((l) => l.title === PRODUCT);
    return boot >= 0 && fresh.slice(boot + 1).find((l) => l.title.startsWith(name));
  }, { timeout: 15000, what: `the page to boot again and show ${name}` });
  return hit.at;
}

// Kills the window's web process and waits for its replacement; returns the new pid.
async function killAndWaitForNew(pid) {
  process.kill(pid, 'SIGKILL');
  return waitFor(() => webProcesses().find((p) => p !== pid && !killed.has(p)), { timeout: 15000, what: 'a new web process' })
    .finally(() => killed.add(pid));
}
const killed = new Set();

test('a killed web process: the window comes back on its image and answers Right with the next', { timeout: 120000 }, async () => {
  app = s.launch([join(dir, 'b.png')]);
  mainId = await waitFor(async () => {
    for (const id of await s.findWindows()) if ((await s.title(id)) === titleOf('b.png')) return id;
    return null;
  }, { timeout: 40000, what: 'the window on b.png' });
  await waitForPagePaint(s, mainId, { timeout: 40000 });
  await stageShows(mainId, GREEN);
  await s.activate(mainId);
  const [web] = webProcesses();
  assert.ok(web, 'the window has a web process');

  const titles = titleLog(mainId);
  try {
    const killedAt = Date.now();
    await killAndWaitForNew(web);
    const respawned = Date.now() - killedAt;
    // Back on b.png: the page booted again and shows it, green at the stage's centre.
    const back = (await reloadedOn(titles, 'b.png', killedAt)) - killedAt;
    await stageShows(mainId, GREEN);
    const green = Date.now() - killedAt;
    await s.key('Right');
    await titleBecomes(mainId, titleOf('a.png'), Math.max(1000, killedAt + 15000 - Date.now()));
    await stageShows(mainId, RED, Math.max(1000, killedAt + 15000 - Date.now()));
    console.log(`# kill -9: new web process ${respawned} ms, page back on b.png ${back} ms, its pixels ` +
      `${green} ms, Right answered with a.png's pixels ${Date.now() - killedAt} ms`);
  } finally {
    titles.stop();
  }
});

test('killed twice on the same image: back on the folder with that image failed, stepping goes on', { timeout: 120000 }, async () => {
  assert.ok(mainId, 'needs the first window');
  await s.key('Right');
  await titleBecomes(mainId, titleOf('b.png'));
  await stageShows(mainId, GREEN);
  const first = webProcesses().at(-1);
  const titles = titleLog(mainId);
  try {
    const killedAt = Date.now();
    const second = await killAndWaitForNew(first);
    // The first crash brings it back on b.png; the second comes once the page showed it again,
    // as a decoder's crash would.
    await reloadedOn(titles, 'b.png', killedAt);
    await stageShows(mainId, GREEN);
    await killAndWaitForNew(second);
  } finally {
    titles.stop();
  }
  // The second crash on b.png in a row: b.png is the current image, not shown, and failed.
  await waitFor(async () => near(await pixelAt(mainId, ERROR_LINE), ERROR_COLOUR, 6),
    { timeout: 15000, what: 'the error line' });
  assert.equal(await s.title(mainId), titleOf('b.png'));
  assert.ok(!near(await pixelAt(mainId, STAGE_CENTRE), GREEN, 30), 'b.png is not shown again');
  await s.key('Right');
  await titleBecomes(mainId, titleOf('a.png'));
  await stageShows(mainId, RED);
  await s.key('Left');
  await titleBecomes(mainId, titleOf('b.png'));
  await waitFor(async () => near(await pixelAt(mainId, ERROR_LINE), ERROR_COLOUR, 6),
    { timeout: 15000, what: 'the error line for b.png again' });
  await sleep(1500);
  assert.ok(webProcesses().length >= 1 && !webProcesses().some((p) => killed.has(p)), 'no further crash');
});

test('a stopped web process freezes no other window, and its window carries on when it resumes', { timeout: 120000 }, async () => {
  assert.ok(mainId, 'needs the first window');
  await s.activate(mainId);
  await s.key('Right'); // b.png (failed) → a.png
  await titleBecomes(mainId, titleOf('a.png'));
  const before = new Set(webProcesses());
  await s.key('ctrl+n');
  const otherId = await waitFor(async () => {
    for (const id of await s.findWindows()) if (id !== mainId && (await s.title(id)) === titleOf('a.png')) return id;
    return null;
  }, { timeout: 40000, what: 'the second window on a.png' });
  await waitForPagePaint(s, otherId, { timeout: 40000 });
  const theirs = webProcesses().filter((p) => !before.has(p));
  assert.equal(theirs.length, 1, 'the second window has a web process of its own');

  process.kill(theirs[0], 'SIGSTOP');
  const stoppedAt = Date.now();
  try {
    await s.activate(mainId);
    // The main window goes on stepping while the other page does not answer.
    const steps = [];
    for (const name of ['b.png', 'a.png', 'b.png', 'a.png']) {
      const t = Date.now();
      await s.key('Right');
      await titleBecomes(mainId, titleOf(name), 5000);
      steps.push(Date.now() - t);
    }
    console.log(`# steps in the other window while one web process is stopped: ${steps.join(', ')} ms`);
    await stageShows(mainId, RED, 5000);
    await sleep(Math.max(0, stoppedAt + 10000 - Date.now()));
  } finally {
    process.kill(theirs[0], 'SIGCONT');
  }
  await s.activate(otherId);
  await s.key('Right');
  await titleBecomes(otherId, titleOf('b.png'), 15000);
  assert.ok(webProcesses().includes(theirs[0]), 'the stopped process was not replaced');
  stopped = true;
  await app.stop();
});
