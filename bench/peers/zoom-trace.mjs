// Where the 1:1 key's time goes: the viewer probe opens a photo under Xvfb, waits until it has
// shown for SETTLE ms, presses 1, and reads three clocks on one time line (ms from the key):
// the host's request log (each tile asked, cut, answered), the page's (each tile laid over the
// picture, and the frame after), and the screen's (the window's centre sharp: every pixel of an
// 8x8 patch differs from its right neighbour by at least 96 in green, as bench/peers/zoom.sh's
// photo shows only at 1:1).
//
//   node bench/peers/zoom-trace.mjs PHOTO [RUNS]    (SETTLE=2000; needs build/tests/PelloryViewerProbe)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';
import { Timeline } from './timeline.mjs';

const photo = process.argv[2];
const runs = Number(process.argv[3] || 3);
const settle = Number(process.env.SETTLE || 2000);
if (!photo) throw new Error('usage: node bench/peers/zoom-trace.mjs PHOTO [RUNS]');

// In the page: every tile laid over the picture, with the time it came and of the next frame.
const WATCH = `
  const layer = document.getElementById('tiles');
  window.__tileLog = [];
  window.__keyLog = [];
  addEventListener('keydown', (e) => {
    const entry = { key: e.key, at: performance.timeOrigin + performance.now() };
    window.__keyLog.push(entry);
    requestAnimationFrame(() => requestAnimationFrame(() => { entry.frame = performance.timeOrigin + performance.now(); }));
  }, true);
  new MutationObserver((changes) => {
    const at = performance.timeOrigin + performance.now();
    for (const c of changes) for (const n of c.addedNodes) {
      if (!n.src) continue;
      const entry = { src: n.src, placed: at };
      window.__tileLog.push(entry);
      requestAnimationFrame(() => requestAnimationFrame(() => { entry.frame = performance.timeOrigin + performance.now(); }));
    }
  }).observe(layer, { childList: true });
  return true;`;

const timeline = new Timeline();
const add = (name, ms) => timeline.add(name, ms);
const tileOf = (url) => /tile=(\d+,\d+)&level=(\d+)/.exec(url)?.slice(1).join('@');

const sharp = (shot) => {
  for (let y = 0; y < 8; y++) {
    for (let x = 0; x < 8; x++) {
      const g = (c) => parseInt(c.slice(3, 5), 16);
      if (Math.abs(g(shot.at(x, y)) - g(shot.at(x + 1, y))) < 96) return false;
    }
  }
  return true;
};

const s = await startSession();
try {
  for (let r = 0; r < runs; r++) {
    const log = join(s.dir, `scheme-${r}.log`);
    const probe = new ViewerProbe(s, [photo], { env: { PELLORY_SCHEME_LOG: log } });
    await probe.waitShown('the photo', { timeout: 120000 });
    await probe.run(WATCH);
    const win = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 30000 });
    await s.activate(win);
    await new Promise((res) => setTimeout(res, settle));
    const g = await s.geometry(win);
    const cx = Math.round(g.x + g.width / 2) - 4;
    const cy = Math.round(g.y + g.height / 2) - 4;
    const t0 = Date.now();
    await s.xdotool('key', '1');
    let seen = null;
    await waitFor(async () => {
      const shot = await s.capture({ x: cx, y: cy, width: 9, height: 8 });
      if (sharp(shot)) seen = Date.now();
      return seen;
    }, { timeout: 30000, interval: 5, what: 'the centre sharp' });
    add('Z centre sharp on screen (polled)', seen - t0);
    await new Promise((res) => setTimeout(res, 500));
    const placed = await probe.run('return window.__tileLog;');
    const keys = await probe.run('return window.__keyLog;');
    const key = keys.find((k) => k.key === '1');
    if (key) {
      add('page: the key comes', key.at - t0);
      if (key.frame) add('page: the frame after the key', key.frame - t0);
    }
    await probe.stop();
    // The first tile that reached the page after the key, and the host's story of it.
    const first = placed.find((e) => e.placed >= t0);
    if (first) {
      add('page: first tile laid over the picture', first.placed - t0);
      if (first.frame) add('page: the frame after it', first.frame - t0);
    }
    const warmed = placed.filter((e) => e.placed < t0).length;
    add('tiles laid before the key (warmed)', warmed);
    const want = first && tileOf(first.src);
    let asked = 0;
    for (const line of readFileSync(log, 'utf8').split('\n')) {
      const f = line.split(' ');
      if (f.length < 3 || !f[f.length - 1].includes('tile=')) continue;
      const at = Number(f[0]) * 1000 - t0;
      if (at < 0) continue;
      if (f[1] === 'request') asked++;
      if (tileOf(f[f.length - 1]) !== want) continue;
      add(`host: first tile ${f[1]}`, at);
    }
    add('host: tiles asked after the key', asked);
  }
} finally {
  await s.close();
}
timeline.print(`After the 1:1 key (ms, median (min–max) of ${runs}; counts where named)`);
