// Linked windows, the arithmetic: a view described by one window and taken by another shows the
// same point of each picture at the same place of each stage, relative to fitting or at the same
// scale, and 1:1 stays 1:1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describeView, followView, linkKind } from '../../src/window-link.js';

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} vs ${b}`);

test('the follower puts the same picture point under the same stage point', () => {
  const cases = [
    { what: 'same picture, same stage', leader: { w: 4000, h: 3000, sw: 1000, sh: 800 }, follower: { w: 4000, h: 3000, sw: 1000, sh: 800 } },
    { what: 'half as large a picture', leader: { w: 4000, h: 3000, sw: 1000, sh: 800 }, follower: { w: 2000, h: 1500, sw: 1000, sh: 800 } },
    { what: 'another stage and shape', leader: { w: 6000, h: 4000, sw: 1200, sh: 700 }, follower: { w: 3000, h: 3000, sw: 640, sh: 900 } },
  ];
  for (const c of cases) {
    const L = c.leader;
    const F = c.follower;
    const fitL = Math.min(1, L.sw / L.w, L.sh / L.h);
    const fitF = Math.min(1, F.sw / F.w, F.sh / F.h);
    const view = { scale: fitL * 3, tx: -1234, ty: -567, content: { w: L.w, h: L.h } };
    const msg = { kind: 'zoom', ...describeView(view, { w: L.sw, h: L.sh }, fitL) };
    near(msg.rel, 3, `${c.what}: rel`);
    // The picture point at the leader's centre, in 0..1 of the picture.
    const px = (L.sw / 2 - view.tx) / (L.w * view.scale);
    near(msg.px, px, `${c.what}: px`);
    for (const byScale of [false, true]) {
      const got = followView(msg, { w: F.w, h: F.h }, { w: F.sw, h: F.sh }, fitF, { byScale });
      near(got.scale, byScale ? view.scale : 3 * fitF, `${c.what}: scale`);
      // The same relative point at the follower's stage centre.
      near((F.sw / 2 - got.tx) / (F.w * got.scale), msg.px, `${c.what}: x`);
      near((F.sh / 2 - got.ty) / (F.h * got.scale), msg.py, `${c.what}: y`);
    }
  }
});

test('1:1 is followed as 1:1 and a fit as a fit; other changes are not sent', () => {
  const msg = { kind: 'actual', ax: 0.5, ay: 0.5, px: 0.25, py: 0.75, rel: 4, scale: 1 };
  const got = followView(msg, { w: 800, h: 600 }, { w: 400, h: 300 }, 0.5);
  assert.equal(got.scale, 1);
  near(got.tx, 200 - 0.25 * 800, 'tx');
  const kinds = [
    ['fit', 0.3, 'fit'], ['zoom', 1, 'actual'], ['zoom', 1.25, 'zoom'], ['pan', 1, 'pan'], ['stage', 0.5, null],
  ];
  for (const [change, scale, want] of kinds) assert.equal(linkKind(change, scale), want, `${change} at ${scale}`);
});
