// Panning at 1:1 across a photo in the real program (WebKitGTK under Xvfb, through the viewer
// probe): the view moves SPEED CSS pixels a frame from the left edge to the right, along the
// middle, as a steady drag would. Measured in the page, frame by frame:
//   - frame times: the interval between animation frames (p50, p95, max), for the program as it
//     pans, with nothing else in the page's way;
//   - coarse time: the time during which some tile the view wants at 1:1 was not shown yet (the
//     picture under it shows through: a coarser rendition, never a blank), and its share of the
//     pan.
// Each run starts a fresh program on PHOTO, waits SETTLE ms after it shows, zooms to 1:1.
//
//   node bench/peers/pan.mjs PHOTO [RUNS]   (SPEED=24 SETTLE=2000; needs build/tests/PelloryViewerProbe)
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';

const photo = process.argv[2];
const runs = Number(process.argv[3] || 3);
const speed = Number(process.env.SPEED || 24);
const settle = Number(process.env.SETTLE || 2000);
if (!photo) throw new Error('usage: node bench/peers/pan.mjs PHOTO [RUNS]');

const PAN = `
  const m = await import('pellory://app/main.js');
  const view = await import('pellory://app/stage-view.js');
  m.applyActual();
  // Let the tiles of the first view come, so that the pan starts from a sharp picture.
  const t0 = performance.now();
  while (performance.now() - t0 < 5000) {
    const t = m.tilesState();
    if (t.wanted > 0 && t.shown >= t.wanted && t.loading === 0) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const st = m.stageSize();
  const { scale } = m.viewState();
  const natural = m.pictureSize();
  const start = { scale, tx: 0, ty: (st.h - natural.h * scale) / 2 };
  const end = st.w - natural.w * scale; // tx at the right edge
  view.setView(start, 'pan');
  const frames = [];
  let coarseMs = 0;
  let coarseFrames = 0;
  await new Promise((done) => {
    let last = performance.now();
    let tx = 0;
    const step = (now) => {
      frames.push(now - last);
      const t = m.tilesState();
      if (t.shown < t.wanted) {
        coarseMs += now - last;
        coarseFrames++;
      }
      last = now;
      if (tx <= end) return done();
      tx = Math.max(end, tx - ${speed});
      view.setView({ scale, tx, ty: start.ty }, 'pan');
      requestAnimationFrame(step);
    };
    requestAnimationFrame((now) => { last = now; requestAnimationFrame(step); });
  });
  return { frames: frames.slice(1), coarseMs, coarseFrames, distance: -end };`;

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const median = (xs) => pct(xs, 50);
const range = (xs) => `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;

const rows = { p50: [], p95: [], max: [], frames: [], pan: [], coarse: [], share: [] };
const s = await startSession();
try {
  for (let r = 0; r < runs; r++) {
    const probe = new ViewerProbe(s, [photo]);
    await probe.waitShown('the photo', { timeout: 120000 });
    await new Promise((res) => setTimeout(res, settle));
    const out = await probe.request({ js: PAN, window: 1 }, { timeout: 120000 });
    await probe.stop();
    const total = out.frames.reduce((a, b) => a + b, 0);
    rows.p50.push(pct(out.frames, 50));
    rows.p95.push(pct(out.frames, 95));
    rows.max.push(Math.max(...out.frames));
    rows.frames.push(out.frames.length);
    rows.pan.push(total);
    rows.coarse.push(out.coarseMs);
    rows.share.push((100 * out.coarseMs) / total);
    console.error(`run ${r + 1}: ${out.frames.length} frames over ${out.distance} px`);
  }
} finally {
  await s.close();
}
console.log(`| Pan at 1:1, ${speed} CSS px a frame (median (min–max) of ${runs} runs) | |\n|---|---|`);
console.log(`| frame time p50, ms | ${range(rows.p50)} |`);
console.log(`| frame time p95, ms | ${range(rows.p95)} |`);
console.log(`| longest frame, ms | ${range(rows.max)} |`);
console.log(`| frames | ${range(rows.frames)} |`);
console.log(`| the whole pan, ms | ${range(rows.pan)} |`);
console.log(`| coarse time (a wanted tile not shown yet), ms | ${range(rows.coarse)} |`);
console.log(`| coarse share of the pan, % | ${range(rows.share)} |`);
