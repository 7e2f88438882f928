// Turning and mirroring the view: the matrix puts the picture's box exactly on its turned box,
// corners where the user expects them, and a turn or mirror asked on the screen acts on the
// screen, whatever the view already was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NO_TURN, rotated, mirrored, turnedSize, turnMatrix, turnCss, isTurned } from '../../src/view-turn.js';

const ALL = [0, 1, 2, 3].flatMap((quarter) => [false, true].map((flip) => ({ quarter, flip })));
const apply = ([a, b, c, d, e, f], [x, y]) => [a * x + c * y + e, b * x + d * y + f];
const linear = (m) => m.slice(0, 4);
// Linear parts in CSS order, composed: first `inner`, then `outer`.
const compose = ([a2, b2, c2, d2], [a1, b1, c1, d1]) => [
  a2 * a1 + c2 * b1, b2 * a1 + d2 * b1, a2 * c1 + c2 * d1, b2 * c1 + d2 * d1,
];
const SCREEN_CW = [0, 1, -1, 0];
const SCREEN_MIRROR = [-1, 0, 0, 1];
const clean = (v) => v.map((n) => n + 0); // -0 -> 0 for deepEqual

test('the picture box lands exactly on the turned box, its top-left corner where it belongs', () => {
  const size = { w: 400, h: 300 };
  // Where the picture's top-left corner goes, on the turned box.
  const topLeft = {
    '0,false': [0, 0], '0,true': [400, 0],
    '1,false': [300, 0], '1,true': [0, 0],
    '2,false': [400, 300], '2,true': [0, 300],
    '3,false': [0, 400], '3,true': [300, 400],
  };
  for (const turn of ALL) {
    const m = turnMatrix(turn, size);
    const out = turnedSize(turn, size);
    assert.deepEqual(out, turn.quarter % 2 ? { w: 300, h: 400 } : { w: 400, h: 300 });
    const corners = [[0, 0], [400, 0], [0, 300], [400, 300]].map((p) => clean(apply(m, p)).join(','));
    assert.deepEqual(new Set(corners), new Set(['0,0', `${out.w},0`, `0,${out.h}`, `${out.w},${out.h}`]), JSON.stringify(turn));
    assert.deepEqual(clean(apply(m, [0, 0])), topLeft[`${turn.quarter},${turn.flip}`], JSON.stringify(turn));
  }
});

test('turning and mirroring act on the screen whatever the view already was', () => {
  const size = { w: 5, h: 3 };
  for (const turn of ALL) {
    const now = linear(turnMatrix(turn, size));
    assert.deepEqual(clean(linear(turnMatrix(rotated(turn, 1), size))), clean(compose(SCREEN_CW, now)), `cw ${JSON.stringify(turn)}`);
    assert.deepEqual(clean(linear(turnMatrix(rotated(turn, -1), size))), clean(compose(compose(SCREEN_CW, compose(SCREEN_CW, SCREEN_CW)), now)), `ccw ${JSON.stringify(turn)}`);
    assert.deepEqual(clean(linear(turnMatrix(mirrored(turn), size))), clean(compose(SCREEN_MIRROR, now)), `mirror ${JSON.stringify(turn)}`);
    assert.deepEqual(rotated(rotated(rotated(rotated(turn, 1), 1), 1), 1), turn);
    assert.deepEqual(mirrored(mirrored(turn)), turn);
  }
});

test('an unturned view adds nothing to the transform; a turned one a matrix', () => {
  assert.equal(isTurned(NO_TURN), false);
  assert.equal(turnCss(NO_TURN, { w: 10, h: 20 }), '');
  assert.equal(turnCss({ quarter: 1, flip: false }, { w: 10, h: 20 }), 'matrix(0, 1, -1, 0, 20, 0)');
  assert.equal(turnCss({ quarter: 0, flip: true }, { w: 10, h: 20 }), 'matrix(-1, 0, 0, 1, 10, 0)');
  assert.equal(isTurned({ quarter: 2, flip: false }), true);
});
