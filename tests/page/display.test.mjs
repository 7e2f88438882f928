// Image display: fit, zoom about a point, clamping, the zoom read-out and stage classes, stepping,
// failed images, the empty state and re-showing the image on screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, fail } from './lib/index.mjs';
import { svg, png, openHosted, openAndWait, showAndWait, settled, frames, state, chrome } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} is not ${expected}`);

// Each row starts from the image fitted (applyFit), runs its operations and checks the outcome.
// On the 1000 × 600 stage: "big" is 4000 × 3000 (fits at 0.2), "small" is 200 × 100 (shown 1:1).
const GEOMETRY = [
  { name: 'large image fits at 20 %, centred', image: 'big', ops: [],
    expect: { scale: 0.2, tx: 100, ty: 0, fitMode: true, zoom: '20%', grabbable: false, zoomed: false,
      transform: 'translate(100px, 0px) scale(0.2)' } },
  { name: 'small image is never enlarged, centred', image: 'small', ops: [],
    expect: { scale: 1, tx: 400, ty: 250, fitMode: true, zoom: '100%', grabbable: false, zoomed: false } },
  { name: '1:1 on an image fitted at 1 changes nothing and stays in fit mode', image: 'small', ops: [['applyActual']],
    expect: { scale: 1, tx: 400, ty: 250, fitMode: true } },
  { name: 'one step in: 125 %', image: 'small', ops: [['in']],
    expect: { scale: 1.25, zoom: '125%', fitMode: false, zoomed: true, tx: 375, ty: 237.5, grabbable: false } },
  { name: 'two steps in: 156 %', image: 'small', ops: [['in'], ['in']], expect: { scale: 1.5625, zoom: '156%' } },
  { name: 'one step out: 80 %', image: 'small', ops: [['out']], expect: { scale: 0.8, zoom: '80%', zoomed: false } },
  { name: 'two steps out: 64 %', image: 'small', ops: [['out'], ['out']], expect: { scale: 0.64, zoom: '64%' } },
  { name: 'read-out rounds a half up', image: 'small', ops: [['zoomTo', 0.125]], expect: { zoom: '13%' } },
  { name: 'upper limit 3200 %', image: 'small', ops: [['zoomTo', 1000]], expect: { scale: 32, zoom: '3200%' } },
  { name: 'zoom in at 3200 % changes nothing', image: 'big', ops: [['zoomTo', 32, 10, 20], ['mark'], ['in']],
    expect: { scale: 32, unchangedSinceMark: true } },
  { name: 'lower limit 2 %', image: 'big', ops: [['zoomTo', 0.001]], expect: { scale: 0.02, zoom: '2%' } },
  { name: 'zoom out at 2 % changes nothing', image: 'big', ops: [['zoomTo', 0.02], ['mark'], ['out']],
    expect: { scale: 0.02, unchangedSinceMark: true } },
  // Before: tx 100, ty 0 at 0.2; image pixel (1000, 1000) is under (300, 200). After: 300 − 200 × 2.
  { name: 'zoom about a point keeps the pixel under it', image: 'big', ops: [['zoomTo', 0.4, 300, 200]],
    expect: { scale: 0.4, tx: -100, ty: -200, grabbable: true, pixelAt: [300, 200, 1000, 1000] } },
  { name: 'a given 0 is a real coordinate', image: 'big', ops: [['zoomTo', 0.4, 0, 0]], expect: { tx: 0, ty: 0 } },
  { name: 'no point means the stage centre', image: 'big', ops: [['zoomTo', 0.4]], expect: { tx: -300, ty: -300 } },
  { name: 'null coordinates mean the stage centre', image: 'big', ops: [['zoomTo', 0.4, null, null]],
    expect: { tx: -300, ty: -300 } },
  // Unclamped tx would be 900 − 800 × 2 = −700: pushed back so the right edge meets the stage's.
  { name: 'clamping pushes a large image back against the edge', image: 'big', ops: [['zoomTo', 0.4, 900, 500]],
    expect: { tx: -600, ty: -500 } },
  { name: 'zooming out below the stage re-centres on both axes', image: 'big',
    ops: [['zoomTo', 0.4, 0, 0], ['zoomTo', 0.1, 0, 0]], expect: { scale: 0.1, tx: 300, ty: 150, grabbable: false } },
  { name: 'exactly 105 % is drawn smoothly', image: 'small', ops: [['zoomTo', 1.05]], expect: { zoomed: false, zoom: '105%' } },
  { name: 'above 105 % is drawn sharp', image: 'small', ops: [['zoomTo', 1.0500001]], expect: { zoomed: true } },
  // 3000 × 0.2001 = 600.3: within the half-pixel tolerance; 3000 × 0.2002 = 600.6: beyond it.
  { name: 'half a pixel over the stage is not grabbable', image: 'big', ops: [['zoomTo', 0.2001]], expect: { grabbable: false } },
  { name: 'more than half a pixel over is grabbable', image: 'big', ops: [['zoomTo', 0.2002]], expect: { grabbable: true } },
];

test('geometry on a 1000 × 600 stage', async () => {
  const root = env.fixtures({ 'big.svg': svg(4000, 3000), 'small.png': png(200, 100) });
  const v = await openHosted(env);
  await openAndWait(v, root, true);
  const { names } = await state(v);
  const position = { big: names.indexOf('big.svg'), small: names.indexOf('small.png') };
  const stage = await v.withMain((m) => m.stageSize());
  assert.deepEqual(stage, { w: 1000, h: 600 }, 'the viewport must leave a 1000 × 600 stage');

  let shown = null;
  for (const row of GEOMETRY) {
    if (shown !== row.image) {
      await showAndWait(v, position[row.image]);
      shown = row.image;
    }
    const got = await v.withMain(
      (m, ops) => {
        m.applyFit();
        let mark = null;
        for (const [op, ...args] of ops) {
          const { scale, tx, ty, fitMode } = m.viewState();
          if (op === 'in') m.zoomTo(scale * m.STEP);
          else if (op === 'out') m.zoomTo(scale / m.STEP);
          else if (op === 'mark') mark = { scale, tx, ty, fitMode };
          else m[op](...args);
        }
        const stage = document.getElementById('stage');
        const { scale, tx, ty, fitMode } = m.viewState();
        return {
          scale, tx, ty, fitMode, mark,
          zoom: document.getElementById('zoomLevel').textContent,
          grabbable: stage.classList.contains('grabbable'),
          zoomed: stage.classList.contains('zoomed'),
          transform: document.getElementById('picture').style.transform,
        };
      },
      row.ops,
    );
    const want = row.expect;
    for (const key of ['scale', 'tx', 'ty']) if (key in want) near(got[key], want[key], `${row.name}: ${key}`);
    for (const key of ['fitMode', 'zoom', 'grabbable', 'zoomed', 'transform']) {
      if (key in want) assert.equal(got[key], want[key], `${row.name}: ${key}`);
    }
    if (want.unchangedSinceMark) {
      assert.deepEqual({ scale: got.scale, tx: got.tx, ty: got.ty, fitMode: got.fitMode }, got.mark, row.name);
    }
    if (want.pixelAt) {
      const [px, py, ix, iy] = want.pixelAt;
      near((px - got.tx) / got.scale, ix, `${row.name}: image x under the point`);
      near((py - got.ty) / got.scale, iy, `${row.name}: image y under the point`);
    }
  }
  await v.close();
});

test('an image that becomes ready is sized, shown, described and fitted even after a zoom', async () => {
  const root = env.fixtures({ 'a.png': png(200, 100), 'b.svg': svg(4000, 3000) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  assert.equal((await chrome(v.page)).dims, '200 × 100');
  await v.withMain((m) => m.zoomTo(5));
  await showAndWait(v, 1);
  const s = await state(v);
  near(s.scale, 0.2, 'new image fitted');
  assert.equal(s.fitMode, true);
  const photo = await v.page.evaluate(() => {
    const layer = document.getElementById('picture');
    return { w: layer.style.width, h: layer.style.height, visibility: document.getElementById('photo').style.visibility };
  });
  assert.deepEqual(photo, { w: '4000px', h: '3000px', visibility: 'visible' });
  const c = await chrome(v.page);
  assert.equal(c.dims, '4000 × 3000');
  assert.equal(c.counter, '2 / 2');
  assert.equal(c.name, 'b.svg');
  assert.equal(c.title, 'b.svg — Pellory Image Viewer');
  assert.equal(c.placeholder, false);
  await v.close();
});

test('step wraps around, and does nothing with a single image', async () => {
  const root = env.fixtures({ 'a.png': png(20, 10), 'b.png': png(20, 10), 'c.png': png(20, 10), 'one/only.png': png(8, 8) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  const cases = [
    { delta: -1, from: 0, to: 2 },
    { delta: 1, from: 2, to: 0 },
    { delta: 1, from: 0, to: 1 },
    { delta: -1, from: 1, to: 0 },
  ];
  for (const c of cases) {
    await showAndWait(v, c.from);
    await v.withMain((m, d) => m.step(d), c.delta);
    await settled(v.page);
    assert.equal((await state(v)).index, c.to, `step(${c.delta}) from ${c.from}`);
    assert.equal((await chrome(v.page)).counter, `${c.to + 1} / 3`);
  }
  const three = await chrome(v.page);
  assert.equal(three.prevDisabled, false);
  assert.equal(three.nextDisabled, false);

  await openAndWait(v, `${root}/one/only.png`);
  const src = await v.page.getAttribute('#photo', 'src');
  for (const d of [1, -1]) await v.withMain((m, k) => m.step(k), d);
  await frames(v.page);
  assert.equal((await state(v)).index, 0);
  assert.equal(await v.page.getAttribute('#photo', 'src'), src);
  const one = await chrome(v.page);
  assert.equal(one.prevDisabled, true);
  assert.equal(one.nextDisabled, true);
  assert.equal(one.counter, '1 / 1');
  await v.close();
});

test('a failed image keeps counter and title on it and shows the error line until the next image', async () => {
  const root = env.fixtures({ 'a.png': png(20, 10), 'b.png': 'this is no picture', 'c.png': png(30, 10), 'empty/': null });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/b.png`);
  const failed = await chrome(v.page);
  assert.equal(failed.error, 'Cannot open image: b.png');
  assert.equal(failed.counter, '2 / 3');
  assert.equal(failed.title, 'b.png — Pellory Image Viewer');
  assert.equal(failed.name, 'b.png');
  assert.equal(failed.dims, '');
  assert.equal(failed.photoVisible, 'hidden');
  assert.equal(await v.page.locator('#fileList li.active').getAttribute('data-i'), '1');

  await v.withMain((m) => m.step(1));
  await settled(v.page);
  const next = await chrome(v.page);
  assert.equal(next.error, null, 'the next image clears the line');
  assert.equal(next.dims, '30 × 10');

  // Back to the broken one, then a folder without images: the placeholder returns, and the line
  // about an image of the folder left behind goes with it.
  await v.withMain((m) => m.step(-1));
  await settled(v.page);
  await v.withMain((m, p) => m.openPath(p), `${root}/empty`);
  const empty = await chrome(v.page);
  assert.equal(empty.placeholder, true);
  assert.equal(empty.photoShown, false);
  assert.equal(empty.error, null);
  assert.equal(empty.counter, '0 / 0');
  assert.equal(empty.title, 'Pellory Image Viewer');
  assert.equal(empty.name, '—');
  assert.equal(await v.page.getAttribute('#photo', 'src'), null);
  assert.equal((await state(v)).index, -1);
  await v.close();
});

