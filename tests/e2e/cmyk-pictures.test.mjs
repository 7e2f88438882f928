// JPEGs of four inks (CMYK) in the real program: the host's fitted picture and list thumbnail
// show the colour the engine itself shows for the original at 1:1 — for a file as ImageMagick
// writes it (Adobe's marker), one without that marker, and one carrying an ink profile.
// One program start (the viewer probe) for all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, near, sleep } from './lib/index.mjs';
import { probeShowing } from './viewer-probe/driver.mjs';

const SOURCE = '#3c78b4';
// A small printer profile for ink (Ghostscript's, which ImageMagick pulls in), when installed.
const INK_PROFILE = '/usr/share/color/icc/ghostscript/ps_cmyk.icc';

// The JPEG without its APP14 segment (Adobe's marker): the decoder then takes the four channels
// for plain CMYK, and only the convention of the reader decides whether they are inverted.
function withoutAdobeMarker(jpeg) {
  const parts = [jpeg.subarray(0, 2)];
  let at = 2;
  while (at + 4 <= jpeg.length && jpeg[at] === 0xff) {
    const marker = jpeg[at + 1];
    if (marker === 0xda) break; // the scan: everything after is kept
    const end = at + 2 + jpeg.readUInt16BE(at + 2);
    if (marker !== 0xee) parts.push(jpeg.subarray(at, end));
    at = end;
  }
  parts.push(jpeg.subarray(at));
  const out = Buffer.concat(parts);
  assert.ok(out.length < jpeg.length, 'the marker was there and is gone');
  return out;
}

const FILES = [
  { name: 'a-ink.jpg', what: 'as ImageMagick writes it' },
  { name: 'b-ink-plain.jpg', what: "without Adobe's marker" },
  { name: 'c-ink-profiled.jpg', what: 'with an ink profile', needs: INK_PROFILE },
];

let s;
let probe;
let win;
let centre;

before(async () => {
  s = await startSession();
  const dir = join(s.dir, 'ink');
  mkdirSync(dir, { recursive: true });
  // Ink without a profile: an ink profile given afterwards is only embedded.
  const make = (extra, out) =>
    execFileSync('convert', ['-size', '3000x2000', `xc:${SOURCE}`, '-colorspace', 'CMYK', ...extra, '-quality', '95', out]);
  make([], join(dir, 'a-ink.jpg'));
  writeFileSync(join(dir, 'b-ink-plain.jpg'), withoutAdobeMarker(readFileSync(join(dir, 'a-ink.jpg'))));
  if (existsSync(INK_PROFILE)) {
    make(['-profile', INK_PROFILE], join(dir, 'c-ink-profiled.jpg'));
    const facts = execFileSync('identify', ['-format', '%[colorspace] %[profiles]', join(dir, 'c-ink-profiled.jpg')]).toString();
    assert.match(facts, /^CMYK .*icc/, 'the profiled file holds ink and its profile');
  }
  ({ probe, win, centre } = await probeShowing(s, join(dir, 'a-ink.jpg'), { what: 'the first ink JPEG', name: 'a-ink.jpg' }));
});

after(async () => {
  await probe?.stop();
  await s?.close();
});


async function thumbnailColour(name) {
  const p = await waitFor(() => probe.run(`
    const img = [...document.querySelectorAll('#fileList img.li-thumb')]
      .find((i) => decodeURIComponent(i.getAttribute('src') || '').includes('/${name}'));
    if (!img || !img.complete || img.naturalWidth === 0) return null;
    const r = img.getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`),
  { timeout: 30000, interval: 200, what: `the thumbnail of ${name}` });
  const g = await s.geometry(win);
  return s.pixel(g.x + p.x, g.y + p.y);
}

for (const [i, f] of FILES.entries()) {
  test(`an ink JPEG ${f.what}: fitted and in its thumbnail as the engine shows it at 1:1`, { timeout: 90000 }, async (t) => {
    if (f.needs && !existsSync(f.needs)) {
      t.skip(`no ink profile at ${f.needs}`);
      return;
    }
    await s.activate(win);
    if (i > 0) await s.key('Right');
    const state = await probe.waitShown(f.name, { timeout: 30000, name: f.name });
    assert.ok(state.scale < 1, `fitted (scale ${state.scale})`);
    await sleep(500);
    const fitted = await centre();
    const thumb = await thumbnailColour(f.name);
    await s.key('1');
    await waitFor(async () => (await probe.state()).scale === 1, { timeout: 10000, what: 'zoom 1:1' });
    // The engine's own decode of the original (no tiles are cut of ink JPEGs).
    await sleep(1500);
    const actual = await centre();
    assert.ok(near(fitted, actual, 4), `fitted ${fitted}, at 1:1 ${actual}`);
    assert.ok(near(thumb, actual, 4), `thumbnail ${thumb}, at 1:1 ${actual}`);
    await s.key('0');
  });
}
