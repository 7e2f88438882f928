// Tiles in the real program: at 1:1 the stage shows the file's own pixels, one image pixel on one
// screen pixel, exactly as libjpeg decodes the file (djpeg), and on a screen of scale 2 one
// image pixel on one device pixel; and a 128-megapixel panorama opens with its rendition and its
// list thumbnail. One program start for the first two, another at scale 2.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor } from './lib/index.mjs';
import { bigJpeg } from './lib/big-picture.mjs';
import { differencesFromFile } from './lib/file-pixels.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

let s;
let pics;
let probe;
let win;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  // Sorted first: the panorama shows at start.
  await bigJpeg(join(pics, 'a-panorama.jpg'), 20000, 6400);
  // Fine detail everywhere: any scaling or a shift by one pixel shows.
  execFileSync('convert', ['-size', '750x500', 'xc:gray50', '-type', 'TrueColor', '-seed', '3',
    '-attenuate', '1.0', '+noise', 'Random', '-resize', '3000x2000!', '-attenuate', '0.4', '+noise',
    'Gaussian', '-type', 'TrueColor', '-quality', '92', join(pics, 'b-detail.jpg')]);
  probe = new ViewerProbe(s, [pics]);
  win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

const tilesDone = () =>
  waitFor(async () => {
    const t = await probe.run(`return (await import('pellory://app/main.js')).tilesState();`);
    return t.wanted > 0 && t.shown >= t.wanted && t.loading === 0 ? t : null;
  }, { timeout: 30000, what: 'every tile in view shown' });

test('a 128-megapixel panorama opens with its rendition and its thumbnail', { timeout: 120000 }, async () => {
  const st = await probe.waitShown('the panorama', { timeout: 90000, name: 'a-panorama.jpg' });
  assert.equal(st.dims, '20000 × 6400');
  assert.equal(st.error, null);
  // A rendition of the stage's size, not the original.
  assert.ok(st.natural.width <= st.stage.width && st.natural.width > 0, JSON.stringify(st.natural));
  const thumb = await waitFor(() => probe.run(`
    const row = [...document.querySelectorAll('#fileList li')].find((li) => li.textContent.includes('a-panorama'));
    const img = row && row.querySelector('img.li-thumb');
    return img && img.complete && img.naturalWidth > 0 ? { w: img.naturalWidth, h: img.naturalHeight } : null;`),
  { timeout: 30000, what: "the panorama's thumbnail" });
  assert.ok(thumb.w > 2.5 * thumb.h, `a thumbnail of the panorama's shape: ${JSON.stringify(thumb)}`);
});

test('1:1 shows the file\'s own pixels, one to one, from tiles', { timeout: 120000 }, async () => {
  await s.activate(win);
  await s.key('Right');
  await probe.waitShown('the detailed photo', { timeout: 30000, name: 'b-detail.jpg' });
  await s.key('1');
  await waitFor(async () => (await probe.state()).scale === 1, { what: 'the 1:1 key' });
  await tilesDone();
  const st = await probe.state();
  const stage = await probe.run(`const e = document.getElementById('stage');
    const r = e.getBoundingClientRect();
    return { x: r.x + e.clientLeft, y: r.y + e.clientTop, w: e.clientWidth, h: e.clientHeight };`);
  const g = await s.geometry(win);
  // A patch around the stage's centre, in image pixels and on the screen.
  const W = 300;
  const H = 200;
  const ix = Math.round(stage.w / 2 - st.tx) - W / 2;
  const iy = Math.round(stage.h / 2 - st.ty) - H / 2;
  const shot = await s.capture({
    x: Math.round(g.x + stage.x + Math.round(st.tx) + ix),
    y: Math.round(g.y + stage.y + Math.round(st.ty) + iy),
    width: W,
    height: H,
  });
  const { wrong, first } = differencesFromFile(join(pics, 'b-detail.jpg'), shot, ix, iy);
  assert.equal(wrong, 0, `${wrong} of ${W * H} pixels differ; first ${first}`);
  // Only tiles: the original was never fetched.
  const photo = await probe.run(`return document.getElementById('photo').naturalWidth;`);
  assert.ok(photo < 3000, `the element still holds the rendition (${photo} wide)`);
});

test('at scale 2, 1:1 shows the file\'s pixels one to one on the device', { timeout: 120000 }, async () => {
  // One program at a time: another start would hand its file to the running one.
  await probe.stop();
  probe = new ViewerProbe(s, [join(pics, 'b-detail.jpg')], { env: { GDK_SCALE: '2' } });
  win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
  await probe.waitShown('the photo', { timeout: 60000, name: 'b-detail.jpg' });
  const ratio = await probe.run('return window.devicePixelRatio;');
  assert.equal(ratio, 2, 'the page sees the screen\'s scale');
  await s.activate(win);
  await s.key('1');
  // Half a CSS pixel an image pixel.
  await waitFor(async () => (await probe.state()).scale === 0.5, { what: 'the 1:1 key' });
  const tiles = await waitFor(async () => {
    const t = await probe.run(`return (await import('pellory://app/main.js')).tilesState();`);
    return t.wanted > 0 && t.shown >= t.wanted && t.loading === 0 ? t : null;
  }, { timeout: 30000, what: 'every tile in view shown' });
  assert.ok(tiles.shown > 0);
  const st = await probe.state();
  const stage = await probe.run(`const e = document.getElementById('stage');
    const r = e.getBoundingClientRect();
    return { x: r.x + e.clientLeft, y: r.y + e.clientTop, w: e.clientWidth, h: e.clientHeight };`);
  const g = await s.geometry(win); // device pixels
  // The image's top left on the screen, in device pixels; a patch around the stage's centre.
  const exactLeft = g.x + 2 * (stage.x + st.tx);
  const exactTop = g.y + 2 * (stage.y + st.ty);
  // Whole device pixels, but for the last bits of a double.
  const left = Math.round(exactLeft);
  const top = Math.round(exactTop);
  assert.ok(Math.abs(exactLeft - left) < 1e-6 && Math.abs(exactTop - top) < 1e-6,
    `on whole device pixels: ${exactLeft}, ${exactTop}`);
  const W = 240;
  const H = 160;
  const ix = Math.round(stage.w - 2 * st.tx) - W / 2;
  const iy = Math.round(stage.h - 2 * st.ty) - H / 2;
  const shot = await s.capture({ x: left + ix, y: top + iy, width: W, height: H });
  const { wrong, first } = differencesFromFile(join(pics, 'b-detail.jpg'), shot, ix, iy);
  assert.equal(wrong, 0, `${wrong} of ${W * H} pixels differ; first ${first}`);
});
