// Pictures in the real program: the start-up photo's pixels, a step onto a neighbour that was
// decoded in advance, the page asking the host for screen-sized renditions of both (never the
// originals, which it would fall back to if the engine refused the fetch), and a truncated file
// that must never show the previous picture under its name. One program start for all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near, sleep } from './lib/index.mjs';
import { STAGE_CENTRE, solidPicture, titleOf } from './lib/viewer-window.mjs';

// Photo-sized JPEGs (larger than the stage, so they are fitted), one solid colour each; the
// truncated one keeps a third of a photo of a colour that is nowhere else.
const photos = [
  { name: 'a.jpg', colour: '#d2463c' },
  { name: 'b.jpg', colour: '#3cb45a' },
];
const TRUNCATED = { name: 'c.jpg', colour: '#3c64d2' };

let s;
let dir;
let id;
let schemeLog;

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  for (const p of [...photos, TRUNCATED]) {
    solidPicture(join(dir, p.name), p.colour, { size: '3000x2000', options: ['-quality', '90'] });
  }
  const whole = readFileSync(join(dir, TRUNCATED.name));
  writeFileSync(join(dir, TRUNCATED.name), whole.subarray(0, Math.floor(whole.length / 3)));
});
after(() => s?.close());

const centre = async () => {
  const g = await s.geometry(id);
  return s.pixel(g.x + STAGE_CENTRE.x, g.y + STAGE_CENTRE.y);
};

const titleBecomes = (title) =>
  waitFor(async () => (await s.title(id)) === title, { timeout: 20000, what: `the title "${title}"` });

test('the start-up photo shows at the stage centre', { timeout: 120000 }, async () => {
  schemeLog = join(s.dir, 'scheme.log');
  s.launch([join(dir, 'a.jpg')], { env: { PELLORY_SCHEME_LOG: schemeLog } });
  id = await waitFor(async () => {
    for (const w of await s.findWindows()) if ((await s.title(w)) === titleOf('a.jpg')) return w;
    return null;
  }, { timeout: 40000, what: 'the window titled for a.jpg' });
  await waitForPagePaint(s, id, { timeout: 40000 });
  await waitFor(async () => near(await centre(), photos[0].colour, 8), { timeout: 20000, what: 'a.jpg on the stage' });
});

test('a step onto the preloaded neighbour shows its pixels', { timeout: 60000 }, async () => {
  assert.ok(id, 'needs the window');
  await s.activate(id);
  // The neighbours are asked for after the first picture has painted: wait for b.jpg's.
  const b = join(dir, 'b.jpg');
  await waitFor(() => schemeRequests().some((r) => r.event === 'answered' && Number(r.url.searchParams.get('w')) > 256 &&
    decodeURIComponent(r.url.pathname.slice(1)) === b), { timeout: 20000, what: 'b.jpg answered as a stage-sized rendition' });
  await s.key('Right');
  await titleBecomes(titleOf('b.jpg'));
  await waitFor(async () => near(await centre(), photos[1].colour, 8), { timeout: 10000, what: 'b.jpg on the stage' });
});

// The host's log of local-file requests: "<time> request <url>" and
// "<time> answered <status> <type> <bytes> <url>".
function schemeRequests() {
  const out = [];
  for (const line of readFileSync(schemeLog, 'utf8').split('\n')) {
    const f = line.split(' ');
    if (f[1] === 'request') out.push({ event: 'request', url: new URL(f[2]) });
    if (f[1] === 'answered') out.push({ event: 'answered', status: Number(f[2]), type: f[3], bytes: Number(f[4]), url: new URL(f[5]) });
  }
  return out;
}

test('the shown picture and its preloaded neighbour come as renditions, never as originals', async () => {
  assert.ok(id, 'needs the window');
  const log = schemeRequests();
  const g = await s.geometry(id);
  for (const p of photos) {
    const path = join(dir, p.name);
    // The path travels as one escaped segment: pellory-file://localhost/%2Ftmp%2F...
    const mine = log.filter((r) => decodeURIComponent(r.url.pathname.slice(1)) === path);
    const what = `${p.name}: ${JSON.stringify(mine.map((r) => `${r.event} ${r.url.search} ${r.bytes ?? ''}`))}`;
    // The list's thumbnails ask for small boxes; the stage for one the size of the stage.
    const stage = mine.filter((r) => r.event === 'answered' && Number(r.url.searchParams.get('w')) > 256);
    assert.ok(stage.length >= 1, `a stage-sized rendition was answered: ${what}`);
    for (const r of stage) {
      assert.equal(r.status, 200, what);
      assert.equal(r.type, 'image/jpeg', what);
      // Smaller than the file: really scaled down, not the original under another name.
      assert.ok(r.bytes > 0 && r.bytes < statSync(path).size, what);
      // No larger than the window in device pixels (the stage is part of it).
      assert.ok(Number(r.url.searchParams.get('w')) <= g.width && Number(r.url.searchParams.get('h')) <= g.height, what);
    }
    assert.deepEqual(mine.filter((r) => r.url.search === ''), [], `no original asked for: ${what}`);
  }
});

test('a truncated photo never shows the previous picture under its name', { timeout: 60000 }, async () => {
  assert.ok(id, 'needs the window');
  await s.key('Right');
  await titleBecomes(titleOf(TRUNCATED.name));
  // The title travels to the window apart from the page's frames: give the frame in flight time
  // to land, then watch a while. The fault left the previous picture there for good.
  await waitFor(async () => !near(await centre(), photos[1].colour, 24), {
    timeout: 5000,
    what: 'the previous picture to leave the stage',
  });
  const seen = [];
  for (let k = 0; k < 20; k++) {
    seen.push(await centre());
    await sleep(100);
  }
  const stale = seen.filter((c) => near(c, photos[1].colour, 24));
  assert.deepEqual(stale, [], `the previous picture at the centre: ${seen.join(' ')}`);
});