test('showing the image already on screen reloads nothing and refits one frame later', async () => {
  const root = env.fixtures({ 'a.svg': svg(4000, 3000), 'b.png': png(20, 10) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.svg`);
  await v.page.evaluate(() => {
    window.__loads = 0;
    document.getElementById('photo').addEventListener('load', () => window.__loads++);
  });
  const got = await v.withMain(async (m) => {
    m.zoomTo(3, 10, 10);
    m.show(m.folderState().index);
    const sameTick = { scale: m.viewState().scale, fitMode: m.viewState().fitMode };
    await new Promise((r) => requestAnimationFrame(r));
    return { sameTick, nextFrame: { scale: m.viewState().scale, fitMode: m.viewState().fitMode } };
  });
  assert.deepEqual(got.sameTick, { scale: 3, fitMode: false }, 'not refitted at once');
  assert.equal(got.nextFrame.fitMode, true);
  near(got.nextFrame.scale, 0.2, 'refitted a frame later');
  await frames(v.page, 3);
  const c = await chrome(v.page);
  assert.equal(c.photoVisible, 'visible');
  assert.equal(c.dims, '4000 × 3000');
  assert.equal(await v.page.evaluate(() => window.__loads), 0, 'no new load');

  // The same path through a click on the item of the image shown.
  await v.withMain((m) => m.zoomTo(2));
  await v.page.click('#fileList li[data-i="0"]');
  await frames(v.page);
  near((await state(v)).scale, 0.2, 'a click on the current item refits');
  assert.equal(await v.page.evaluate(() => window.__loads), 0);
  await v.close();
});

test('the title goes to the host window, and a refused title still sets the document title', async () => {
  const root = env.fixtures({ 'a.png': png(20, 10), 'b.png': png(20, 10) });
  const v = await openHosted(env, { host: { 'window.setTitle': fail('refused') } });
  await openAndWait(v, `${root}/b.png`);
  const titles = (await v.host.calls('window.setTitle')).map((c) => c.args[0]);
  assert.equal(titles.at(-1), 'b.png — Pellory Image Viewer');
  assert.equal(await v.page.title(), 'b.png — Pellory Image Viewer');
  // A refused title must not surface as an unhandled rejection.
  assert.deepEqual(v.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await v.close();
});

test('the error line takes plain text and hides on an empty message', async () => {
  const v = await openHosted(env);
  const got = await v.withMain((m) => {
    const e = document.getElementById('error');
    m.showError('<b>bold</b> & <img src=x onerror=alert(1)>');
    const shown = { hidden: e.hidden, text: e.textContent, children: e.children.length };
    m.showError('');
    const afterEmpty = e.hidden;
    m.showError('again');
    m.showError();
    return { shown, afterEmpty, afterNone: e.hidden };
  });
  assert.deepEqual(got.shown, { hidden: false, text: '<b>bold</b> & <img src=x onerror=alert(1)>', children: 0 });
  assert.equal(got.afterEmpty, true);
  assert.equal(got.afterNone, true);
  await v.close();
});
