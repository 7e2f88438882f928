// Tiles in the real program: at 1:1 the stage shows the file's own pixels, one image pixel on one
// screen pixel, exactly as libjpeg decodes the file (djpeg); and a 128-megapixel panorama opens
// with its rendition and its list thumbnail. One program start for both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor } from './lib/index.mjs';
import { bigJpeg } from './lib/big-picture.mjs';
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
  // The file as libjpeg decodes it whole.
  const ppm = execFileSync('djpeg', ['-ppm', join(pics, 'b-detail.jpg')], { maxBuffer: 64 << 20 });
  const header = ppm.subarray(0, 20).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a PPM from djpeg');
  const width = Number(header[1]);
  const body = ppm.subarray(header[0].length);
  let wrong = 0;
  let first = null;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = ((iy + y) * width + ix + x) * 3;
      const want = '#' + [body[i], body[i + 1], body[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
      const got = shot.at(x, y);
      if (got !== want) {
        wrong++;
        first ??= `(${ix + x}, ${iy + y}): ${got} on screen, ${want} in the file`;
      }
    }
  }
  assert.equal(wrong, 0, `${wrong} of ${W * H} pixels differ; first ${first}`);
  // Only tiles: the original was never fetched.
  const photo = await probe.run(`return document.getElementById('photo').naturalWidth;`);
  assert.ok(photo < 3000, `the element still holds the rendition (${photo} wide)`);
});
