// The settings record and a full disk, on the real program with its data folder on a small
// tmpfs: "In this window" is chosen and kept; the disk fills up; a start on the full disk (where
// the web view can read nothing, and the page's attempt to save another choice fails) must not
// destroy the record, so that once room is made the choice is back.
//
// Which choice a window runs with shows in how it answers a later launch: "In this window"
// shows the file in the same window, the default opens a new one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startSession, waitFor, waitForPagePaint, sleep } from './lib/index.mjs';
import { startPageEnv } from '../page/lib/index.mjs';

const PRODUCT = 'Pellory Image Viewer';
const LONG = { timeout: 240000 };
const titled = (name) => `${name} — ${PRODUCT}`;

let s;
let data; // the tmpfs: XDG_DATA_HOME of the program
let mounted = false;
let cannotMount = '';
let pics;
let at; // where the settings button and the two "open in" items are in a window

before(async () => {
  const dir = execFileSync('mktemp', ['-d', '/tmp/pellory-fulldisk-XXXXXX']).toString().trim();
  data = join(dir, 'data');
  mkdirSync(data);
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=4m,mode=0755', 'tmpfs', data], { stdio: 'pipe' });
    mounted = true;
  } catch (e) {
    cannotMount = String(e.stderr || e.message).trim();
    return;
  }
  s = await startSession({ env: { XDG_DATA_HOME: data } });
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  for (const n of ['a.png', 'b.png']) copyFileSync(join(repoRoot, 'samples', 'pixel-heart.png'), join(pics, n));
  at = await menuTargets();
});

after(async () => {
  await s?.close();
  if (mounted) execFileSync('umount', ['-l', data]);
});

// Where the settings button and the "open in" items are, from the same page laid out at the
// same size in Chromium (the same fonts through fontconfig).
async function menuTargets() {
  const env = await startPageEnv();
  try {
    const v = await env.open({ mode: 'hosted', viewport: { width: 1280, height: 820 } });
    const centre = (sel) => v.page.locator(sel).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    const settings = await centre('#btnSettings');
    await v.page.click('#btnSettings');
    return { settings, current: await centre('[data-openin="current"]'), new: await centre('[data-openin="new"]') };
  } finally {
    await env.close();
  }
}

const windows = () => s.findWindows({ className: 'app.pellory.imageviewer' });

// Starts the program on a.png; `choose` ('current' or 'new') picks that item in the menu.
async function start(choose) {
  const app = s.launch([join(pics, 'a.png')]);
  const id = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, LONG);
  await waitForPagePaint(s, id, LONG);
  await waitFor(async () => (await s.title(id)) === titled('a.png'), { ...LONG, what: 'a.png shown' });
  if (choose) {
    await s.activate(id);
    const g = await s.geometry(id);
    await s.click(g.x + at.settings.x, g.y + at.settings.y);
    await sleep(400);
    await s.click(g.x + at[choose].x, g.y + at[choose].y);
    await sleep(1500); // the web view writes its storage a moment later
  }
  return { app, id };
}

// How the window answers a later launch with b.png: 'current' or 'new'.
async function openInOf({ id }) {
  await s.activate(id);
  const before = await windows();
  const p = s.launch([join(pics, 'b.png')]);
  await p.exited;
  let made;
  await waitFor(async () => {
    if ((await s.title(id)) === titled('b.png')) return true;
    made = (await windows()).find((w) => !before.includes(w));
    return made;
  }, { ...LONG, what: 'b.png shown in this window or a new one' });
  return made ? 'new' : 'current';
}

// Every window closed the ordinary way, so the web view shuts its storage down as it does.
async function quit({ app }) {
  for (const w of await windows()) {
    await s.activate(w).catch(() => {});
    await s.key('alt+F4');
    await sleep(300);
  }
  await waitFor(() => !app.running, { timeout: 20000, what: 'the program to end' }).catch(() => app.stop());
}

const storeFiles = () => {
  try {
    return readdirSync(join(data, 'app.pellory.imageviewer', 'localstorage')).sort();
  } catch {
    return [];
  }
};

test('a full disk at start neither loses the stored choice nor takes a failed save for it', LONG, async (t) => {
  if (!mounted) {
    t.skip(`cannot mount a tmpfs for the data folder (needs root): ${cannotMount}`);
    return;
  }
  const first = await start('current');
  assert.equal(await openInOf(first), 'current');
  await quit(first);
  const stored = storeFiles().filter((f) => f.endsWith('.localstorage'));
  assert.equal(stored.length, 1, `stored: ${storeFiles()}`);
  // The web view does not always get to close its database as the program ends; its journal
  // files then stay, and a later start can open the database even on a full disk. A clean
  // close merges the journal into the database and removes it: do that here, so the next start
  // meets what a clean shutdown leaves on a user's disk.
  const db = join(data, 'app.pellory.imageviewer', 'localstorage', stored[0]);
  execFileSync('sqlite3', [db, 'PRAGMA wal_checkpoint(TRUNCATE);']);
  assert.deepEqual(storeFiles().filter((f) => /-(wal|shm)$/.test(f)), [], 'no journal left');

  // Fill the disk to the last byte.
  execFileSync('sh', ['-c', `dd if=/dev/zero of=${join(data, 'filler')} bs=4k 2>/dev/null; true`]);
  assert.match(execFileSync('df', ['--output=avail', data]).toString(), /\n\s*0\s*$/);

  // On the full disk nothing can be read; the page's attempt to store "In a new window" fails.
  const full = await start('new');
  await quit(full);

  execFileSync('rm', [join(data, 'filler')]);
  const after = await start(null);
  assert.equal(await openInOf(after), 'current', `stored files now: ${storeFiles()}`);
  await quit(after);
});
