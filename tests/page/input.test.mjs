// Input: the key map and toolbar buttons as one table of real presses and clicks, wheel zoom at the
// cursor, drag panning, double-click, the side-panel toggle and stage resizes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv } from './lib/index.mjs';
import { svg, png, openHosted, openAndWait, showAndWait, settled, frames, state, STAGE_VIEWPORT } from './viewer-helpers.mjs';

let env;
let root;
before(async () => {
  env = await startPageEnv();
  // "inner" is the folder under test; its parent holds one image so that Backspace has somewhere to go.
  root = env.fixtures({
    'top.png': png(8, 8),
    'inner/a.svg': svg(4000, 3000),
    'inner/b.png': png(200, 100),
    'inner/c.png': png(30, 20),
    'inner/w.svg': svg(2000, 500),
  });
});
after(() => env?.close());

const near = (actual, expected, what, eps = 1e-9) =>
  assert.ok(Math.abs(actual - expected) < eps, `${what}: ${actual} is not ${expected}`);

// Records, after the page's own handler, whether the last key press had its default suppressed.
async function watchKeys(page) {
  await page.evaluate(() => {
    window.addEventListener('keydown', (e) => {
      window.__lastKey = { key: e.key, prevented: e.defaultPrevented };
    });
    window.addEventListener('wheel', (e) => {
      window.__lastWheel = { deltaY: e.deltaY, prevented: e.defaultPrevented };
    }, { passive: true });
  });
}

async function viewerOn(folder) {
  const v = await openHosted(env);
  await watchKeys(v.page);
  if (folder) await openAndWait(v, `${root}/inner/a.svg`);
  return v;
}

function snapshot(v) {
  return v.withMain((m) => ({
    index: m.folderState().index,
    dir: m.folderState().currentDir,
    scale: m.viewState().scale,
    fitMode: m.viewState().fitMode,
    sidebarHidden: document.getElementById('main').classList.contains('no-sidebar'),
    about: !document.getElementById('aboutBackdrop').hidden,
    menu: !document.getElementById('settingsMenu').hidden,
    fullscreen: window.__pelloryFake.state.fullscreen,
    prevented: window.__lastKey ? window.__lastKey.prevented : null,
    focus: document.activeElement ? document.activeElement.id : null,
  }));
}

const shellCalls = async (v) =>
  (await v.host.calls())
    .filter((c) => !['window.setTitle', 'window.setShown', 'convertFileSrc'].includes(c.fn))
    .map((c) => (c.fn === 'invoke' ? `invoke:${c.args[0]}` : c.fn === 'window.setFullscreen' ? `setFullscreen(${c.args[0]})` : c.fn));

const FS_ON = ['window.isFullscreen', 'setFullscreen(true)'];
const FS_OFF = ['window.isFullscreen', 'setFullscreen(false)'];

