// The viewer's input and geometry in the engine users run: the real program (its test build,
// the viewer probe) in WebKitGTK under Xvfb, driven by real X input through XTest (xdotool), the
// page's state read back through the probe's channel. The page tests run the same behaviour in
// Chromium; these cases are the ones where engines differ: wheel deltas, key names, pointer
// capture while dragging, double-click, refit on resize, and the geometry numbers.
//
// One program runs through the tests in order; each test says what it expects the ones before
// it left behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 120000 };
const BIG = { width: 2400, height: 1600 };
// One notch of the wheel zooms by e^(±100 × 0.0015): the step a 100-unit notch gives the page.
const NOTCH = Math.exp(100 * 0.0015);

let s;
let probe;
let pics;
let win; // the main window's X id

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  const make = (name, w, h, colour) =>
    execFileSync('convert', ['-size', `${w}x${h}`, `gradient:${colour}-black`, join(pics, name)]);
  make('big.png', BIG.width, BIG.height, 'orange');
  make('small.png', 300, 200, 'skyblue');
  make('zz.png', 64, 64, 'green');
  // Started with the folder: its first image shows.
  probe = new ViewerProbe(s, [pics]);
  win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
  await probe.waitShown('the folder\'s first image', { timeout: 90000, name: 'big.png' });
  await s.activate(win);
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

const close = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const fitOf = (st) => Math.min(1, st.stageW / BIG.width, st.stageH / BIG.height);

// The state plus the stage's inner size, the numbers the geometry is computed from.
async function state() {
  const st = await probe.state();
  const inner = await probe.run(`const e = document.getElementById('stage');
    return { w: e.clientWidth, h: e.clientHeight, left: e.clientLeft, top: e.clientTop };`);
  return { ...st, stageW: inner.w, stageH: inner.h, stageLeft: st.stage.x + inner.left, stageTop: st.stage.y + inner.top };
}

// A page point (CSS pixels, scale factor 1 under Xvfb) in root coordinates.
async function toRoot(x, y) {
  const g = await s.geometry(win);
  return [Math.round(g.x + x), Math.round(g.y + y)];
}

const settle = () => sleep(300);

async function key(...keys) {
  await s.activate(win);
  await s.key(...keys);
  await settle();
}

async function backToFit() {
  await key('0');
  await waitFor(async () => (await state()).fitMode, { what: 'fit mode' });
}

test('started with a folder: its first image, fitted and centred by the numbers', LONG, async () => {
  const st = await state();
  assert.deepEqual(st.names, ['big.png', 'small.png', 'zz.png']);
  assert.equal(st.index, 0);
  assert.equal(st.currentDir, pics);
  // Fitted, the element holds a rendition of the stage's size with the original's shape; the
  // geometry and the status still speak of the original.
  assert.ok(st.natural.width <= BIG.width && st.natural.width >= Math.floor(BIG.width * st.scale), JSON.stringify(st.natural));
  assert.ok(Math.abs(st.natural.width / st.natural.height - BIG.width / BIG.height) < 0.01, JSON.stringify(st.natural));
  assert.equal(await s.title(win), 'big.png — Pellory Image Viewer');
  assert.equal(st.dims, '2400 × 1600');
  assert.ok(close(st.scale, fitOf(st)), `scale ${st.scale}, fit ${fitOf(st)}`);
  assert.equal(st.zoom, `${Math.round(st.scale * 100)}%`);
  const w = BIG.width * st.scale;
  const h = BIG.height * st.scale;
  assert.ok(Math.abs(st.photo.width - w) < 0.5 && Math.abs(st.photo.height - h) < 0.5, JSON.stringify(st.photo));
  assert.ok(Math.abs(st.photo.x - st.stageLeft - (st.stageW - w) / 2) < 0.5, 'centred across');
  assert.ok(Math.abs(st.photo.y - st.stageTop - (st.stageH - h) / 2) < 0.5, 'centred down');
});

