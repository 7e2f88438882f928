// Tiles past the rendition, against a server that answers every tile with one small picture:
// zooming past the rendition asks only the visible tiles, nearest the centre first, at the level
// the scale needs, never the original; they lie over the rendition in the picture's one
// transformed layer; panning asks the tiles that come into view; fit drops them all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { basename } from 'node:path';
import { startPageEnv } from './lib/index.mjs';
import { png, openHosted, openAndWait, frames } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const RED = [200, 30, 30, 255];
const GREEN = [30, 200, 30, 255];
const BLUE = [30, 30, 200, 255];

// Every local-file request after it: "name?query" ("name" alone for the original), without the
// file's content version (`v=`), which every request of a listed file carries.
function fileLog(page) {
  const log = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!url.pathname.startsWith('/__file/')) return;
    const query = url.search.replace(/^\?v=[^&]*&?/, '?').replace(/^\?$/, '');
    log.push(`${basename(decodeURIComponent(url.pathname.slice('/__file/'.length)))}${query}`);
  });
  return log;
}

// Until every tile the view wants is shown and none is on its way.
async function tilesShown(v) {
  await v.page.evaluate(async () => {
    window.__pelloryMain = await import('/main.js');
  });
  await v.page.waitForFunction(() => {
    const s = window.__pelloryMain.tilesState();
    return s.wanted > 0 && s.shown >= s.wanted && s.loading === 0;
  });
}

// A 3000 x 2000 picture opened and shown at 1:1 with its tiles; `log` has every local-file
// request from the opening on.
async function atOneToOne() {
  const root = env.fixtures({
    'big.png': png(3000, 2000, RED),
    'big.png.rendition': png(900, 600, GREEN),
    'big.png.tile': png(512, 512, BLUE),
  });
  const v = await openHosted(env);
  const log = fileLog(v.page);
  await openAndWait(v, `${root}/big.png`);
  await v.withMain((m) => m.applyActual());
  await tilesShown(v);
  return { v, log };
}

test('1:1 draws the visible tiles over the rendition, centre first, and never the original', async () => {
  // The log from the start: the tiles at the centre may be loaded ahead once the picture has
  // shown a second (see below), the first of them the same as the view's.
  const { v, log } = await atOneToOne();
  const tiles = log.filter((l) => l.includes('tile='));
  // The stage (1000 x 600 CSS pixels) centred on the image's middle at 1:1: x 1000..2000,
  // y 700..1300 of the image; tiles 1..3 across and 1..2 down at level 0.
  const want = ['1,1', '2,1', '3,1', '1,2', '2,2', '3,2'].map((t) => `big.png?tile=${t}&level=0`);
  assert.deepEqual([...tiles].sort(), want.sort());
  assert.equal(tiles[0], 'big.png?tile=2,1&level=0', 'the tile nearest the centre first');
  assert.ok(!log.includes('big.png'), 'the original is never fetched');
  const drawn = await v.page.evaluate(() => {
    const layer = document.getElementById('tiles');
    const stage = document.getElementById('stage').getBoundingClientRect();
    const [cx, cy] = [stage.x + stage.width / 2, stage.y + stage.height / 2];
    const imgs = [...layer.querySelectorAll('img')];
    // The tiles take no pointer events: found by where they are drawn.
    const hit = imgs.find((i) => {
      const r = i.getBoundingClientRect();
      return r.left <= cx && cx < r.right && r.top <= cy && cy < r.bottom;
    });
    return {
      parent: layer.parentElement.id,
      count: imgs.length,
      hit: hit ? hit.style.cssText : null,
      photo: document.getElementById('photo').getAttribute('src'),
    };
  });
  assert.equal(drawn.parent, 'picture', 'in the one transformed layer');
  assert.equal(drawn.count, 6);
  assert.match(drawn.hit, /left: 1024px; top: 512px; width: 512px; height: 512px/);
  assert.match(drawn.photo, /^blob:/, 'the rendition stays under the tiles');

  // Panned to the right edge: the last column (5, 440 pixels wide) comes in; tiles out of view go.
  log.length = 0;
  await v.withMain((m) => m.zoomTo(1, 0, 0)); // no change: the scale is 1 already
  await v.page.evaluate(async () => {
    const stage = document.getElementById('stage');
    const r = stage.getBoundingClientRect();
    const x = r.x + r.width / 2;
    const y = r.y + r.height / 2;
    stage.dispatchEvent(new PointerEvent('pointerdown', { clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true }));
    stage.dispatchEvent(new PointerEvent('pointermove', { clientX: x - 1200, clientY: y, button: 0, pointerId: 1, bubbles: true }));
    stage.dispatchEvent(new PointerEvent('pointerup', { clientX: x - 1200, clientY: y, button: 0, pointerId: 1, bubbles: true }));
  });
  await tilesShown(v);
  const panned = await v.page.evaluate(() => [...document.querySelectorAll('#tiles img')].map((i) => i.style.left).sort());
  // Held at the right edge: the stage shows x 2000..3000, columns 3 to 5.
  assert.deepEqual(panned, ['1536px', '1536px', '2048px', '2048px', '2560px', '2560px']);
  const asked = log.filter((l) => l.includes('tile=')).sort();
  assert.deepEqual(asked, ['4,1', '4,2', '5,1', '5,2'].map((t) => `big.png?tile=${t}&level=0`),
    'only the tiles that came into view');

  // Half size: level 1; back to fit: no tiles at all.
  log.length = 0;
  await v.withMain((m) => m.zoomTo(0.5));
  await tilesShown(v);
  assert.ok(log.length > 0 && log.every((l) => l.endsWith('&level=1')), log.join(' '));
  await v.withMain((m) => m.applyFit());
  await frames(v.page, 2);
  assert.equal(await v.page.evaluate(() => document.querySelectorAll('#tiles img').length), 0);
  assert.ok(!log.includes('big.png'), 'still no original');
  await v.close();
});