// page: "folder" (inner, 4 images, a parent) or "empty" (nothing listed). start: image shown first.
// Expectations not named stay unchanged: index, scale, side panel, dialogs, shell calls.
const INPUT = [
  { press: 'ArrowRight', start: 0, index: 1, prevented: true },
  { press: 'PageDown', start: 0, index: 1, prevented: true },
  { press: 'Space', start: 0, index: 1, prevented: true },
  { press: 'Shift+ArrowRight', start: 0, index: 1, prevented: true },
  { press: 'ArrowLeft', start: 0, index: 3, prevented: true },
  { press: 'PageUp', start: 1, index: 0, prevented: true },
  { press: 'Home', start: 2, index: 0, prevented: true },
  { press: 'End', start: 0, index: 3, prevented: true },
  { press: 'Backspace', start: 1, dir: 'parent', calls: ['invoke:list_images'], prevented: true },
  { press: '+', start: 0, zoom: 1.25, prevented: true },
  { press: 'Shift+Equal', start: 0, zoom: 1.25, prevented: true },
  { press: '=', start: 0, zoom: 1.25, prevented: true },
  { press: '-', start: 0, zoom: 0.8, prevented: true },
  { press: 'Shift+Minus', start: 0, zoom: 0.8, prevented: true },
  { press: '0', start: 0, zoomFirst: 0.5, fit: true, prevented: true },
  { press: '1', start: 0, actual: true, prevented: true },
  { press: 'b', start: 0, sidebar: true, prevented: true },
  { press: 'Shift+KeyB', start: 0, sidebar: true, prevented: true },
  { press: 'o', start: 0, calls: ['dialog.open'], prevented: true },
  { press: 'Shift+KeyO', start: 0, calls: ['dialog.open'], prevented: true },
  { press: 'f', start: 0, calls: FS_ON, fullscreenAfter: true, prevented: true },
  { press: 'Shift+KeyF', start: 0, calls: FS_ON, fullscreenAfter: true, prevented: true },
  { press: 'F11', start: 0, calls: FS_ON, fullscreenAfter: true, prevented: true },
  { press: 'F11', start: 0, fullscreen: true, calls: FS_OFF, fullscreenAfter: false, prevented: true },
  { press: 'Escape', start: 0, calls: ['window.isFullscreen'], prevented: true },
  { press: 'Escape', start: 0, fullscreen: true, calls: FS_OFF, fullscreenAfter: false, prevented: true },
  { press: 'Escape', start: 0, fullscreen: true, menu: true, menuAfter: false, prevented: true },
  { press: 'Control+KeyN', start: 2, calls: ['invoke:new_window'], prevented: true },
  { press: 'Meta+KeyN', start: 0, calls: ['invoke:new_window'], prevented: true },
  { press: 'Control+Shift+KeyN', start: 0, calls: ['invoke:new_window'], prevented: true },
  { press: 'Control+Alt+KeyN', start: 0, prevented: false },
  { press: 'n', start: 0, prevented: false },
  { press: 'Control+ArrowRight', start: 0, prevented: false },
  { press: 'Alt+ArrowRight', start: 0, prevented: false },
  { press: 'Enter', start: 0, prevented: false },
  { press: 'ArrowRight', start: 0, about: true, aboutAfter: true, prevented: false },
  { press: 'F11', start: 0, about: true, aboutAfter: true, prevented: false },
  { press: 'Control+KeyN', start: 0, about: true, aboutAfter: true, prevented: false },
  { press: 'Escape', start: 0, about: true, fullscreen: true, aboutAfter: false, focus: 'stage', prevented: true },
  { click: '#btnNext', start: 0, index: 1 },
  { click: '#btnPrev', start: 0, index: 3 },
  { click: '#btnZoomIn', start: 0, zoom: 1.25 },
  { click: '#btnZoomOut', start: 0, zoom: 0.8 },
  { click: '#btnFit', start: 0, zoomFirst: 0.5, fit: true },
  { click: '#btnActual', start: 0, actual: true },
  { click: '#btnUp', start: 0, dir: 'parent', calls: ['invoke:list_images'] },
  { click: '#btnSidebar', start: 0, sidebar: true },
  { click: '#btnFull', start: 0, calls: FS_ON, fullscreenAfter: true },
  { click: '#btnOpen', start: 0, calls: ['dialog.open'] },
  { click: '#btnNewWindow', start: 0, calls: ['invoke:new_window'] },
  { page: 'empty', press: 'Home', prevented: true },
  { page: 'empty', press: 'End', prevented: true },
  { page: 'empty', press: 'Backspace', prevented: true },
  { page: 'empty', press: 'ArrowRight', prevented: true },
  { page: 'empty', press: '+', zoom: 1.25, prevented: true },
];