test('the key map through real key events', LONG, async () => {
  // [xdotool key, what the page state must show afterwards]
  const cases = [
    ['Right', (st) => st.names[st.index] === 'small.png'],
    ['space', (st) => st.names[st.index] === 'zz.png'],
    ['Next', (st) => st.names[st.index] === 'big.png'], // Page Down, wrapping
    ['Prior', (st) => st.names[st.index] === 'zz.png'], // Page Up
    ['Home', (st) => st.index === 0],
    ['End', (st) => st.index === 2],
    ['Left', (st) => st.index === 1],
    ['Home', (st) => st.index === 0 && st.loaded],
    ['1', (st) => st.scale === 1 && !st.fitMode],
    ['minus', (st) => close(st.scale, 1 / 1.25)],
    ['plus', (st) => close(st.scale, 1)],
    ['shift+equal', (st) => close(st.scale, 1.25)], // "+" typed with Shift
    ['0', (st) => st.fitMode && close(st.scale, fitOf(st))],
    ['b', (st) => !st.sidebar && st.fitMode && close(st.scale, fitOf(st))], // the wider stage refits
    ['B', (st) => st.sidebar && close(st.scale, fitOf(st))],
  ];
  for (const [k, ok] of cases) {
    await key(k);
    await waitFor(async () => ok(await state()), { what: `after key ${k}`, timeout: 10000 });
  }
});

test('one wheel notch zooms by one step about the cursor; the engine\'s delta is measured', LONG, async () => {
  // From 1:1 the image overfills the stage both ways, so no clamping moves the anchor.
  await key('1');
  await probe.run(`window.wheelSeen = [];
    document.getElementById('stage').addEventListener('wheel', (e) => wheelSeen.push({ deltaY: e.deltaY, deltaMode: e.deltaMode, height: innerHeight }));`);
  const before = await state();
  // A point on the image, off centre, so that the anchor matters.
  // Whole pixels: the pointer can be nowhere else.
  const px = Math.round(before.stageLeft + before.stageW * 0.3);
  const py = Math.round(before.stageTop + before.stageH * 0.4);
  const imagePoint = (st) => [(px - st.stageLeft - st.tx) / st.scale, (py - st.stageTop - st.ty) / st.scale];
  const [rx, ry] = await toRoot(px, py);
  await s.xdotool('mousemove', '--sync', rx, ry);
  await settle(); // the view hears of the pointer before the first notch

  const steps = [];
  let last = before;
  for (const button of [4, 4, 5]) {
    await s.xdotool('click', button);
    const next = await waitFor(async () => {
      const st = await state();
      return st.scale !== last.scale ? st : null;
    }, { what: `zoom after wheel button ${button}` });
    await settle();
    const settled = await state();
    steps.push({ button, factor: settled.scale / last.scale, from: imagePoint(last), to: imagePoint(settled), next });
    last = settled;
  }
  // A lower window: WebKitGTK's delta per notch follows the view's height, the step must not.
  await s.resize(win, 1100, 600);
  await backToFit();
  const low = await waitFor(async () => {
    const st = await state();
    return st.stageH < before.stageH && st.fitMode ? st : null;
  }, { what: 'the lower window' });
  const [lx, ly] = await toRoot(low.stageLeft + low.stageW / 2, low.stageTop + low.stageH / 2);
  await s.xdotool('mousemove', '--sync', lx, ly);
  await s.xdotool('click', 4);
  const lowAfter = await waitFor(async () => {
    const st = await state();
    return st.scale !== low.scale ? st : null;
  }, { what: 'zoom in the lower window' });
  steps.push({ button: 4, factor: lowAfter.scale / low.scale });
  await s.resize(win, 1280, 820);

  const seen = await probe.run('return window.wheelSeen;');
  // Reported for the note: what WebKitGTK gives per notch, and the view's height.
  console.log(`WebKitGTK wheel events (buttons 4, 4, 5 at 820 px, 4 at 600 px): ${JSON.stringify(seen)}; ${await probe.run('return navigator.userAgent;')}`);
  assert.equal(seen.length, 4, 'one wheel event per notch');
  for (const st of steps) {
    const want = st.button === 4 ? NOTCH : 1 / NOTCH;
    // A notch off by one unit would be off by 0.2 %.
    assert.ok(Math.abs(st.factor - want) < 2e-4, `button ${st.button}: factor ${st.factor}, want ${want}`);
    if (!st.from) continue;
    assert.ok(Math.abs(st.from[0] - st.to[0]) < 0.01 && Math.abs(st.from[1] - st.to[1]) < 0.01,
      `the image point under the cursor stays: ${st.from} -> ${st.to}`);
  }
  assert.equal(last.fitMode, false);
});

