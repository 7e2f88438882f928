// Where the page's start-up time goes, in WebKitGTK: the viewer probe (the shipped program plus
// a line channel) opens the bench's photo under Xvfb; once it shows, the page's own navigation
// timings and the host's request log (stage-sized requests only) are read, as ms from launch.
// WebKitGTK keeps no resource timings for the custom schemes, so the page's module loads and
// fetches show only through these.
//
//   node bench/peers/page-timing.mjs PHOTO [RUNS]     (needs build/tests/PelloryViewerProbe)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';
import { Timeline } from './timeline.mjs';

const photo = process.argv[2];
const runs = Number(process.argv[3] || 3);
if (!photo) throw new Error('usage: node bench/peers/page-timing.mjs PHOTO [RUNS]');

const READ = `
  const nav = performance.getEntriesByType('navigation')[0] || {};
  return { origin: performance.timeOrigin, nav: { start: nav.fetchStart, response: nav.responseEnd, interactive: nav.domInteractive, loaded: nav.domContentLoadedEventEnd } };`;

const timeline = new Timeline();
const add = (name, ms) => timeline.add(name, ms);

const s = await startSession();
try {
  for (let r = 0; r < runs; r++) {
    const log = join(s.dir, `scheme-${r}.log`);
    const t0 = Date.now();
    const probe = new ViewerProbe(s, [photo], { env: { PELLORY_SCHEME_LOG: log } });
    await probe.waitShown('the photo', { timeout: 120000 });
    const t = await probe.run(READ);
    await probe.stop();
    const at = (epochMs) => epochMs - t0;
    add('page navigation starts (index.html asked)', at(t.origin + t.nav.start));
    add('index.html received', at(t.origin + t.nav.response));
    add('DOM interactive', at(t.origin + t.nav.interactive));
    add('DOMContentLoaded done (module scripts ran)', at(t.origin + t.nav.loaded));
    const seen = new Set();
    for (const line of readFileSync(log, 'utf8').split('\n')) {
      const f = line.split(' ');
      if (f.length < 3) continue;
      const box = /[?&]w=(\d+)/.exec(f[f.length - 1]);
      if (box && Number(box[1]) <= 256) continue; // the list's thumbnails
      if (seen.has(f[1])) continue;
      seen.add(f[1]);
      add(`host: ${f[1]}`, at(Number(f[0]) * 1000));
    }
  }
} finally {
  await s.close();
}
timeline.print(`Event (ms from launch, median (min–max) of ${runs})`);
