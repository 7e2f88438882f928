// Linked windows in the real program: two windows of the viewer probe, linked with the L key;
// a zoom, a pan (a real drag) and a step in one are followed by the other, relative to its own
// picture; the delay from the leader's send to the follower's next frame is printed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 180000 };
let s;
let probe;
let pics;
let leader;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  execFileSync('convert', ['-size', '3000x2000', 'gradient:orange-navy', '-quality', '90', join(pics, 'a.jpg')]);
  execFileSync('convert', ['-size', '1500x1000', 'gradient:green-black', join(pics, 'b.png')]);
  execFileSync('convert', ['-size', '900x600', 'xc:gray', join(pics, 'c.png')]);
  probe = new ViewerProbe(s, [join(pics, 'a.jpg')]);
  leader = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, { timeout: 60000 });
  await probe.waitShown('the first window', { timeout: 90000, name: 'a.jpg' });
  await s.activate(leader);
  await s.key('ctrl+n'); // a second window on the same photo
  await waitFor(async () => (await probe.windows()).length === 2, { what: 'the second window', timeout: 60000 });
  await probe.waitShown('the second window', { window: 2, timeout: 90000, name: 'a.jpg' });
  await s.activate(leader);
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

const view = (w) => probe.run(`const m = await import('pellory://app/main.js');
  const v = m.viewState(); const st = m.stageSize();
  return { ...v, stage: st, fit: Math.min(1, st.w / v.content.w, st.h / v.content.h), index: m.folderState().index,
    linked: (await m.dailyTools()).isLinked(), delays: (await m.dailyTools()).linkDelays() };`, w);
// The picture point (0..1) at the stage's centre.
const centre = (v) => [(v.stage.w / 2 - v.tx) / (v.content.w * v.scale), (v.stage.h / 2 - v.ty) / (v.content.h * v.scale)];
const close = (a, b, eps = 1e-3) => Math.abs(a - b) <= eps;

async function key(k) {
  await s.activate(leader);
  await s.key(k);
}

test('L links both windows; a zoom, a pan and a step are followed', LONG, async () => {
  await key('l');
  await waitFor(async () => (await view(2)).linked, { what: 'the second window linked' });

  await key('plus');
  await key('plus');
  const zoomed = await waitFor(async () => {
    const [a, b] = [await view(1), await view(2)];
    return close(a.scale / a.fit, 1.25 * 1.25) && close(b.scale / b.fit, a.scale / a.fit) ? [a, b] : null;
  }, { what: 'both zoom steps followed' });
  assert.equal(zoomed[1].fitMode, false);

  // A real drag in the leader: the same picture point comes to the follower's centre.
  const g = await s.geometry(leader);
  const a0 = await view(1);
  const x = g.x + Math.round(a0.stage.w / 2);
  const y = g.y + 40 + Math.round(a0.stage.h / 2);
  await s.xdotool('mousemove', '--sync', x, y);
  await s.xdotool('mousedown', '1');
  for (let i = 1; i <= 10; i++) {
    await s.xdotool('mousemove', '--sync', x - 12 * i, y - 6 * i);
    await sleep(30);
  }
  await s.xdotool('mouseup', '1');
  const panned = await waitFor(async () => {
    const [a, b] = [await view(1), await view(2)];
    const [ca, cb] = [centre(a), centre(b)];
    return ca[0] > 0.5 + 0.01 && close(ca[0], cb[0]) && close(ca[1], cb[1]) ? [a, b] : null;
  }, { what: 'the pan followed' });
  assert.ok(close(centre(panned[1])[0], centre(panned[0])[0]));

  await key('Right');
  await waitFor(async () => (await view(1)).index === 1 && (await view(2)).index === 1, { what: 'both stepped' });
  await key('Right');
  await waitFor(async () => (await view(2)).index === 2, { what: 'the follower stepped again' });
  await sleep(500);
  assert.equal((await view(2)).index, 2, 'one step each, none echoed back');
  assert.equal((await view(1)).index, 2);

  const delays = (await view(2)).delays;
  const painted = delays.map((d) => d.painted).filter((d) => d != null).sort((a, b) => a - b);
  assert.ok(painted.length >= 5, JSON.stringify(delays));
  const median = painted[painted.length >> 1];
  console.log(`# follower's next frame after the leader's send: median ${median.toFixed(1)} ms, ` +
    `${painted[0].toFixed(1)}–${painted[painted.length - 1].toFixed(1)} ms over ${painted.length} changes`);
});

test('unlinked by L again: the other window no longer follows', LONG, async () => {
  await key('l');
  await waitFor(async () => !(await view(2)).linked, { what: 'the second window unlinked' });
  const before = (await view(2)).index;
  await key('Right');
  await waitFor(async () => (await view(1)).index !== before, { what: 'the leader stepped' });
  await sleep(800);
  assert.equal((await view(2)).index, before);
});
