// The page in the real program: start-up with an image, keys that step and climb, a second launch
// opening a new window beside the first, "open in this window" chosen in the settings menu and
// kept across a restart, and F11 switching the native window to full screen and back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near, sleep } from './lib/index.mjs';
import { settingsMenuTargets } from './lib/menu-targets.mjs';
import { HEIGHT, PRODUCT, STAGE_CENTRE, WIDTH, solidPicture, titleOf } from './lib/viewer-window.mjs';

// 800 × 600 is smaller than the stage, so each image is shown 1:1 and covers the stage's centre.
const photos = [
  { name: 'a.png', colour: '#d2463c' },
  { name: 'b.png', colour: '#3cb45a' },
  { name: 'c.png', colour: '#3c64d2' },
  { name: 'd.png', colour: '#c8b432' },
];

let s;
let pics;
let app;
let mainId;
const path = (name) => join(pics, 'photos', name);

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  solidPicture(join(pics, 'top.png'), '#808080', { size: '640x480' });
  for (const p of photos) solidPicture(path(p.name), p.colour);
});
after(() => s?.close());

const windowTitled = (title, { not = [] } = {}) =>
  waitFor(async () => {
    for (const id of await s.findWindows()) {
      if (!not.includes(id) && (await s.title(id)) === title) return id;
    }
    return null;
  }, { timeout: 40000, what: `a window titled "${title}"` });

const titleBecomes = (id, title) =>
  waitFor(async () => (await s.title(id)) === title, { timeout: 15000, what: `the title "${title}"` });

async function stageShows(id, colour) {
  const g = await s.geometry(id);
  await waitFor(async () => near(await s.pixel(g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y), colour, 8),
    { timeout: 15000, what: `${colour} at the stage's centre` });
}

// Where the settings button and the "In this window" item are.
async function menuTargets() {
  const { settings, item } = await settingsMenuTargets({ width: WIDTH, height: HEIGHT, item: '[data-openin="current"]' });
  return { settings, current: item };
}

test('started with an image: the title names it, the stage shows it, keys step and climb', { timeout: 180000 }, async () => {
  app = s.launch([path('b.png')]);
  mainId = await windowTitled(titleOf('b.png'));
  await waitForPagePaint(s, mainId, { timeout: 40000 });
  await stageShows(mainId, photos[1].colour);
  await s.activate(mainId);
  for (const [key, name] of [['Right', 'c.png'], ['End', 'd.png'], ['Home', 'a.png']]) {
    await s.key(key);
    await titleBecomes(mainId, titleOf(name));
  }
  await stageShows(mainId, photos[0].colour);
  await s.key('BackSpace');
  await titleBecomes(mainId, titleOf('top.png'));
});

test('a second launch opens a new window on its image, 36 px below and right of the first', { timeout: 120000 }, async () => {
  assert.ok(mainId, 'needs the first window');
  const first = await s.geometry(mainId);
  const second = s.launch([path('c.png')]);
  const id = await windowTitled(titleOf('c.png'), { not: [mainId] });
  await waitForPagePaint(s, id, { timeout: 40000 });
  const g = await s.geometry(id);
  assert.deepEqual([g.x - first.x, g.y - first.y, g.width, g.height], [36, 36, WIDTH, HEIGHT]);
  await stageShows(id, photos[2].colour);
  assert.equal(await s.title(mainId), titleOf('top.png'), 'the first window is unchanged');
  await waitFor(() => !second.running, { timeout: 15000, what: 'the second process to hand over and end' });
});

test('with "In this window" chosen in the menu, a later launch replaces the focused window\'s image', { timeout: 120000 }, async () => {
  const at = await menuTargets();
  await s.activate(mainId);
  const g = await s.geometry(mainId);
  await s.click(g.x + at.settings.x, g.y + at.settings.y);
  await sleep(300);
  await s.click(g.x + at.current.x, g.y + at.current.y);
  await sleep(300);
  const before = (await s.findWindows({ name: PRODUCT })).length;
  s.launch([path('d.png')]);
  await titleBecomes(mainId, titleOf('d.png'));
  await stageShows(mainId, photos[3].colour);
  await sleep(500);
  assert.equal((await s.findWindows({ name: PRODUCT })).length, before, 'no new window');
});

test('F11 switches the native window to full screen and back', { timeout: 60000 }, async () => {
  await s.activate(mainId);
  await s.key('F11');
  await waitFor(async () => {
    const g = await s.geometry(mainId);
    return g.width === s.width && g.height === s.height;
  }, { timeout: 15000, what: 'the window to cover the screen' });
  // Refitted in fit mode: the 800 × 600 image sits at the centre of the larger stage.
  await waitFor(async () => near(await s.pixel((s.width - 280) / 2, 40 + (s.height - 66) / 2), photos[3].colour, 8),
    { timeout: 15000, what: 'the image at the full-screen stage centre' });
  await s.key('F11');
  await waitFor(async () => {
    const g = await s.geometry(mainId);
    return g.width === WIDTH && g.height === HEIGHT;
  }, { timeout: 15000, what: 'the window back at its size' });
});

test('the settings record survives a restart', { timeout: 180000 }, async () => {
  // Close every window the ordinary way, so the web view writes its storage out.
  await sleep(1500);
  for (const id of await s.findWindows({ name: PRODUCT })) {
    await s.activate(id).catch(() => {});
    await s.key('alt+F4');
    await sleep(300);
  }
  await waitFor(() => !app.running, { timeout: 15000, what: 'the program to end' }).catch(() => app.stop());

  app = s.launch([path('a.png')]);
  const id = await windowTitled(titleOf('a.png'));
  await waitForPagePaint(s, id, { timeout: 40000 });
  await s.activate(id);
  s.launch([path('b.png')]);
  await titleBecomes(id, titleOf('b.png'));
  await sleep(500);
  assert.equal((await s.findWindows({ name: PRODUCT })).length, 1, '"In this window" still applies');
  await app.stop();
});
