// The shown folder follows the disk in the real program: one program start, the folder changed
// under it step by step. A change the window cannot show directly is followed by a rename of
// the shown image in the same moment: once the title shows the new name, the listing that
// followed both changes is in place, and the keys show the rest.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { renameSync, unlinkSync, copyFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near } from './lib/index.mjs';
import { ERROR_COLOUR, ERROR_LINE, STAGE_CENTRE, solidPicture, titleOf } from './lib/viewer-window.mjs';

const COLOURS = { a: '#d2463c', b: '#3cb45a', c: '#3c64d2', d: '#c8b432', e: '#a040c0', f: '#808080' };

let s;
let app;
let id;
let dir;
const at = (name) => join(dir, name);
const picture = (colour, path) => solidPicture(path, colour);

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'watched');
  for (const n of ['a', 'b', 'd']) picture(COLOURS[n], at(`${n}.png`));
});
after(() => s?.close());

const titleBecomes = (name, timeout = 15000) =>
  waitFor(async () => (await s.title(id)) === titleOf(name), { timeout, what: `the title "${titleOf(name)}"` });

async function pixelAt(point) {
  const g = await s.geometry(id);
  return s.pixel(g.x + point.x, g.y + point.y);
}
const stageShows = (colour) =>
  waitFor(async () => near(await pixelAt(STAGE_CENTRE), colour, 8), { timeout: 15000, what: `${colour} at the stage's centre` });

async function press(key, name, colour) {
  await s.key(key);
  await titleBecomes(name);
  if (colour) await stageShows(colour);
}

test('started on b.png of {a, b, d}', { timeout: 90000 }, async () => {
  app = s.launch([at('b.png')]);
  id = await waitFor(async () => {
    for (const w of await s.findWindows()) if ((await s.title(w)) === titleOf('b.png')) return w;
    return null;
  }, { timeout: 40000, what: 'the window on b.png' });
  await waitForPagePaint(s, id, { timeout: 40000 });
  await stageShows(COLOURS.b);
  await s.activate(id);
});

test('the shown image renamed: still shown, under its new name', { timeout: 30000 }, async () => {
  renameSync(at('b.png'), at('b2.png'));
  await titleBecomes('b2.png');
  await stageShows(COLOURS.b);
});

test('an image written in place appears in its sorted place', { timeout: 30000 }, async () => {
  picture(COLOURS.c, at('c.png'));
  renameSync(at('b2.png'), at('b3.png'));
  await titleBecomes('b3.png');
  await press('Right', 'c.png', COLOURS.c); // not d.png: c.png is listed
  await press('Left', 'b3.png');
});

test('an image renamed into place appears; one removed leaves', { timeout: 30000 }, async () => {
  picture(COLOURS.e, `png:${at('.incoming')}`);
  renameSync(at('.incoming'), at('e.png'));
  unlinkSync(at('d.png'));
  renameSync(at('b3.png'), at('b4.png'));
  await titleBecomes('b4.png');
  await press('End', 'e.png', COLOURS.e);
  await press('Left', 'c.png', COLOURS.c); // d.png is gone
});

test('the shown image removed: the one that took its place shows, no error', { timeout: 30000 }, async () => {
  unlinkSync(at('c.png'));
  await titleBecomes('e.png');
  await stageShows(COLOURS.e);
  assert.ok(!near(await pixelAt(ERROR_LINE), ERROR_COLOUR, 6), 'no error line');
});

test('a burst of 1,000 images is followed; the last of them is reachable with End', { timeout: 60000 }, async () => {
  const one = join(s.dir, 'grey.png');
  picture(COLOURS.f, one);
  const start = Date.now();
  for (let i = 0; i < 1000; i++) copyFileSync(one, at(`f${String(i).padStart(4, '0')}.png`));
  const written = Date.now();
  renameSync(at('e.png'), at('e2.png'));
  await titleBecomes('e2.png', 30000);
  console.log(`# 1000 files written in ${written - start} ms; listed and shown ${Date.now() - written} ms after the last`);
  await press('End', 'f0999.png', COLOURS.f);
  await press('Home', 'a.png', COLOURS.a);
});

test('the folder itself removed: the listing\'s error in the error line, the picture stays', { timeout: 30000 }, async () => {
  rmSync(dir, { recursive: true });
  await waitFor(async () => near(await pixelAt(ERROR_LINE), ERROR_COLOUR, 6), { timeout: 15000, what: 'the error line' });
  await stageShows(COLOURS.a);
  assert.equal(await s.title(id), titleOf('a.png'));
  await app.stop();
});