async function runRow(v, row) {
  const label = `${row.page ?? 'folder'}: ${row.press ? `press ${row.press}` : `click ${row.click}`}${row.about ? ' (About open)' : ''}${row.menu ? ' (menu open)' : ''}${row.fullscreen ? ' (full screen)' : ''}`;
  await v.withMain((m, fs) => {
    m.closeAbout();
    m.closeMenu();
    document.getElementById('main').classList.remove('no-sidebar');
    window.__pelloryFake.state.fullscreen = fs;
    window.__lastKey = null;
  }, !!row.fullscreen);
  if (row.start != null) {
    if ((await state(v)).currentDir !== `${root}/inner`) await openAndWait(v, `${root}/inner`, true);
    await showAndWait(v, row.start);
  }
  await v.withMain((m, z) => {
    m.applyFit();
    if (z) m.zoomTo(z);
    document.getElementById('stage').focus();
  }, row.zoomFirst ?? null);
  if (row.about) await v.withMain((m) => m.openAbout());
  if (row.menu) await v.page.click('#btnSettings');
  const before = await snapshot(v);
  await v.host.clearCalls();

  if (row.press) await v.page.keyboard.press(row.press);
  else await v.page.click(row.click);
  if (row.dir === 'parent') await v.host.waitForCall('invoke:list_images');
  await new Promise((r) => setTimeout(r, 60));
  await settled(v.page);
  const after = await snapshot(v);
  const calls = await shellCalls(v);

  if (row.press) assert.equal(after.prevented, row.prevented, `${label}: default suppressed`);
  assert.deepEqual(calls, row.calls ?? [], `${label}: shell calls`);
  if (row.dir === 'parent') {
    assert.equal(after.dir, root, `${label}: parent listed`);
    assert.equal(after.index, 0, `${label}: at its first image`);
  } else {
    assert.equal(after.dir, before.dir, `${label}: folder`);
    assert.equal(after.index, row.index ?? before.index, `${label}: index`);
  }
  if (row.zoom) near(after.scale / before.scale, row.zoom, `${label}: zoom factor`);
  else if (row.fit) assert.deepEqual([after.scale, after.fitMode], [0.2, true], `${label}: fitted`);
  else if (row.actual) assert.deepEqual([after.scale, after.fitMode], [1, false], `${label}: 1:1`);
  else if (row.index == null && row.dir == null) assert.equal(after.scale, before.scale, `${label}: scale`);
  assert.equal(after.sidebarHidden, !!row.sidebar, `${label}: side panel`);
  assert.equal(after.about, row.aboutAfter ?? false, `${label}: About`);
  assert.equal(after.menu, row.menuAfter ?? false, `${label}: menu`);
  assert.equal(after.fullscreen, row.fullscreenAfter ?? !!row.fullscreen, `${label}: full screen`);
  if (row.focus) assert.equal(after.focus, row.focus, `${label}: focus`);
}

test('the key map and the toolbar buttons, through real presses and clicks', async () => {
  const pages = { folder: await viewerOn(true), empty: await viewerOn(false) };
  for (const row of INPUT) await runRow(pages[row.page ?? 'folder'], row);
  for (const v of Object.values(pages)) await v.close();
});

test('Space steps even while a toolbar button has the focus, without pressing that button', async () => {
  const v = await viewerOn(true);
  await v.page.focus('#btnZoomIn');
  const before = await state(v);
  await v.page.keyboard.press('Space');
  await settled(v.page);
  const after = await state(v);
  assert.equal(after.index, before.index + 1);
  assert.equal(after.fitMode, true, 'the focused zoom button was not pressed');
  await v.close();
});

