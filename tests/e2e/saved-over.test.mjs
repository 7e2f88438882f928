// Files saved over while the program shows their folder, in the real program (the viewer probe,
// WebKitGTK under Xvfb): the stage and the list show the new content — a neighbour stepped back
// onto, the shown picture itself with its zoom kept (tiles and all), and the list thumbnail —
// also when the new file keeps the old modification time. One program start for all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, near, sleep } from './lib/index.mjs';
import { STAGE_CENTRE } from './lib/viewer-window.mjs';
import { probeShowing } from './viewer-probe/driver.mjs';

// Large enough for the rendition road (and tiles once zoomed).
const SIZE = '3000x2000';
const RED = '#c83232';
const GREEN = '#32b450';
const BLUE = '#3246c8';
const YELLOW = '#c8b432';
// Colours no picture had before the shown one is saved over.
const PURPLE = '#b432c8';
const CYAN = '#32c8c8';
// A whole second in the past, so that a time put back is the same to the nanosecond.
const THEN = 1_600_000_000;

let s;
let probe;
let win;
let centre;
let dir;
const at = (name) => join(dir, name);

function photo(path, colour) {
  execFileSync('convert', ['-size', SIZE, `xc:${colour}`, '-quality', '92', path]);
}

// Another photo renamed over `name`, given the old file's time: only its inode (and maybe its
// size) tell it apart, as after a copy that keeps times.
function replaceKeepingTime(name, colour) {
  const incoming = at(`.incoming-${name}`);
  photo(incoming, colour);
  utimesSync(incoming, THEN, THEN);
  renameSync(incoming, at(name));
}

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'photos');
  mkdirSync(dir);
  photo(at('a.jpg'), RED);
  photo(at('b.jpg'), GREEN);
  utimesSync(at('a.jpg'), THEN, THEN);
  ({ probe, win, centre } = await probeShowing(s, at('a.jpg'), { what: 'a.jpg', name: 'a.jpg' }));
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

// Away from the centre as well: the full-size tiles at the centre, loaded ahead a second after a
// picture shows, come from the file as it is now and would hide an old picture around them.
const AWAY = { x: STAGE_CENTRE.x - 300, y: STAGE_CENTRE.y - 180 };
const stageShows = (colour, what) =>
  waitFor(async () => {
    const g = await s.geometry(win);
    const [c, a] = await s.pixels([[g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y], [g.x + AWAY.x, g.y + AWAY.y]]);
    return near(c, colour, 8) && near(a, colour, 8);
  }, { timeout: 20000, what: `${colour} on the stage: ${what}` });

async function step(key, name) {
  await s.activate(win);
  await s.key(key);
  return probe.waitShown(name, { timeout: 30000, name });
}

// The centre of a.jpg's list thumbnail on the screen, once it has loaded.
async function thumbnailPoint(name) {
  const p = await waitFor(() => probe.run(`
    const img = [...document.querySelectorAll('#fileList img.li-thumb')]
      .find((i) => decodeURIComponent(i.getAttribute('src') || '').includes('/${name}'));
    if (!img || !img.complete || img.naturalWidth === 0) return null;
    const r = img.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`),
  { timeout: 30000, interval: 200, what: `the thumbnail of ${name}` });
  const g = await s.geometry(win);
  return { x: g.x + p.x, y: g.y + p.y };
}
const thumbnailShows = (name, colour, what) =>
  waitFor(async () => near(await s.pixel(...Object.values(await thumbnailPoint(name))), colour, 10), {
    timeout: 20000, what: `${colour} in the thumbnail of ${name}: ${what}`,
  });

test('a neighbour saved over shows its new content when stepped back onto, in the list too', { timeout: 120000 }, async () => {
  await stageShows(RED, 'a.jpg at first');
  await thumbnailShows('a.jpg', RED, 'at first');
  await step('Right', 'b.jpg');
  await stageShows(GREEN, 'b.jpg');
  // a.jpg was decoded ahead as b's neighbour; now an editor saves over it.
  photo(at('a.jpg'), BLUE);
  // Long enough for the folder watch to have reported it.
  await sleep(1500);
  await step('Left', 'a.jpg');
  await stageShows(BLUE, 'a.jpg stepped back onto');
  await thumbnailShows('a.jpg', BLUE, 'saved over');

  // Again, with a file that keeps the old modification time.
  await step('Right', 'b.jpg');
  replaceKeepingTime('a.jpg', YELLOW);
  await sleep(1500);
  await step('Left', 'a.jpg');
  await stageShows(YELLOW, 'a.jpg stepped back onto after a replacement that kept the time');
  await thumbnailShows('a.jpg', YELLOW, 'replaced, time kept');
});

test('the shown picture saved over is redrawn in place, zoomed in, its zoom and pan kept', { timeout: 120000 }, async () => {
  // On a.jpg, whatever the test before left shown.
  const now = await probe.state();
  if (now.names[now.index] !== 'a.jpg') await step(now.index === 0 ? 'Right' : 'Left', 'a.jpg');
  await sleep(1000);
  const was = await centre();
  // Past the fitted rendition: the stage draws the host's tiles.
  await probe.run(`const m = await import('pellory://app/main.js'); m.zoomTo(2, 300, 200);`);
  await sleep(1500);
  const before = await probe.state();
  assert.equal(before.scale, 2);
  await stageShows(was, 'zoomed in');

  photo(at('a.jpg'), PURPLE);
  await stageShows(PURPLE, 'saved over while shown');
  await thumbnailShows('a.jpg', PURPLE, 'saved over while shown');
  const after = await probe.state();
  assert.deepEqual([after.scale, after.tx, after.ty, after.fitMode, after.error], [before.scale, before.tx, before.ty, false, null]);

  // And replaced by a file with the old time, still zoomed.
  utimesSync(at('a.jpg'), THEN, THEN);
  await sleep(500);
  replaceKeepingTime('a.jpg', CYAN);
  await stageShows(CYAN, 'replaced while shown, time kept');
  const last = await probe.state();
  assert.deepEqual([last.scale, last.tx, last.ty], [before.scale, before.tx, before.ty]);
});
