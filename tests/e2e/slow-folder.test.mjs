// A folder on a slow mount (a FUSE mirror whose directory opens take seconds) is listed off the
// UI thread: while one window waits for it, that window and every other one still answer keys,
// and the folder shows once the mount answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { repoRoot, startSession, waitFor, waitForPagePaint, near, palette } from './lib/index.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PRODUCT = 'Pellory Image Viewer';
const LONG = { timeout: 90000 };
const DELAY_MS = 15000; // each directory open on the mount
const KEY_ANSWER_MS = 4000; // a window that is not frozen toggles its side panel well within this

let s;
let mount;
let log;

// The FUSE helper, compiled once per checkout like the pixel reader.
function slowfsTool() {
  const src = join(here, 'lib/slowfs.c');
  const out = join(repoRoot, 'tests/e2e/.tmp/slowfs');
  if (!existsSync(out) || statSync(out).mtimeMs < statSync(src).mtimeMs) {
    mkdirSync(dirname(out), { recursive: true });
    const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'fuse3'], { encoding: 'utf8' });
    if (flags.status !== 0) throw new Error(`fuse3 development files missing: ${flags.stderr}`);
    const r = spawnSync('cc', ['-O2', '-o', out, src, ...flags.stdout.trim().split(/\s+/)],
      { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`cannot build slowfs: ${r.stderr}`);
  }
  return out;
}

before(async () => {
  s = await startSession();
  const source = join(s.dir, 'source');
  mount = join(s.dir, 'slow');
  log = join(s.dir, 'slowfs.log');
  mkdirSync(source);
  mkdirSync(mount);
  writeFileSync(log, '');
  copyFileSync(join(repoRoot, 'samples', 'aurora.png'), join(source, 'aurora.png'));
  // Tracked by the session, which stops it after the mount is gone (see after()).
  s.launch([source, mount, String(DELAY_MS), log], { bin: slowfsTool() });
  await waitFor(async () => {
    const r = await s.exec('findmnt', ['-n', mount], { allowFail: true });
    return r.code === 0;
  }, { what: 'the slow mount' });
});

after(async () => {
  if (mount) await s?.exec('fusermount3', ['-u', '-z', mount], { allowFail: true });
  await s?.close();
});

const shown = () => s.findWindows({ className: 'app.pellory.imageviewer' });
const opens = () => readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith('opendir')).length;

// Toggles the side panel of window `id` with its key and waits until the panel's place shows
// something else than it did; the milliseconds it took.
async function togglePanel(id) {
  await s.activate(id);
  const g = await s.geometry(id);
  const at = [g.x + g.width - 140, g.y + Math.round(g.height / 2)];
  const before = await s.pixel(...at);
  const t0 = Date.now();
  await s.key('b');
  await waitFor(async () => !near(await s.pixel(...at), before), {
    timeout: DELAY_MS, interval: 20, what: `window ${id}'s side panel to toggle`,
  });
  return Date.now() - t0;
}

test('while one window lists a slow folder, it and another window answer keys', LONG, async () => {
  const app = s.launch([]);
  const mainId = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, LONG);
  await waitForPagePaint(s, mainId, LONG);
  const g = await s.geometry(mainId);
  assert.ok(near(await s.pixel(g.x + g.width - 140, g.y + g.height / 2), palette.panel),
    'the side panel shows before the test toggles it');

  // A later launch hands the file over; the page opens it in a new window, which lists the
  // folder on the slow mount.
  const first = opens();
  const later = s.launch([join(mount, 'aurora.png')]);
  assert.equal((await later.exited).code, 0, later.stderrText);
  const viewer = await waitFor(async () => (await shown()).find((id) => id !== mainId),
    { ...LONG, what: 'the window the page opens for the file' });
  await waitFor(() => opens() > first, { ...LONG, what: 'the new window to open the slow folder' });
  const listingSince = Date.now();

  const mainMs = await togglePanel(mainId);
  const viewerMs = await togglePanel(viewer);
  const elapsed = Date.now() - listingSince;
  assert.ok(elapsed < DELAY_MS,
    `the checks took ${elapsed} ms, longer than the folder's ${DELAY_MS} ms: they prove nothing`);
  assert.ok(mainMs < KEY_ANSWER_MS, `the other window took ${mainMs} ms to answer a key`);
  assert.ok(viewerMs < KEY_ANSWER_MS, `the listing window took ${viewerMs} ms to answer a key`);
  assert.notEqual(await s.title(viewer), `aurora.png — ${PRODUCT}`,
    'the folder showed before the mount answered');

  // Once the mount answers, the folder and its image show.
  await waitFor(async () => (await s.title(viewer)) === `aurora.png — ${PRODUCT}`,
    { ...LONG, what: 'the slow folder\'s image to show' });
  await app.stop();
});
