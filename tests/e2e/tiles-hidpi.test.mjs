// 1:1 on a screen of scale 2 (GDK_SCALE=2): one image pixel on one device pixel, not on a CSS
// pixel. The window's centre, captured from the X screen, holds the file's own pixels exactly as
// libjpeg decodes it (djpeg), from the full-size tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor } from './lib/index.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

let s;
let pics;
let probe;
let win;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  // Fine detail everywhere: any scaling or a shift by one pixel shows.
  execFileSync('convert', ['-size', '750x500', 'xc:gray50', '-type', 'TrueColor', '-seed', '5',
    '-attenuate', '1.0', '+noise', 'Random', '-resize', '3000x2000!', '-attenuate', '0.4', '+noise',
    'Gaussian', '-type', 'TrueColor', '-quality', '92', join(pics, 'detail.jpg')]);
  probe = new ViewerProbe(s, [join(pics, 'detail.jpg')], { env: { GDK_SCALE: '2' } });
  win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

test('at scale 2, 1:1 shows the file\'s pixels one to one on the device', { timeout: 120000 }, async () => {
  await probe.waitShown('the photo', { timeout: 60000, name: 'detail.jpg' });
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
  const ppm = execFileSync('djpeg', ['-ppm', join(pics, 'detail.jpg')], { maxBuffer: 64 << 20 });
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
});