test('a second after a picture shows, the tiles at its centre are loaded ahead of 1:1', async () => {
  const root = env.fixtures({
    'big.png': png(3000, 2000, RED),
    'big.png.rendition': png(900, 600, GREEN),
    'big.png.tile': png(512, 512, BLUE),
  });
  const v = await openHosted(env);
  const log = fileLog(v.page);
  await openAndWait(v, `${root}/big.png`);
  // The centre (1500, 1000) and 256 pixels around it: columns 2 and 3, rows 1 and 2.
  const centre = ['2,1', '3,1', '2,2', '3,2'].map((t) => `big.png?tile=${t}&level=0`);
  await v.page.evaluate(async () => {
    window.__pelloryMain = await import('/main.js');
  });
  await v.page.waitForFunction(() => window.__pelloryMain.tilesState().ready === 4);
  assert.deepEqual(log.filter((l) => l.includes('tile=')).sort(), centre.sort());
  // Decoded, but kept off the layer while the picture is fitted: nothing over the rendition.
  assert.equal(await v.page.evaluate(() => document.querySelectorAll('#tiles img').length), 0);
  log.length = 0;
  await v.withMain((m) => m.applyActual());
  await tilesShown(v);
  assert.equal(await v.page.evaluate(() => document.querySelectorAll('#tiles img').length), 6, 'the view\'s six on the layer');
  const asked = log.filter((l) => l.includes('tile='));
  assert.equal(asked.filter((l) => centre.includes(l)).length, 0, `not asked again: ${asked.join(' ')}`);
  assert.equal(asked.length, 2, 'the two others of the view');
  assert.ok(!log.includes('big.png'));
  await v.close();
});

test('while the view pans, the tiles a tile ahead of it come after the view\'s own', async () => {
  const { v, log } = await atOneToOne();
  const drag = (dx, dy) => v.page.evaluate(([dx, dy]) => {
    const stage = document.getElementById('stage');
    const r = stage.getBoundingClientRect();
    const x = r.x + r.width / 2;
    const y = r.y + r.height / 2;
    const at = (name, cx, cy) => stage.dispatchEvent(new PointerEvent(name, { clientX: cx, clientY: cy, button: 0, pointerId: 1, bubbles: true }));
    at('pointerdown', x, y);
    at('pointermove', x + dx, y + dy);
    at('pointerup', x + dx, y + dy);
  }, [dx, dy]);
  const tilesAsked = () => log.filter((l) => l.includes('tile=')).map((l) => /tile=(\d+,\d+)/.exec(l)[1]);
  // The stage shows x 1000..2000 of the image; dragged 100 pixels left it shows 1100..2100:
  // column 4 comes into view, and column 5 (2560..3072) is a tile ahead.
  log.length = 0;
  await drag(-100, 0);
  await tilesShown(v);
  assert.deepEqual(tilesAsked(), ['4,1', '4,2', '5,1', '5,2'], 'the view\'s own first, then those ahead');
  const kept = await v.page.evaluate(() => [...document.querySelectorAll('#tiles img')].map((i) => i.style.left).sort());
  // Column 1 left the view and lies behind the pan: dropped. Column 5 is kept, ahead.
  assert.deepEqual(kept, ['1024px', '1024px', '1536px', '1536px', '2048px', '2048px', '2560px', '2560px']);
  // Dragged up: the view moves down (y 800..1400): row 3 (1536..2048) is ahead, nothing sideways.
  log.length = 0;
  await drag(0, -100);
  await tilesShown(v);
  assert.deepEqual(tilesAsked().sort(), ['2,3', '3,3', '4,3']);
  await v.close();
});

test('tiles asked while the view keeps moving still show when they come', async () => {
  const { v } = await atOneToOne();
  // A drag of a pixel a frame for 30 frames after a first move of 600: the tiles the first move
  // asks for arrive while the view is redrawn every frame.
  await v.page.evaluate(async () => {
    const stage = document.getElementById('stage');
    const r = stage.getBoundingClientRect();
    let x = r.x + r.width / 2;
    const y = r.y + r.height / 2;
    const at = (name) => stage.dispatchEvent(new PointerEvent(name, { clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true }));
    at('pointerdown');
    x -= 600;
    at('pointermove');
    for (let i = 0; i < 30; i++) {
      await new Promise((done) => requestAnimationFrame(done));
      x -= 1;
      at('pointermove');
    }
    at('pointerup');
  });
  await tilesShown(v);
  const shown = await v.page.evaluate(() => window.__pelloryMain.tilesState());
  assert.equal(shown.loading, 0);
  assert.ok(shown.shown >= shown.wanted && shown.wanted > 0, JSON.stringify(shown));
  await v.close();
});
