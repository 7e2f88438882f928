// The daily tools in the real program (the viewer probe, WebKitGTK under Xvfb + openbox), driven by
// real key presses: the information panel with a camera photo's facts, a turned photo fitted and
// drawn turned (read back in screen pixels), the slideshow advancing and stopping on a key, and
// Ctrl+C / Ctrl+Shift+C putting the picture and its path on the clipboard (read with xclip).
//
// One program runs through the tests in order; each test says what it expects the ones before
// it left behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { withCameraFacts } from './lib/camera-jpeg.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 120000 };
let s;
let probe;
let win;
let pics;
let photo;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  // Red above, blue below: a turn shows where each half went.
  const plain = join(s.dir, 'plain.jpg');
  execFileSync('convert', ['-size', '1200x400', 'xc:red', '-size', '1200x400', 'xc:blue', '-append', '-quality', '92', plain]);
  photo = join(pics, 'a camera.jpg');
  writeFileSync(photo, withCameraFacts(readFileSync(plain), {
    make: 'Canon', model: 'Canon EOS R5', lens: 'RF24-70mm F2.8 L IS USM', taken: '2024:05:01 10:20:30',
    exposure: [1, 250], fNumber: [28, 10], focalLength: [50, 1], iso: 400,
  }));
  execFileSync('convert', ['-size', '600x400', 'xc:green', join(pics, 'b.png')]);
  execFileSync('convert', ['-size', '600x400', 'xc:yellow', join(pics, 'c.png')]);
  probe = new ViewerProbe(s, [photo]);
  win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
  await probe.waitShown('the camera photo', { timeout: 90000, name: 'a camera.jpg' });
  await s.activate(win);
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

const page = (js) => probe.run(`const m = await import('pellory://app/main.js'); ${js}`);

async function key(...keys) {
  await s.activate(win);
  await s.key(...keys);
}

test('I shows the panel with the camera photo\'s facts; I again hides it', LONG, async () => {
  await key('i');
  const facts = await waitFor(async () => {
    const rows = await probe.run(`return Object.fromEntries([...document.querySelectorAll('#infoList dd')].map((d) => [d.dataset.fact, d.textContent]));`);
    return rows['info.camera'] ? rows : null;
  }, { what: 'the camera row' });
  assert.equal(facts['info.pixels'], '1200 × 800');
  assert.equal(facts['info.camera'], 'Canon EOS R5');
  assert.equal(facts['info.lens'], 'RF24-70mm F2.8 L IS USM');
  assert.equal(facts['info.exposure'], '1/250 s');
  assert.equal(facts['info.aperture'], 'f/2.8');
  assert.equal(facts['info.iso'], '400');
  assert.equal(facts['info.focalLength'], '50 mm');
  assert.match(facts['info.taken'], /2024/);
  assert.ok(facts['info.fileSize'] && facts['info.modified'], JSON.stringify(facts));
  await key('i');
  await waitFor(() => probe.run(`return document.getElementById('infoPanel').hidden;`), { what: 'panel hidden' });
});

test('R turns the photo a quarter right and fits it; Shift+R turns it back; the file is unchanged', LONG, async () => {
  const before = readFileSync(photo);
  const g = await s.geometry(win);
  const look = async () => {
    const st = await probe.state();
    const cx = Math.round(g.x + st.stage.x + st.stage.width / 2);
    const cy = Math.round(g.y + st.stage.y + st.stage.height / 2);
    const [left, right, top, bottom] = await s.pixels([[cx - 100, cy], [cx + 100, cy], [cx, cy - 100], [cx, cy + 100]]);
    return { st, left, right, top, bottom };
  };
  const red = (c) => parseInt(c.slice(1, 3), 16) > 200 && parseInt(c.slice(5, 7), 16) < 60;
  const blue = (c) => parseInt(c.slice(5, 7), 16) > 200 && parseInt(c.slice(1, 3), 16) < 60;

  await key('r');
  const turned = await waitFor(async () => {
    const l = await look();
    return red(l.right) && blue(l.left) ? l : null;
  }, { what: 'red on the right, blue on the left' });
  const view = await page('return m.viewState();');
  assert.deepEqual([view.turn.quarter, view.content.w, view.content.h, view.fitMode], [1, 800, 1200, true]);
  const fit = Math.min(1, turned.st.stage.width / 800, turned.st.stage.height / 1200);
  assert.ok(Math.abs(view.scale - fit) < 0.01, `scale ${view.scale}, fit ${fit}`);
  // Fitted: the turned photo's box on the screen is 800 × 1200 scaled, centred.
  const close = (a, b) => Math.abs(a - b) <= 1;
  assert.ok(close(turned.st.photo.width, 800 * view.scale) && close(turned.st.photo.height, 1200 * view.scale), JSON.stringify(turned.st.photo));
  assert.ok(close(turned.st.photo.height, turned.st.stage.height) || close(turned.st.photo.width, turned.st.stage.width), 'it fills the stage one way');

  await key('shift+r');
  await waitFor(async () => {
    const l = await look();
    return red(l.top) && blue(l.bottom);
  }, { what: 'upright again' });
  assert.deepEqual(readFileSync(photo), before);
});

test('F5 runs the slideshow, which advances by its interval and stops on a key that does nothing else', LONG, async () => {
  await page(`m.setSetting('slideInterval', 1); return null;`);
  await key('F5');
  await waitFor(async () => (await probe.state()).index === 1, { what: 'first step', timeout: 10000 });
  await waitFor(async () => (await probe.state()).index === 2, { what: 'second step', timeout: 10000 });
  await key('Left');
  await waitFor(() => page('return !(await m.dailyTools()).isSlideshowRunning();'), { what: 'stopped' });
  const stoppedAt = (await probe.state()).index;
  await sleep(2500);
  assert.equal((await probe.state()).index, stoppedAt, 'no step after the stop, nor by the stopping key');
  assert.equal(await probe.run(`return document.getElementById('btnSlideshow').getAttribute('aria-pressed');`), 'false');
});

test('Ctrl+C puts the picture on the clipboard, Ctrl+Shift+C its path', LONG, async () => {
  await key('Home');
  await probe.waitShown('the camera photo again', { name: 'a camera.jpg' });
  const xclip = (...args) => execFileSync('xclip', ['-selection', 'clipboard', ...args], { env: s.env, timeout: 10000 });
  await key('ctrl+c');
  await waitFor(() => {
    try {
      return /^image\/png$/m.test(xclip('-t', 'TARGETS', '-o').toString());
    } catch {
      return false;
    }
  }, { what: 'an image on the clipboard' });
  const size = execFileSync('identify', ['-format', '%wx%h', 'png:-'], { input: xclip('-t', 'image/png', '-o') }).toString();
  assert.equal(size, '1200x800');
  await key('ctrl+shift+c');
  await waitFor(() => xclip('-o').toString() === photo, { what: 'the path on the clipboard' });
  assert.equal(await probe.run(`return document.getElementById('error').hidden;`), true);
});
