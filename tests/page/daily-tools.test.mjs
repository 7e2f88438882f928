// The daily tools in the page, hosted with the fake host: turning the view (fit on the turned
// picture, nothing asked of the host), the information panel (asked only while open, once per
// image), the slideshow (steps on its own, stops on any input, which does nothing else), copying
// through the host, linked windows (what is sent, what is followed, nothing echoed back), and
// the settings record's new fields (an older record loads; new fields are written after the five).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, delayed } from './lib/index.mjs';
import { svg, png, openHosted, openAndWait, settled, frames, state } from './viewer-helpers.mjs';

let env;
let root;
before(async () => {
  env = await startPageEnv();
  root = env.fixtures({
    'd/a.svg': svg(4000, 3000),
    'd/b.png': png(200, 100),
    'd/c.png': png(30, 20),
  });
});
after(() => env?.close());

const near = (a, b, what, eps = 0.5) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} is not ${b}`);

async function viewer(opts) {
  const v = await openHosted(env, opts);
  await openAndWait(v, `${root}/d/a.svg`);
  return v;
}

// The picture's box on the screen and the stage's inner box.
const boxes = (v) =>
  v.page.evaluate(() => {
    const r = (e) => e.getBoundingClientRect();
    const st = document.getElementById('stage');
    const s = r(st);
    const p = r(document.getElementById('photo'));
    return { photo: { x: p.x - s.x, y: p.y - s.y, w: p.width, h: p.height }, stage: { w: st.clientWidth, h: st.clientHeight } };
  });

const serviceCalls = async (v, prefix) =>
  (await v.host.calls()).filter((c) => c.fn.startsWith(prefix)).map((c) => [c.fn, ...c.args]);

test('R, Shift+R and H turn and mirror the view; fit and 1:1 work on the turned picture', async () => {
  const v = await viewer();
  await v.host.clearCalls();
  const cases = [
    // key, quarter, flip, turned size
    ['r', 1, false, [3000, 4000]],
    ['r', 2, false, [4000, 3000]],
    ['R', 1, false, [3000, 4000]],
    ['h', 1, true, [3000, 4000]],
    ['r', 0, true, [4000, 3000]], // on a mirrored view a right turn on the screen is one to the left of the picture
  ];
  for (const [key, quarter, flip, [w, h]] of cases) {
    await v.page.keyboard.press(key === 'R' ? 'Shift+R' : key);
    await frames(v.page);
    const view = await v.withMain((m) => m.viewState());
    assert.deepEqual([view.turn.quarter, view.turn.flip, view.content.w, view.content.h], [quarter, flip, w, h], `after ${key}`);
    assert.equal(view.fitMode, true);
    const b = await boxes(v);
    const fit = Math.min(1, b.stage.w / w, b.stage.h / h);
    near(view.scale, fit, `${key}: fitted`, 1e-9);
    // The turned picture fills the stage one way and is centred the other.
    near(b.photo.w, w * fit, `${key}: width on screen`);
    near(b.photo.h, h * fit, `${key}: height on screen`);
    near(b.photo.x, (b.stage.w - w * fit) / 2, `${key}: centred across`);
    near(b.photo.y, (b.stage.h - h * fit) / 2, `${key}: centred down`);
  }
  // 1:1 of the turned picture: a 3000 × 4000 box at scale 1, still turned.
  await v.page.keyboard.press('r');
  await v.page.keyboard.press('1');
  await frames(v.page);
  const b = await boxes(v);
  near(b.photo.w, 3000, '1:1 width');
  near(b.photo.h, 4000, '1:1 height');
  // Nothing of it reaches the host: the file is never touched. (convertFileSrc only makes a URL,
  // for the tiles that 1:1 may ask for, in the page itself.)
  const quiet = ['window.setTitle', 'window.setShown', 'convertFileSrc'];
  assert.deepEqual((await v.host.calls()).filter((c) => !quiet.includes(c.fn)).map((c) => c.fn), []);
  // The next picture comes upright.
  await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  assert.deepEqual((await v.withMain((m) => m.viewState())).turn, { quarter: 0, flip: false });
  await v.close();
});

test('the information panel asks the host once per image, and only while it is open', async () => {
  const facts = {
    bytes: 5242880, modified: Date.UTC(2024, 4, 2, 8), width: 4000, height: 3000,
    exif: {
      make: 'Canon', model: 'Canon EOS R5', lens: 'RF24-70mm F2.8 L IS USM', taken: '2024:05:01 10:20:30',
      exposure: [1, 250], fNumber: [28, 10], focalLength: [50, 1], iso: 400, width: null, height: null,
    },
  };
  const v = await viewer({ host: { 'image.info': (path) => (path.endsWith('a.svg') ? facts : { bytes: 77, modified: 0, width: null, height: null, exif: null }) } });
  await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  await v.page.keyboard.press('ArrowLeft');
  await settled(v.page);
  assert.deepEqual(await serviceCalls(v, 'image.'), [], 'a closed panel asks nothing');
  const rows = () => v.page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#infoList dd')].map((d) => [d.dataset.fact, d.textContent])));
  await v.page.keyboard.press('i');
  await v.page.waitForFunction(() => document.querySelector('#infoList dd[data-fact="info.camera"]'));
  const shown = await rows();
  assert.equal(await v.page.evaluate(() => document.getElementById('infoPanel').hidden), false);
  assert.deepEqual(
    [shown['info.pixels'], shown['info.camera'], shown['info.lens'], shown['info.exposure'], shown['info.aperture'], shown['info.iso'], shown['info.focalLength']],
    ['4000 × 3000', 'Canon EOS R5', 'RF24-70mm F2.8 L IS USM', '1/250 s', 'f/2.8', '400', '50 mm'],
  );
  assert.match(shown['info.taken'], /2024/);
  assert.equal(shown['info.fileSize'], '5.0 MB');
  // The labels are the catalogue's.
  assert.deepEqual(await v.page.evaluate(() => [...document.querySelectorAll('#infoList dt')].slice(0, 2).map((d) => d.textContent)), ['Pixel size', 'File size']);
  await v.page.keyboard.press('ArrowRight');
  await v.page.waitForFunction(() => !document.querySelector('#infoList dd[data-fact="info.camera"]'));
  assert.deepEqual(Object.keys(await rows()), ['info.pixels', 'info.fileSize']);
  // I then → in one breath: the panel is closed before the step, so c.png is never asked about.
  await v.page.evaluate(() => {
    for (const key of ['I', 'ArrowRight']) window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
  await settled(v.page);
  assert.deepEqual((await serviceCalls(v, 'image.')).map((c) => c[1]), [`${root}/d/a.svg`, `${root}/d/b.png`]);
  await v.close();
});

test('the slideshow steps by its interval and the input that stops it does nothing else', async () => {
  const v = await viewer();
  await v.withMain((m) => m.setSetting('slideInterval', 0.5));
  const t0 = Date.now();
  await v.page.keyboard.press('F5');
  await v.page.waitForFunction(() => document.getElementById('btnSlideshow').getAttribute('aria-pressed') === 'true');
  while ((await state(v)).index !== 2) {
    assert.ok(Date.now() - t0 < 5000, 'two steps within 5 s');
    await new Promise((ok) => setTimeout(ok, 20));
  }
  assert.ok(Date.now() - t0 >= 900, `two steps took ${Date.now() - t0} ms at 0.5 s`);
  // A key stops it; that key (a step) is not carried out.
  const before = (await state(v)).index;
  await v.page.keyboard.press('ArrowRight');
  assert.equal(await v.withMain(async (m) => (await m.dailyTools()).isSlideshowRunning()), false);
  await new Promise((ok) => setTimeout(ok, 1200));
  assert.equal((await state(v)).index, before, 'no step after the stop, nor by the stopping key');
  // Started again with S, stopped by a click on the stage; the click does not start it again.
  await v.page.keyboard.press('s');
  assert.equal(await v.withMain(async (m) => (await m.dailyTools()).isSlideshowRunning()), true);
  await v.page.click('#btnSlideshow');
  assert.equal(await v.withMain(async (m) => (await m.dailyTools()).isSlideshowRunning()), false);
  await v.close();
});

test('the slideshow goes to full screen when the settings ask, and leaves only what it entered', async () => {
  const v = await viewer();
  await v.withMain((m) => m.setSetting('slideFullscreen', true));
  await v.page.keyboard.press('F5');
  await v.page.waitForFunction(() => window.__pelloryFake.state.fullscreen === true);
  await v.page.keyboard.press('Escape');
  await v.page.waitForFunction(() => window.__pelloryFake.state.fullscreen === false);
  // Already in full screen: the show does not take it away when it stops.
  await v.page.keyboard.press('F11');
  await v.page.waitForFunction(() => window.__pelloryFake.state.fullscreen === true);
  await v.page.keyboard.press('F5');
  await frames(v.page);
  await v.page.keyboard.press('x');
  await frames(v.page, 4);
  assert.equal((await v.host.state()).fullscreen, true);
  await v.close();
});

test('Ctrl+C copies the picture and Ctrl+Shift+C its path through the host; a failure shows its text', async () => {
  const v = await viewer({ host: { 'clipboard.copyPath': () => { throw new Error('not a file: gone'); } } });
  await v.host.clearCalls();
  await v.page.keyboard.press('Control+c');
  await v.host.waitForCall('clipboard.copyImage');
  await v.page.waitForFunction(() => !document.getElementById('notice').hidden);
  assert.equal(await v.page.textContent('#notice'), 'Image copied');
  await v.page.keyboard.press('Control+Shift+C');
  await v.host.waitForCall('clipboard.copyPath');
  await v.page.waitForFunction(() => !document.getElementById('error').hidden);
  assert.equal(await v.page.textContent('#error'), 'not a file: gone');
  assert.deepEqual(await serviceCalls(v, 'clipboard.'), [['clipboard.copyImage', `${root}/d/a.svg`], ['clipboard.copyPath', `${root}/d/a.svg`]]);
  await v.close();
});

test('linked: this window sends its zooms, pans, fits and steps, follows the others, and echoes nothing', async () => {
  const v = await viewer();
  const sent = async () => (await v.host.calls('link.send')).map((c) => c.args[0]);
  await v.page.keyboard.press('+');
  assert.deepEqual(await sent(), [], 'nothing is sent before linking');
  await v.page.keyboard.press('l');
  // The tools load after the boot; L takes effect once they are there.
  while (!(await v.withMain(async (m) => (await m.dailyTools()).isLinked()))) await frames(v.page);
  await v.page.keyboard.press('1');
  await v.page.keyboard.press('0');
  await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  const messages = await sent();
  assert.deepEqual(messages.slice(0, 3).map((m) => m.kind), ['link', 'actual', 'fit']);
  assert.equal(messages[0].on, true);
  const actual = messages[1];
  assert.deepEqual([actual.ax, actual.ay, actual.scale], [0.5, 0.5, 1]);
  near(actual.px, 0.5, 'picture point at the centre', 1e-9);
  assert.ok(messages.some((m) => m.kind === 'step' && m.by === 1), JSON.stringify(messages));
  for (const m of messages) assert.equal(typeof m.sent, 'number');

  // Another window's changes are followed and not sent back.
  await v.host.clearCalls();
  await v.host.emit('view-link', { from: 'viewer-1', kind: 'step', by: -1 });
  await settled(v.page);
  assert.equal((await state(v)).index, 0);
  await v.host.emit('view-link', { from: 'viewer-1', kind: 'zoom', ax: 0.5, ay: 0.5, px: 0.25, py: 0.75, rel: 4, scale: 9, sent: 1 });
  await frames(v.page);
  const view = await v.withMain((m) => m.viewState());
  const b = await boxes(v);
  const fit = Math.min(1, b.stage.w / 4000, b.stage.h / 3000);
  near(view.scale, 4 * fit, 'relative to fitting', 1e-9);
  near((b.stage.w / 2 - view.tx) / (4000 * view.scale), 0.25, 'the same point at the centre', 1e-9);
  assert.deepEqual(await sent(), [], 'followed changes are not sent back');
  // Unlinked by another window: its changes are no longer followed.
  await v.host.emit('view-link', { from: 'viewer-1', kind: 'link', on: false });
  await v.host.emit('view-link', { from: 'viewer-1', kind: 'step', by: 1 });
  await frames(v.page);
  assert.equal((await state(v)).index, 0);
  assert.equal(await v.withMain(async (m) => (await m.dailyTools()).isLinked()), false);
  await v.close();
});

test('settings: an older record loads with the new fields at their defaults; a new field is written after the five', async () => {
  const older = '{"view":"list","folders":"panel","remoteThumbs":true,"lang":"de","openIn":"current"}';
  const v = await openHosted(env, { storage: { 'pellory.imageviewer.settings': older } });
  const read = () => v.withMain((m) => m.settings());
  assert.deepEqual(await read(), JSON.parse(older));
  // The tools' controls are filled once the tools have loaded, after the boot.
  await v.page.waitForFunction(() => document.getElementById('optSlideInterval').options.length > 0);
  assert.equal(await v.page.evaluate(() => document.getElementById('optSlideInterval').value), '5');
  assert.equal(await v.page.evaluate(() => document.getElementById('optSlideFullscreen').checked), false);
  await v.page.click('#btnSettings');
  await v.page.selectOption('#optSlideInterval', '10');
  assert.equal(
    await v.page.evaluate(() => localStorage.getItem('pellory.imageviewer.settings')),
    '{"view":"list","folders":"panel","remoteThumbs":true,"lang":"de","openIn":"current","slideInterval":10}',
  );
  await v.close();
});

test('the daily tools attach once the stage shows what the page opened, or a few seconds after boot', async () => {
  // Attached tools listen for linked windows' news: the fake records when. The start-up answer
  // waits, so that the picture's delay stands before the page asks for it.
  const cases = [
    { name: 'a picture that takes a second', start: `${root}/d/b.png`, picture: 1200, ready: true },
    { name: 'no start-up file', start: null, picture: 0, ready: true },
    { name: 'a picture that never comes', start: `${root}/d/b.png`, picture: Infinity, ready: false },
  ];
  for (const c of cases) {
    const v = await env.open({ mode: 'hosted', host: { 'invoke:startup_file': delayed(1000, c.start) } });
    const held = [];
    await v.page.route('**/__file/**', (route) => {
      if (!route.request().url().includes('b.png')) return route.continue();
      if (c.picture === Infinity) return void held.push(route);
      setTimeout(() => void route.continue().catch(() => {}), c.picture);
    });
    const t0 = Date.now();
    const [listen] = await v.host.waitForCall('listen', { timeout: 10000, settled: false }).then(async () => {
      while (!(await v.host.calls('listen')).some((x) => x.args[0] === 'view-link')) {
        assert.ok(Date.now() - t0 < 10000, `${c.name}: the tools attached`);
        await new Promise((ok) => setTimeout(ok, 20));
      }
      return (await v.host.calls('listen')).filter((x) => x.args[0] === 'view-link');
    });
    const ready = await v.host.calls('window.stageReady');
    if (c.ready) {
      assert.equal(ready.length, 1, `${c.name}: the stage got ready`);
      assert.ok(listen.t > ready[0].t, `${c.name}: the tools came after the stage was ready`);
    } else {
      assert.equal(ready.length, 0, `${c.name}: no stage ready`);
      assert.ok(Date.now() - t0 >= 2500, `${c.name}: the tools waited for the stage a while (${Date.now() - t0} ms)`);
    }
    await v.close();
  }
});