test('wheel zoom keeps the image point under the cursor at a corner until the clamping holds it', async () => {
  const v = await viewerOn(true);
  const stage = await v.page.locator('#stage').boundingBox();
  // Bottom-right corner of the image at the stage's bottom-right corner: 4000 × 3000 at 0.5.
  await v.withMain((m) => m.zoomTo(0.5, 1000, 600));
  const s0 = await state(v);
  assert.deepEqual([s0.tx, s0.ty], [-1000, -900]);
  const [cx, cy] = [995, 595];
  const pixel = (s) => [(cx - s.tx) / s.scale, (cy - s.ty) / s.scale];
  await v.page.mouse.move(stage.x + cx, stage.y + cy);

  await v.page.mouse.wheel(0, -100);
  await v.page.waitForFunction((s) => import('/main.js').then((m) => m.viewState().scale !== s), s0.scale);
  const wheel = await v.page.evaluate(() => window.__lastWheel);
  const s1 = await state(v);
  assert.equal(wheel.prevented, true);
  assert.ok(wheel.deltaY < 0);
  near(s1.scale, 0.5 * Math.exp(-wheel.deltaY * 0.0015), 'factor e^(−deltaY × 0.0015)', 1e-12);
  assert.equal(s1.fitMode, false);
  const [px1, py1] = pixel(s1);
  near(px1, 3990, 'image x under the cursor', 1e-6);
  near(py1, 2990, 'image y under the cursor', 1e-6);

  // Rolling back out past the start: the unclamped position would leave a gap on the right,
  // so the image stays pinned to the stage's edges instead of to the cursor.
  for (let k = 0; k < 2; k++) {
    const s = (await state(v)).scale;
    await v.page.mouse.wheel(0, 100);
    await v.page.waitForFunction((x) => import('/main.js').then((m) => m.viewState().scale !== x), s);
  }
  const s2 = await state(v);
  assert.ok(s2.scale < 0.5);
  near(s2.tx, 1000 - 4000 * s2.scale, 'right edge held at the stage edge', 1e-6);
  near(s2.ty, 600 - 3000 * s2.scale, 'bottom edge held at the stage edge', 1e-6);
  assert.ok(Math.abs(pixel(s2)[0] - 3990) > 1, 'the clamping moved the point');
  await v.close();
});

test('a wheel turn over the placeholder changes nothing and keeps its default', async () => {
  const v = await viewerOn(false);
  const stage = await v.page.locator('#stage').boundingBox();
  await v.page.mouse.move(stage.x + 100, stage.y + 100);
  await v.page.mouse.wheel(0, -100);
  await v.page.waitForFunction(() => window.__lastWheel);
  assert.equal((await v.page.evaluate(() => window.__lastWheel)).prevented, false);
  const s = await state(v);
  assert.deepEqual([s.scale, s.fitMode], [1, true]);
  await v.close();
});

test('dragging: a fitting image does not move but leaves fit mode; a drag leaving the stage keeps panning', async () => {
  const v = await viewerOn(true);
  const stage = await v.page.locator('#stage').boundingBox();
  const grabbing = () => v.page.evaluate(() => document.getElementById('stage').classList.contains('grabbing'));
  const mouse = v.page.mouse;

  // 4000 × 3000 fitted at 0.2 fills the height and is centred across: nothing to pan.
  await mouse.move(stage.x + 500, stage.y + 300);
  await mouse.down();
  assert.equal(await grabbing(), true);
  await mouse.move(stage.x + 550, stage.y + 330, { steps: 3 });
  await mouse.up();
  assert.equal(await grabbing(), false);
  let s = await state(v);
  assert.deepEqual([s.scale, s.tx, s.ty, s.fitMode], [0.2, 100, 0, false]);
  // Out of fit mode a bigger window keeps the scale (fit would now be 0.2667).
  await v.page.setViewportSize({ width: STAGE_VIEWPORT.width + 200, height: STAGE_VIEWPORT.height + 200 });
  await frames(v.page, 3);
  s = await state(v);
  assert.equal(s.scale, 0.2);
  near(s.tx, 200, 'still centred in the wider stage');
  await v.page.setViewportSize(STAGE_VIEWPORT);
  await frames(v.page, 3);

  // Zoomed to 0.5 about the centre (tx −500, ty −450); drag up and out over the toolbar.
  await v.withMain((m) => m.zoomTo(0.5));
  await mouse.move(stage.x + 500, stage.y + 300);
  await mouse.down();
  await mouse.move(stage.x + 500, 10, { steps: 4 });
  s = await state(v);
  near(s.ty, -450 - (stage.y + 300 - 10), 'panned while outside the stage');
  near(s.tx, -500, 'no horizontal movement');
  await mouse.up();
  assert.equal(await grabbing(), false);
  assert.equal(await v.withMain((m) => m.viewState().dragging), false);
  await v.close();
});

