// Renditions and originals from the local-file scheme in the real shell (the channel probe):
// the answer's headers, the image the web view decodes from it, and files that are refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, openSync, ftruncateSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { startSession } from './lib/index.mjs';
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

// The JPEG file with an APP1 segment holding EXIF orientation `value`, right after its start.
function setOrientation(path, value) {
  const jpeg = readFileSync(path);
  const app1 = Buffer.from([0xff, 0xe1, 0x00, 0x22, 0x45, 0x78, 0x69, 0x66, 0, 0,
    0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, value, 0, 0, 0, 0, 0, 0]);
  writeFileSync(path, Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]));
}

const rendition = (path, query) => probe.step('main', 'rendition', { path, query }, { timeout: 30000 });

test('a rendition fits the box, is upright and says the natural size', async () => {
  // Stored 3000x2000 with EXIF orientation 6: shown 2000x3000.
  const turned = join(pics, 'turned.jpg');
  execFileSync('convert', ['-size', '3000x2000', 'gradient:red-blue', '-quality', '90', turned]);
  setOrientation(turned, 6);
  const transparent = join(pics, 'clear.png');
  execFileSync('convert', ['-size', '1200x600', 'xc:#33669980', transparent]);
  const small = join(pics, 'small.png');
  execFileSync('convert', ['-size', '40x30', 'xc:#336699', small]);
  const cases = [
    // path, query, type, natural, decoded
    [turned, '?w=400&h=400', 'image/jpeg', [2000, 3000], [267, 400]],
    [turned, '?w=1920&h=1080', 'image/jpeg', [2000, 3000], [720, 1080]],
    [transparent, '?w=300&h=300', 'image/png', [1200, 600], [300, 150]],
    [small, '?w=256&h=256', 'image/png', [40, 30], [40, 30]],  // fits: the original itself
  ];
  for (const [path, query, type, natural, decoded] of cases) {
    const r = await rendition(path, query);
    const what = `${path}${query}: ${JSON.stringify(r)}`;
    assert.equal(r.status, 200, what);
    assert.equal(r.type, type, what);
    assert.deepEqual([Number(r.width), Number(r.height)], natural, what);
    assert.deepEqual(r.decoded, { width: decoded[0], height: decoded[1] }, what);
  }
  // Asked again, a thumbnail comes from memory and is the same.
  const again = await rendition(small, '?w=256&h=256');
  assert.equal(again.bytes, (await rendition(small, '?w=256&h=256')).bytes);
});

test('files that are not images of a usable kind fail at once', async () => {
  const huge = join(pics, 'zeros.jpg');  // 4 GB of zeros, sparse: takes no disk
  const fd = openSync(huge, 'w');
  ftruncateSync(fd, 4 * 1024 ** 3);
  closeSync(fd);
  const text = join(pics, 'notes.jpg');
  writeFileSync(text, 'not an image at all\n'.repeat(100));
  const cut = join(pics, 'cut.jpg');
  execFileSync('convert', ['-size', '800x600', 'gradient:red-blue', join(pics, 'whole.jpg')]);
  writeFileSync(cut, Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46]));
  for (const [path, query] of [[huge, ''], [huge, '?w=100&h=100'], [text, ''], [text, '?w=100&h=100'], [cut, '?w=100&h=100'],
    [join(pics, 'whole.jpg'), '?w=100'], [join(pics, 'whole.jpg'), '?w=0&h=100']]) {
    const r = await rendition(path, query);
    assert.ok(r.failed || r.status >= 400, `${path}${query}: ${JSON.stringify(r)}`);
    assert.ok(r.ms < 3000, `${path}${query} took ${r.ms} ms`);
  }
  // An image of another kind under a wrong extension still shows.
  const png = join(pics, 'really-a-png.jpg');
  execFileSync('convert', ['-size', '20x10', 'xc:#336699', 'png:' + png]);
  assert.deepEqual(await probe.step('main', 'image', { path: png }), { loaded: true, width: 20, height: 10 });
  const r = await rendition(png, '?w=10&h=10');
  assert.equal(r.type, 'image/jpeg');  // opaque: a JPEG rendition
  assert.deepEqual(r.decoded, { width: 10, height: 5 });
});
