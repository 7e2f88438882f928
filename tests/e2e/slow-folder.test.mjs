// A folder on a slow mount (a FUSE mirror whose directory opens take seconds) is listed off the
// UI thread: while one window waits for it, that window and every other one still answer keys,
// and the folder shows once the mount answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startSession, waitFor, waitForPagePaint, near, palette } from './lib/index.mjs';
import { mountRemote } from './lib/remotefs.mjs';

const PRODUCT = 'Pellory Image Viewer';
const LONG = { timeout: 90000 };
const DELAY_MS = 15000; // each directory open on the mount
const KEY_ANSWER_MS = 4000; // a window that is not frozen toggles its side panel well within this

let s;
let fs;

before(async () => {
  s = await startSession();
  const source = join(s.dir, 'source');
  mkdirSync(source);
  copyFileSync(join(repoRoot, 'samples', 'aurora.png'), join(source, 'aurora.png'));
  // One call at a time, as slowly as a far share lists a folder.
  fs = await mountRemote({ source, mount: join(s.dir, 'slow'), dirDelayMs: DELAY_MS, serial: true });
});

after(async () => {
  // The mount before the session, which removes the folder the mount is in.
  await fs?.stop?.();
  await s?.close();
});

const shown = () => s.findWindows({ className: 'app.pellory.imageviewer' });
const opens = () => fs.dirsOpened().length;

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

test('while one window lists a slow folder, it and another window answer keys', LONG, async (t) => {
  if (fs.skip) {
    t.skip(fs.skip);
    return;
  }
  const app = s.launch([]);
  const mainId = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, LONG);
  await waitForPagePaint(s, mainId, LONG);
  const g = await s.geometry(mainId);
  assert.ok(near(await s.pixel(g.x + g.width - 140, g.y + g.height / 2), palette.panel),
    'the side panel shows before the test toggles it');

  // A later launch hands the file over; the page opens it in a new window, which lists the
  // folder on the slow mount.
  const first = opens();
  const later = s.launch([join(fs.mount, 'aurora.png')]);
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