test('dragging with the right or middle button does nothing', async () => {
  const v = await viewerOn(true);
  await v.withMain((m) => m.zoomTo(0.5));
  const before = await state(v);
  const stage = await v.page.locator('#stage').boundingBox();
  for (const button of ['right', 'middle']) {
    await v.page.mouse.move(stage.x + 500, stage.y + 300);
    await v.page.mouse.down({ button });
    assert.equal(await v.page.evaluate(() => document.getElementById('stage').classList.contains('grabbing')), false, button);
    await v.page.mouse.move(stage.x + 400, stage.y + 200, { steps: 3 });
    await v.page.mouse.up({ button });
    assert.deepEqual(await state(v), before, button);
  }
  await v.close();
});

test('double-click switches between fit and 1:1 about the centre; a small image and an empty stage stay', async () => {
  const v = await viewerOn(true);
  const stage = await v.page.locator('#stage').boundingBox();
  const dbl = async () => {
    await v.page.mouse.dblclick(stage.x + 200, stage.y + 100);
    await frames(v.page);
  };
  await dbl();
  let s = await state(v);
  assert.deepEqual([s.scale, s.tx, s.ty, s.fitMode], [1, -1500, -1200, false]);
  await dbl();
  s = await state(v);
  assert.deepEqual([s.scale, s.tx, s.ty, s.fitMode], [0.2, 100, 0, true]);
  // Within 1 % of 1 counts as 1:1.
  await v.withMain((m) => m.zoomTo(1.009));
  await dbl();
  assert.equal((await state(v)).fitMode, true);

  await showAndWait(v, 1); // 200 × 100, fitted at 1
  await dbl();
  s = await state(v);
  assert.deepEqual([s.scale, s.tx, s.ty, s.fitMode], [1, 400, 250, true]);
  await v.close();

  const empty = await viewerOn(false);
  const box = await empty.page.locator('#stage').boundingBox();
  await empty.page.mouse.dblclick(box.x + 200, box.y + 100);
  s = await state(empty);
  assert.deepEqual([s.scale, s.fitMode], [1, true]);
  await empty.close();
});

test('the side-panel toggle refits in fit mode and only re-clamps in free zoom', async () => {
  const v = await viewerOn(true);
  await showAndWait(v, 3); // w.svg, 2000 × 500: fits at 0.5 on 1000 px, at 0.64 on 1280 px
  assert.equal((await state(v)).scale, 0.5);
  await v.page.click('#btnSidebar');
  await frames(v.page);
  let s = await state(v);
  assert.deepEqual([s.scale, s.fitMode], [0.64, true]);
  assert.deepEqual(await v.withMain((m) => m.stageSize()), { w: 1280, h: 600 });
  await v.page.click('#btnSidebar');
  await frames(v.page);
  assert.equal((await state(v)).scale, 0.5);

  // Free zoom at 0.8 (1600 px wide), panned to the right edge of a 1000 px stage, then widened.
  await v.withMain((m) => m.zoomTo(0.8, 1000, 300));
  assert.equal((await state(v)).tx, -600);
  await v.page.click('#btnSidebar');
  await frames(v.page);
  s = await state(v);
  assert.deepEqual([s.scale, s.fitMode, s.tx], [0.8, false, -320], 'same scale, re-clamped to the new edge');
  await v.close();
});

test('a stage resize refits in fit mode and keeps the scale otherwise', async () => {
  const v = await viewerOn(true);
  await v.page.setViewportSize({ width: 1280, height: 866 }); // stage 1000 × 800
  await frames(v.page, 3);
  assert.equal((await state(v)).scale, 0.25);
  await v.withMain((m) => m.zoomTo(0.3));
  await v.page.setViewportSize(STAGE_VIEWPORT);
  await frames(v.page, 3);
  const s = await state(v);
  assert.equal(s.scale, 0.3);
  assert.ok(s.ty <= 0 && s.ty >= 600 - 900, 're-clamped to the smaller stage');
  await v.close();
});
