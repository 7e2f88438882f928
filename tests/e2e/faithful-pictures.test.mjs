// Pictures the host makes in the colours and motion the engine gives the original: a photo tagged
// with a wide-gamut profile shows one colour fitted, in its list thumbnail (not the desktop's,
// made without the profile) and at 1:1; an animated PNG larger than the stage moves at fit; an
// SVG whose root comes after a long prologue opens; a PNG with a gamma of its own shows one
// colour fitted and at 1:1.
// One program start (the viewer probe) for all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { startSession, waitFor, near, sleep } from './lib/index.mjs';
import { probeShowing } from './viewer-probe/driver.mjs';

// Debian's icc-profiles-free; the engine (and eog) show #c86432 under it as #e3642a.
const PROFILE = '/usr/share/color/icc/compatibleWithAdobeRGB1998.icc';
const SOURCE = '#c86432';
const SHOWN = '#e3642a';
const FRAMES = ['#d22828', '#2846d2'];
const SVG_FILL = '#28b45a';

// An animated PNG of two solid frames of w x h, each shown `delayMs`, for ever.
function animatedPng(w, h, colours, delayMs) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const u32 = (...values) => {
    const b = Buffer.alloc(4 * values.length);
    values.forEach((v, i) => b.writeUInt32BE(v, 4 * i));
    return b;
  };
  const frameData = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    const row = Buffer.alloc(1 + 3 * w);
    for (let x = 0; x < w; x++) row.set([r, g, b], 1 + 3 * x);
    return deflateSync(Buffer.concat(Array(h).fill(row)));
  };
  // fcTL: sequence, size, offset, delay (numerator, denominator), dispose, blend.
  const fctl = (seq) => {
    const tail = Buffer.alloc(4);
    tail.writeUInt16BE(delayMs, 0);
    tail.writeUInt16BE(1000, 2);
    return chunk('fcTL', Buffer.concat([u32(seq, w, h, 0, 0), tail, Buffer.from([0, 0])]));
  };
  const ihdr = Buffer.concat([u32(w, h), Buffer.from([8, 2, 0, 0, 0])]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('acTL', u32(colours.length, 0)),
    fctl(0),
    chunk('IDAT', frameData(colours[0])),
    fctl(1),
    chunk('fdAT', Buffer.concat([u32(2), frameData(colours[1])])),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

let s;
let probe;
let win;
let centre;

before(async () => {
  s = await startSession();
  const dir = join(s.dir, 'pics');
  mkdirSync(dir, { recursive: true });
  // Without a profile of its own, ImageMagick embeds the one given and leaves the pixels.
  execFileSync('convert', ['-size', '3000x2000', `xc:${SOURCE}`, '-profile', PROFILE, '-quality', '95',
    join(dir, 'a-tagged.jpg')]);
  const stored = execFileSync('convert', [join(dir, 'a-tagged.jpg'), '-format', '%[hex:p{10,10}]', 'info:'])
    .toString().trim().toLowerCase();
  assert.ok(near(`#${stored.slice(0, 6)}`, SOURCE, 3), `the tagged photo holds ${SOURCE}, not #${stored}`);
  // The desktop's own thumbnails of it, made without its profile (as its thumbnailers make
  // them): the list must not take them.
  const photo = join(dir, 'a-tagged.jpg');
  const uri = 'file://' + Array.from(Buffer.from(photo)).map((c) => {
    const ch = String.fromCharCode(c);
    return /[A-Za-z0-9!$&'()*+,\-./:=@_~]/.test(ch) ? ch : '%' + c.toString(16).toUpperCase().padStart(2, '0');
  }).join('');
  for (const [folder, size] of [['normal', '128x85'], ['large', '256x171']]) {
    const thumbs = join(s.env.XDG_CACHE_HOME, 'thumbnails', folder);
    mkdirSync(thumbs, { recursive: true });
    execFileSync('convert', ['-size', size, `xc:${SOURCE}`, '-set', 'Thumb::URI', uri.replaceAll('%', '%%'),
      '-set', 'Thumb::MTime', String(Math.floor(statSync(photo).mtimeMs / 1000)),
      'png:' + join(thumbs, createHash('md5').update(uri).digest('hex') + '.png')]);
  }
  writeFileSync(join(dir, 'b-moving.png'), animatedPng(3000, 2000, FRAMES, 400));
  writeFileSync(join(dir, 'c-late.svg'),
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<!-- ${'A long licence text before the drawing. '.repeat(300)} -->\n` +
    '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n' +
    `<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"><rect width="800" height="600" fill="${SVG_FILL}"/></svg>\n`);
  // A PNG that declares a linear gamma (gAMA 1.0), as ImageMagick writes it with -set gamma.
  execFileSync('convert', ['-size', '3000x2000', 'xc:#808080', '-set', 'gamma', '1.0', join(dir, 'd-linear.png')]);
  ({ probe, win, centre } = await probeShowing(s, join(dir, 'a-tagged.jpg'), { what: 'the tagged photo', name: 'a-tagged.jpg' }));
});

after(async () => {
  await probe?.stop();
  await s?.close();
});


test('a photo tagged with a wide-gamut profile: one colour fitted, in its thumbnail and at 1:1', { timeout: 120000 }, async () => {
  const state = await probe.state();
  assert.ok(state.scale < 1, `fitted (scale ${state.scale})`);
  await waitFor(async () => near(await centre(), SHOWN, 6), { timeout: 20000, what: `${SHOWN} fitted` });

  const thumb = await waitFor(() => probe.run(`
    const row = [...document.querySelectorAll('#fileList img.li-thumb')]
      .find((i) => decodeURIComponent(i.getAttribute('src') || '').includes('a-tagged.jpg'));
    if (!row || !row.complete || row.naturalWidth === 0) return null;
    const r = row.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`),
  { timeout: 30000, interval: 200, what: 'the thumbnail of a-tagged.jpg' });
  const g = await s.geometry(win);
  await waitFor(async () => near(await s.pixel(g.x + thumb.x, g.y + thumb.y), SHOWN, 6), {
    timeout: 10000, what: `${SHOWN} in the thumbnail`,
  });

  await s.activate(win);
  await s.key('1');
  await waitFor(async () => (await probe.state()).scale === 1, { timeout: 10000, what: 'zoom 1:1' });
  await sleep(500);
  await waitFor(async () => near(await centre(), SHOWN, 6), { timeout: 20000, what: `${SHOWN} at 1:1` });
});

test('an animated PNG larger than the stage moves at fit', { timeout: 90000 }, async () => {
  await s.activate(win);
  await s.key('Right');
  const state = await probe.waitShown('the animated PNG', { timeout: 30000, name: 'b-moving.png' });
  assert.ok(state.scale < 1, `fitted (scale ${state.scale})`);
  const seen = new Set();
  await waitFor(async () => {
    const c = await centre();
    FRAMES.forEach((f, i) => { if (near(c, f, 12)) seen.add(i); });
    return seen.size === FRAMES.length;
  }, { timeout: 15000, interval: 60, what: `both frames at the stage centre (seen ${[...seen]})` });
});

test('an SVG whose root follows a long prologue opens', { timeout: 60000 }, async () => {
  await s.activate(win);
  await s.key('Right');
  const state = await probe.waitShown('the late-rooted SVG', { timeout: 30000, name: 'c-late.svg' });
  assert.equal(state.error, null);
  assert.deepEqual(state.natural, { width: 800, height: 600 });
  await waitFor(async () => near(await centre(), SVG_FILL, 6), { timeout: 10000, what: `${SVG_FILL} at the centre` });
});

test('a PNG with a gamma of its own: one colour fitted and at 1:1', { timeout: 60000 }, async () => {
  await s.activate(win);
  await s.key('Right');
  const state = await probe.waitShown('the linear PNG', { timeout: 30000, name: 'd-linear.png' });
  assert.ok(state.scale < 1, `fitted (scale ${state.scale})`);
  await sleep(500);
  const fitted = await centre();
  await s.key('1');
  await waitFor(async () => (await probe.state()).scale === 1, { timeout: 10000, what: 'zoom 1:1' });
  await sleep(500);
  const actual = await centre();
  assert.ok(near(fitted, actual, 3), `fitted ${fitted}, at 1:1 ${actual}`);
});