test('dragging pans the 1:1 image by the pointer\'s movement, also outside the stage', LONG, async () => {
  await key('1');
  const a = await state();
  assert.equal(a.scale, 1);
  const [x0, y0] = await toRoot(a.stageLeft + a.stageW / 2, a.stageTop + a.stageH / 2);
  await s.xdotool('mousemove', '--sync', x0, y0);
  await s.xdotool('mousedown', 1);
  for (let i = 1; i <= 5; i++) await s.xdotool('mousemove', '--sync', x0 - 20 * i, y0 - 10 * i);
  await settle();
  const mid = await state();
  // Past the stage's left edge (into the side panel's place) the capture keeps the drag going.
  await s.xdotool('mousemove', '--sync', x0 - 100 - Math.round(a.stageW / 2) - 40, y0 - 50);
  await s.xdotool('mouseup', 1);
  await settle();
  const b = await state();
  assert.ok(close(mid.tx - a.tx, -100, 1e-9) && close(mid.ty - a.ty, -50, 1e-9), `moved by ${mid.tx - a.tx}, ${mid.ty - a.ty}`);
  const wantTx = Math.max(a.stageW - BIG.width, a.tx - 100 - Math.round(a.stageW / 2) - 40);
  assert.ok(close(b.tx, wantTx, 1e-9), `tx ${b.tx}, want ${wantTx}`);
  assert.ok(close(b.ty, a.ty - 50, 1e-9));
  assert.equal(b.scale, 1);
  // A plain move after the release pans no more.
  await s.xdotool('mousemove', '--sync', x0, y0);
  await settle();
  assert.equal((await state()).tx, b.tx);
});

test('double-click: 1:1 at the stage centre, then fit again', LONG, async () => {
  await backToFit();
  const a = await state();
  const [x, y] = await toRoot(a.stageLeft + a.stageW * 0.25, a.stageTop + a.stageH * 0.25);
  await s.xdotool('mousemove', '--sync', x, y);
  await sleep(1200);
  await s.xdotool('click', '--repeat', 2, '--delay', 80, 1);
  const b = await waitFor(async () => {
    const st = await state();
    return st.scale === 1 ? st : null;
  }, { what: '1:1 after a double-click' });
  // 1:1 about the stage centre: the image point at the centre stays.
  const centre = (st) => [(st.stageW / 2 - st.tx) / st.scale, (st.stageH / 2 - st.ty) / st.scale];
  const [cx0, cy0] = centre(a);
  const [cx1, cy1] = centre(b);
  assert.ok(Math.abs(cx0 - cx1) < 0.01 && Math.abs(cy0 - cy1) < 0.01, `${[cx0, cy0]} -> ${[cx1, cy1]}`);
  // Clicks closer than the double-click time to the last ones would count as a third and fourth.
  await sleep(1200);
  await s.xdotool('click', '--repeat', 2, '--delay', 80, 1);
  await waitFor(async () => {
    const st = await state();
    return st.fitMode && close(st.scale, fitOf(st)) ? st : null;
  }, { what: 'fit after a second double-click' });
});

test('resizing the window refits in fit mode and keeps a free zoom', LONG, async () => {
  await backToFit();
  const a = await state();
  await s.resize(win, 900, 700);
  const b = await waitFor(async () => {
    const st = await state();
    return st.stageW < a.stageW && close(st.scale, fitOf(st)) ? st : null;
  }, { what: 'a refit to the smaller stage' });
  assert.ok(b.scale < a.scale);
  await key('1');
  await s.resize(win, 1280, 820);
  const c = await waitFor(async () => {
    const st = await state();
    return st.stageW > b.stageW ? st : null;
  }, { what: 'the larger stage' });
  await settle();
  assert.equal((await state()).scale, 1, `free zoom kept (stage ${c.stageW})`);
});
