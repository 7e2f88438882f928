// Linked windows: how long after the leading window sends a view change the other window has
// carried it out (its transform set) and has painted it (its next animation frame), in the real
// program (the viewer probe, WebKitGTK under Xvfb + openbox). Real key presses ("+" and "-") and
// drags in the leader; both clocks are the machine's (performance.timeOrigin + now()).
// Reproduce: node bench/link/run.mjs   (COUNT=40 changes of each kind by default)
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';

const COUNT = Number(process.env.COUNT || 40);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const row = (what, xs) =>
  `| ${what} | ${xs.length} | ${median(xs).toFixed(2)} | ${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)} |`;

const s = await startSession();
const probe = new ViewerProbe(s, []);
try {
  const pics = join(s.dir, 'pics');
  mkdirSync(pics);
  for (const [name, size] of [['a.jpg', '6000x4000'], ['b.jpg', '4000x3000']]) {
    execFileSync('convert', ['-size', size, 'gradient:orange-navy', '-quality', '90', join(pics, name)]);
  }
  await probe.request({ window: 1, js: 'return null;' }, { timeout: 90000 }).catch(() => {});
  await waitFor(async () => {
    try {
      return await probe.run(`const m = await import('pellory://app/main.js'); await m.openPath(${JSON.stringify(join(pics, 'a.jpg'))}); return true;`);
    } catch {
      return false;
    }
  }, { timeout: 90000, what: 'the first window' });
  await probe.run(`await window.pellory.invoke('new_window', { path: ${JSON.stringify(join(pics, 'b.jpg'))} }); return null;`);
  await waitFor(async () => (await probe.windows()).length === 2, { what: 'a second window', timeout: 60000 });
  await waitFor(async () => {
    try {
      return await probe.run(`const m = await import('pellory://app/main.js'); return m.folderState().index >= 0;`, 2);
    } catch {
      return false;
    }
  }, { what: 'the second page', timeout: 90000 });
  const [leader] = await s.findWindows({ name: 'a\\.jpg' });
  await s.activate(leader);
  await s.key('l');
  await waitFor(async () => probe.run(`return (await (await import('pellory://app/main.js')).dailyTools()).isLinked();`, 2), { what: 'linked' });

  const g = await s.geometry(leader);
  for (let i = 0; i < COUNT; i++) {
    await s.key(i % 2 ? 'minus' : 'plus');
    await sleep(120);
  }
  // Drags: 10 px moves with the button held, one view change each.
  await s.key('1');
  await sleep(300);
  await s.xdotool('mousemove', '--sync', g.x + 400, g.y + 400);
  await s.xdotool('mousedown', '1');
  for (let i = 0; i < COUNT; i++) {
    await s.xdotool('mousemove', '--sync', g.x + 400 + ((i % 20) - 10) * 10, g.y + 400);
    await sleep(60);
  }
  await s.xdotool('mouseup', '1');
  await sleep(500);

  const delays = await probe.run(`return (await (await import('pellory://app/main.js')).dailyTools()).linkDelays();`, 2);
  const applied = delays.map((d) => d.applied);
  const painted = delays.filter((d) => d.painted != null).map((d) => d.painted);
  const load = execFileSync('uptime').toString().trim();
  console.log(`Linked windows: delay from the leader's send to the follower, ms (${delays.length} changes: ${COUNT} zoom keys, ${COUNT} drag moves)`);
  console.log('');
  console.log('| | changes | median | min–max |');
  console.log('|---|---|---|---|');
  console.log(row('follower\'s view set', applied));
  console.log(row('follower\'s next frame', painted));
  console.log('');
  console.log(`One frame at 60 Hz: 16.7 ms. Load: ${load}`);
} finally {
  await probe.stop();
  await s.close();
}
