// A step onto a preloaded neighbour, timed inside the page in WebKitGTK: our own work (the
// synchronous step: picture swap, layout, counter, title, status, active row) and the time to
// the second animation frame after it (the frame that shows it has been produced), against the
// engine's floor measured the same way for a change that only hides the picture.
//
//   node bench/peers/step-timing.mjs FOLDER_OF_PHOTOS [STEPS]   (build/tests/PelloryViewerProbe)
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, sleep } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';

const folder = process.argv[2];
const steps = Number(process.argv[3] || 9);
if (!folder) throw new Error('usage: node bench/peers/step-timing.mjs FOLDER [STEPS]');
const first = readdirSync(folder).filter((n) => /\.(jpe?g|png|webp)$/i.test(n)).sort()[0];

const frames = 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';
const STEP = `
  const m = await import('pellory://app/main.js');
  const ready = () => m.picturesState().entries.filter((e) => e.state === 'ready').length;
  for (let i = 0; i < 200 && ready() < Math.min(3, m.folderState().files.length); i++) await new Promise((r) => setTimeout(r, 100));
  const preloaded = ready();
  const t0 = performance.now();
  m.step(1);
  const t1 = performance.now();
  ${frames}
  return { preloaded, work: t1 - t0, frame: performance.now() - t0 };`;
const FLOOR = `
  const p = document.getElementById('photo');
  const t0 = performance.now();
  p.style.visibility = p.style.visibility === 'hidden' ? 'visible' : 'hidden';
  ${frames}
  const floor = performance.now() - t0;
  p.style.visibility = 'visible';
  ${frames}
  return { floor };`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;

const s = await startSession();
const work = [], frame = [], floor = [];
let notPreloaded = 0;
try {
  const probe = new ViewerProbe(s, [join(folder, first)]);
  await probe.waitShown('the first photo', { timeout: 120000 });
  for (let i = 0; i < steps; i++) {
    const f = await probe.run(FLOOR);
    floor.push(f.floor);
    const r = await probe.run(STEP);
    if (r.preloaded < 3) notPreloaded++;
    work.push(r.work);
    frame.push(r.frame);
    await sleep(500);
  }
  await probe.stop();
} finally {
  await s.close();
}
console.log(`| ms, median (min–max) of ${steps} | value |\n|---|---|`);
console.log(`| our step (synchronous work) | ${fmt(work)} |`);
console.log(`| step → second frame after it | ${fmt(frame)} |`);
console.log(`| engine floor: hide the picture → second frame after it | ${fmt(floor)} |`);
if (notPreloaded) console.log(`\n${notPreloaded} step(s) started before three pictures were decoded.`);
