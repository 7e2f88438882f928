// Two or more builds of ours side by side in WebKitGTK, interleaved launch by launch: when the
// page's module scripts have run (from the page's navigation start, and from launch) and when it
// asked for its start-up file's folder (from launch; the page's own navigation timing and marks), and a step onto a preloaded
// neighbour (our synchronous work, and the time to the second frame after it). Reads the page
// through the viewer probe of each build, with whichever state getters that build's page has.
//
//   node bench/peers/page-builds.mjs FOLDER_OF_PHOTOS RUNS NAME=BUILD_DIR NAME=BUILD_DIR ...
//   (each BUILD_DIR holds tests/PelloryViewerProbe)
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { execSync } from 'node:child_process';
import { startSession, sleep, waitFor } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';

const [folder, runsArg, ...specs] = process.argv.slice(2);
if (!folder || !specs.length) throw new Error('usage: node bench/peers/page-builds.mjs FOLDER RUNS NAME=BUILD_DIR ...');
const runs = Number(runsArg || 5);
const builds = specs.map((s) => {
  const [name, dir] = s.split('=');
  return { name, dir };
});
const first = readdirSync(folder).filter((n) => /\.(jpe?g|png|webp)$/i.test(n)).sort()[0];

// The folder's state in either form of the page: getters, or the module's own variables.
const FOLDER = `const st = m.folderState ? m.folderState() : m;`;
const SHOWN = `
  const m = await import('pellory://app/main.js');
  ${FOLDER}
  const photo = document.getElementById('photo');
  return st.index >= 0 && !photo.hidden && photo.style.visibility === 'visible';`;
const READ = `
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const asked = performance.getEntriesByName('list:asked')[0];
  return { origin: performance.timeOrigin, start: nav.fetchStart, loaded: nav.domContentLoadedEventEnd, asked: asked ? asked.startTime : null };`;
const frames = 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';
const STEP = `
  const m = await import('pellory://app/main.js');
  ${FOLDER}
  const ready = () => m.picturesState().entries.filter((e) => e.state === 'ready').length;
  for (let i = 0; i < 200 && ready() < Math.min(3, st.files.length); i++) await new Promise((r) => setTimeout(r, 100));
  const preloaded = ready();
  const t0 = performance.now();
  m.step(1);
  const t1 = performance.now();
  ${frames}
  return { preloaded, work: t1 - t0, frame: performance.now() - t0 };`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (xs) => (xs.length ? `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})` : 'n/a');

const figures = ['page asked → module scripts ran', 'launch → module scripts ran', 'launch → start-up folder asked', 'step: our work', 'step → second frame'];
const seen = new Map(builds.map((b) => [b.name, Object.fromEntries(figures.map((f) => [f, []]))]));
let notPreloaded = 0;
const s = await startSession();
try {
  for (let r = 0; r < runs; r++) {
    for (const b of builds) {
      process.env.PELLORY_BUILD_DIR = b.dir;
      const t0 = Date.now();
      const probe = new ViewerProbe(s, [join(folder, first)]);
      await waitFor(async () => (await probe.run(SHOWN)) || null, { timeout: 120000, what: `${b.name}: the first photo` });
      const t = await probe.run(READ);
      const row = seen.get(b.name);
      row['page asked → module scripts ran'].push(t.loaded - t.start);
      row['launch → module scripts ran'].push(t.origin + t.loaded - t0);
      if (t.asked != null) row['launch → start-up folder asked'].push(t.origin + t.asked - t0);
      await sleep(2000);
      const step = await probe.run(STEP);
      if (step.preloaded < 3) notPreloaded++;
      row['step: our work'].push(step.work);
      row['step → second frame'].push(step.frame);
      await probe.stop();
    }
  }
} finally {
  await s.close();
}
const load = execSync('uptime').toString().trim();
console.log(`ms, median (min–max) of ${runs} launches each, interleaved; ${load}\n`);
console.log(`| figure | ${builds.map((b) => b.name).join(' | ')} |\n|---|${builds.map(() => '---|').join('')}`);
for (const f of figures) console.log(`| ${f} | ${builds.map((b) => fmt(seen.get(b.name)[f])).join(' | ')} |`);
if (notPreloaded) console.log(`\n${notPreloaded} step(s) started before three pictures were decoded.`);
