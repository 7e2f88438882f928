// The arithmetic of the stage's tiles: which level a zoom needs, which tiles a view shows and in
// what order, where each lies in the image, and the URL that asks the host for one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tileLevel, visibleTiles, tilePlace, tileUrl, levelSize, viewRect } from '../../src/stage-tiles.js';
import { turnMatrix } from '../../src/view-turn.js';

test('the level gives at least one pixel per device pixel, and no more than needed', () => {
  const cases = [
    [4, 0],
    [1, 0],
    [0.995, 0], // 1:1 through rounding stays at full size
    [0.6, 0], // a half would be too coarse
    [0.5, 1],
    [0.3, 1],
    [0.25, 2],
    [0.13, 2],
    [0.125, 3],
    [0.001, 7], // never past the coarsest level
    [0, 7],
    [Number.NaN, 7],
  ];
  for (const [scale, level] of cases) assert.equal(tileLevel(scale), level, `scale ${scale}`);
});

test('levels halve the sides, rounding up', () => {
  assert.deepEqual(levelSize({ w: 1100, h: 700 }, 0), { w: 1100, h: 700 });
  assert.deepEqual(levelSize({ w: 1100, h: 700 }, 3), { w: 138, h: 88 });
  assert.deepEqual(levelSize({ w: 20000, h: 6400 }, 7), { w: 157, h: 50 });
});

test('a view asks only its own tiles, the nearest the centre first', () => {
  const natural = { w: 6000, h: 4000 };
  // 1:1, the stage (1920 x 1080) centred on the image's middle: image x 2040..3960, y 1460..2540.
  const view = { scale: 1, tx: -2040, ty: -1460, stage: { w: 1920, h: 1080 } };
  const tiles = visibleTiles(natural, 0, viewRect(view));
  const cols = new Set(tiles.map((t) => t.col));
  const rows = new Set(tiles.map((t) => t.row));
  assert.deepEqual([...cols].sort(), [3, 4, 5, 6, 7]);
  assert.deepEqual([...rows].sort(), [2, 3, 4]);
  assert.equal(tiles.length, 15);
  assert.deepEqual(tiles[0], { col: 5, row: 3, level: 0 });
  // Corners come last.
  const last = tiles.at(-1);
  assert.ok([3, 7].includes(last.col) && [2, 4].includes(last.row), JSON.stringify(last));

  const cases = [
    // The top left corner at 1:1: from tile 0,0.
    [{ scale: 1, tx: 0, ty: 0, stage: { w: 1000, h: 600 } }, 0, 2 * 2, { col: 0, row: 0 }],
    // The bottom right corner: up to the last, partial tiles; the nearest the centre is 10, 7.
    [{ scale: 1, tx: 1000 - 6000, ty: 600 - 4000, stage: { w: 1000, h: 600 } }, 0, 3 * 2, { col: 10, row: 7 }],
    // The image smaller than the stage at level 2 (a quarter): every tile, none past the edges.
    [{ scale: 0.2, tx: 100, ty: 50, stage: { w: 1920, h: 1080 } }, 2, 3 * 2, null],
    // A tile edge exactly at the stage's edge asks no tile beyond it.
    [{ scale: 1, tx: -512, ty: 0, stage: { w: 512, h: 512 } }, 0, 1, { col: 1, row: 0 }],
  ];
  for (const [v, level, count, first] of cases) {
    const got = visibleTiles(natural, level, viewRect(v));
    assert.equal(got.length, count, JSON.stringify(v));
    for (const t of got) {
      assert.ok(t.col >= 0 && t.row >= 0 && t.col * 512 * 2 ** level < 6000 && t.row * 512 * 2 ** level < 4000);
    }
    if (first) assert.deepEqual({ col: got[0].col, row: got[0].row }, first, JSON.stringify(v));
  }
});

test('a turned view shows the part of the image its turn brings to the stage', () => {
  const natural = { w: 3000, h: 2000 };
  // The stage's top left 1000 x 600 at 1:1, the picture turned in the layer.
  const view = { scale: 1, tx: 0, ty: 0, stage: { w: 1000, h: 600 } };
  const cases = [
    [{ quarter: 0, flip: false }, { x0: 0, y0: 0, x1: 1000, y1: 600 }],
    // A quarter clockwise: the stage's top left shows the image's bottom left, on its side.
    [{ quarter: 1, flip: false }, { x0: 0, y0: 1000, x1: 600, y1: 2000 }],
    [{ quarter: 2, flip: false }, { x0: 2000, y0: 1400, x1: 3000, y1: 2000 }],
    [{ quarter: 3, flip: false }, { x0: 2400, y0: 0, x1: 3000, y1: 1000 }],
    // Mirrored: the image's top right.
    [{ quarter: 0, flip: true }, { x0: 2000, y0: 0, x1: 3000, y1: 600 }],
  ];
  for (const [turn, want] of cases) {
    const got = viewRect(view, turnMatrix(turn, natural));
    for (const k of ['x0', 'y0', 'x1', 'y1']) assert.equal(got[k] + 0, want[k], `${JSON.stringify(turn)} ${k}`);
  }
  // The tiles of the turned view: the image's bottom left corner.
  const tiles = visibleTiles(natural, 0, viewRect(view, turnMatrix({ quarter: 1, flip: false }, natural)));
  assert.deepEqual(tiles.map((t) => `${t.col},${t.row}`).sort(), ['0,1', '0,2', '0,3', '1,1', '1,2', '1,3']);
});

test('tiles lie on the image in its own pixels, the last ones cut at its edge', () => {
  const natural = { w: 1100, h: 700 };
  assert.deepEqual(tilePlace(natural, { col: 0, row: 0, level: 0 }), { x: 0, y: 0, w: 512, h: 512 });
  assert.deepEqual(tilePlace(natural, { col: 2, row: 1, level: 0 }), { x: 1024, y: 512, w: 76, h: 188 });
  assert.deepEqual(tilePlace(natural, { col: 1, row: 0, level: 1 }), { x: 1024, y: 0, w: 76, h: 700 });
});

test('the tile URL adds its query to the source', () => {
  assert.equal(tileUrl('pellory-file://localhost/%2Fa.jpg', { col: 3, row: 4, level: 1 }),
    'pellory-file://localhost/%2Fa.jpg?tile=3,4&level=1');
  assert.equal(tileUrl('x?v=2', { col: 0, row: 0, level: 0 }), 'x?v=2&tile=0,0&level=0');
});
