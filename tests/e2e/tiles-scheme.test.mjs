// Tiles from the local-file scheme in the real shell (the channel probe): the size of each tile
// of the grid, edges and the last partial ones included, at full size and at coarser levels;
// malformed and outside requests refused; and a panorama past 100 megapixels that still gets a
// rendition, a thumbnail and tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession } from './lib/index.mjs';
import { bigJpeg } from './lib/big-picture.mjs';
import { Probe } from './channel-page/driver.mjs';

let s;
let probe;
let pics;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics, { recursive: true });
  probe = new Probe(s);
  await probe.step('main', 'interface', {}, { timeout: 40000 });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

const fetchOf = (path, query) => probe.step('main', 'rendition', { path, query }, { timeout: 30000 });

test('tiles are cut from the grid at each level, the last ones what is left', { timeout: 120000 }, async () => {
  const photo = join(pics, 'photo.jpg');
  execFileSync('convert', ['-size', '3000x2000', 'gradient:red-blue', '-quality', '92', photo]);
  const png = join(pics, 'clear.png');
  execFileSync('convert', ['-size', '700x600', 'xc:#33669980', png]);
  const cases = [
    // path, query, natural, decoded
    [photo, '?tile=0,0&level=0', [3000, 2000], [512, 512]],
    [photo, '?tile=5,3&level=0', [3000, 2000], [440, 464]],
    [photo, '?tile=1,0&level=2', [3000, 2000], [238, 500]],
    [photo, '?tile=0,0&level=7', [3000, 2000], [24, 16]],
    [png, '?tile=1,1&level=0', [700, 600], [188, 88]],
    [png, '?tile=0,0&level=1', [700, 600], [350, 300]],
  ];
  for (const [path, query, natural, decoded] of cases) {
    const r = await fetchOf(path, query);
    const what = `${path}${query}: ${JSON.stringify(r)}`;
    assert.equal(r.status, 200, what);
    assert.equal(r.type, 'image/png', what); // without loss: 1:1 shows the file's own pixels
    assert.deepEqual([Number(r.width), Number(r.height)], natural, what);
    assert.deepEqual(r.decoded, { width: decoded[0], height: decoded[1] }, what);
  }
  for (const query of ['?tile=6,0&level=0', '?tile=0,4&level=0', '?tile=1&level=0', '?tile=0,0',
    '?tile=0,0&level=8', '?tile=a,b&level=0']) {
    const r = await fetchOf(photo, query);
    assert.ok(r.failed || r.status >= 400, `${query}: ${JSON.stringify(r)}`);
  }
});

test('a 128-megapixel panorama gets a rendition, a thumbnail and tiles', { timeout: 180000 }, async () => {
  const pano = join(pics, 'panorama.jpg');
  await bigJpeg(pano, 20000, 6400);
  const cases = [
    ['?w=1920&h=1080', 'image/jpeg', [1920, 614]],
    ['?w=256&h=256', 'image/jpeg', [256, 82]],
    ['?tile=20,6&level=0', 'image/png', [512, 512]],
    ['?tile=39,12&level=0', 'image/png', [32, 256]],
    ['?tile=4,1&level=3', 'image/png', [452, 288]],
  ];
  for (const [query, type, decoded] of cases) {
    const r = await fetchOf(pano, query);
    const what = `${query}: ${JSON.stringify(r)}`;
    assert.equal(r.status, 200, what);
    assert.equal(r.type, type, what);
    assert.deepEqual([Number(r.width), Number(r.height)], [20000, 6400], what);
    assert.deepEqual(r.decoded, { width: decoded[0], height: decoded[1] }, what);
  }
});
