// The start-up picture the host draws before the page can: it shows where the page will show the
// photo, before the page has painted, and the page's own picture takes its place on the same
// pixels, turned as the file says (the edges of the photo and of bands inside it stay put across
// the hand-over). "Next" pressed during it shows the next photo at once, drawn by the host, and
// still reaches the page, which shows the same photo once ready. A window
// resized during it shows it fitted again, where the page will fit its own. One session.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near, rgb, sleep } from './lib/index.mjs';

const PRODUCT = 'Pellory Image Viewer';
const titleOf = (name) => `${name} — ${PRODUCT}`;

// Shown as 3000×2000 on a 1000×754 stage: a third of its size, 666.67 px high, top edge at 83.67 in the
// window (toolbar 40 + 43.67): fractional edges, where a misplaced copy would show first.
const A = '#d2463c'; // the ground
const B = '#3c64d2'; // a vertical band, image x 1200..1799
const C = '#3cb45a'; // a horizontal band, image y 800..1199
const DARK = '#141416'; // what is around the photo: the window, or the page's stage

let s;
let dir;

// An EXIF block saying "turn 90° clockwise to show" (orientation 6), as a camera held upright
// writes it, inserted after the JPEG's start marker.
function withOrientation6(jpeg) {
  const tiff = Buffer.from([
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, // little-endian, first directory at 8
    0x01, 0x00, // one entry
    0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // Orientation = 6
    0x00, 0x00, 0x00, 0x00, // no next directory
  ]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  mkdirSync(dir, { recursive: true });
  const draw = ['-size', '3000x2000', `xc:${A}`, '-fill', B, '-draw', 'rectangle 1200,0 1799,1999',
    '-fill', C, '-draw', 'rectangle 0,800 2999,1199'];
  execFileSync('convert', [...draw, '-quality', '92', join(dir, 'b.jpg')]);
  // The start-up file is stored on its side: the host's picture must turn it as the page does.
  execFileSync('convert', [...draw, '-rotate', '-90', '-quality', '92', join(dir, 'a.jpg')]);
  writeFileSync(join(dir, 'a.jpg'), withOrientation6(readFileSync(join(dir, 'a.jpg'))));
});
after(() => s?.close());

// "<unix s.µs> <event> <detail>" lines of the host's request log.
function logLines(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [t, event, ...rest] = line.split(' ');
    return { t: Number(t) * 1000, event, detail: rest.join(' ') };
  });
}

// The colour of the palette nearest to `hex`.
function nearest(hex) {
  const c = rgb(hex);
  let best = null;
  for (const name of [A, B, C, DARK]) {
    const p = rgb(name);
    const d = (c[0] - p[0]) ** 2 + (c[1] - p[1]) ** 2 + (c[2] - p[2]) ** 2;
    if (!best || d < best.d) best = { name, d };
  }
  return best.name;
}

// Where the colour changes along a line of pixels: [index, from, to] for each change.
function changes(colours) {
  const out = [];
  let last = nearest(colours[0]);
  colours.forEach((hex, i) => {
    const now = nearest(hex);
    if (now !== last) out.push([i, last, now]);
    last = now;
  });
  return out;
}

// A column through the ground and the horizontal band (window x 200) and a row through the
// ground and the vertical band (window y 200), from the window's top left corner.
async function edges(id) {
  const g = await s.geometry(id);
  const column = await s.capture({ x: g.x + 200, y: g.y + 40, width: 1, height: 754 });
  const row = await s.capture({ x: g.x, y: g.y + 200, width: 1000, height: 1 });
  return {
    column: changes(Array.from({ length: column.height }, (_, k) => column.at(0, k))).map(([i, ...c]) => [i + 40, ...c]),
    row: changes(Array.from({ length: row.width }, (_, k) => row.at(k, 0))),
  };
}

// Starts the program on a.jpg and waits for the host's picture: the window is the active one
// then (the window manager focuses a new window), which is quicker to find than a search.
async function launchToPicture(log) {
  const proc = s.launch([join(dir, 'a.jpg')], { env: { PELLORY_SCHEME_LOG: log } });
  await waitFor(() => logLines(log).some((l) => l.event === 'start-picture-shown'), {
    timeout: 40000, interval: 10, what: 'the host\'s start-up picture',
  });
  return proc;
}

const endOf = (log) => logLines(log).find((l) => l.event.startsWith('start-picture-ended'));

test('the host draws the start-up photo first, and the page takes over on the same pixels', { timeout: 120000 }, async () => {
  // The host's picture is up for about a second: under load the page may end it before the
  // screen is read, so a start may be tried again.
  let drawn = null;
  let proc;
  let id;
  let log;
  for (let attempt = 1; attempt <= 3 && !drawn; attempt++) {
    log = join(s.dir, `first-${attempt}.log`);
    proc = await launchToPicture(log);
    id = await s.activeWindow();
    const g = await s.geometry(id);
    if (near(await s.pixel(g.x + 700, g.y + 300), A, 24)) {
      const seen = await edges(id);
      const taken = Date.now();
      const end = endOf(log);
      if (!end || end.t > taken) drawn = { seen };
    }
    if (!drawn) await proc.stop();
  }
  assert.ok(drawn, 'the host\'s picture was read from the screen in one of three starts');

  const ended = await waitFor(() => endOf(log), { timeout: 40000, what: 'the host\'s picture to go' });
  assert.equal(ended.detail, 'page', 'it went on the page\'s word, not on a timeout or input');
  await waitForPagePaint(s, id, { timeout: 40000 });
  await waitFor(async () => (await s.title(id)) === titleOf('a.jpg'), { timeout: 20000, what: 'the title' });
  await sleep(500);
  const paged = await edges(id);
  // Where the page puts the photo's edges and bands: exactly where the host drew them.
  assert.deepEqual(drawn.seen.column.map((c) => c.slice(1)), [[DARK, A], [A, C], [C, A], [A, DARK]], JSON.stringify(drawn.seen));
  assert.deepEqual(drawn.seen.row.map((c) => c.slice(1)), [[A, B], [B, A]], JSON.stringify(drawn.seen));
  assert.deepEqual(paged.column.map((c) => c.slice(1)), drawn.seen.column.map((c) => c.slice(1)), JSON.stringify(paged));
  assert.deepEqual(paged.row.map((c) => c.slice(1)), drawn.seen.row.map((c) => c.slice(1)), JSON.stringify(paged));
  // Not a pixel off: a jump of one shows on every edge of the photo.
  assert.deepEqual(paged, drawn.seen, JSON.stringify({ host: drawn.seen, page: paged }));
  await proc.stop();
});

test('"next" during the host\'s picture shows the next photo at once, and the page takes the key once ready', { timeout: 240000 }, async () => {
  // On a busy machine the key may come too late to be kept (the page was up) or reach no window
  // yet (not focused): such a start proves nothing either way and is made again, three at most.
  const tries = [];
  let proc = null;
  let log;
  let shownNext = null;
  try {
    for (let attempt = 1; attempt <= 3 && !shownNext; attempt++) {
      if (proc) await proc.stop();
      log = join(s.dir, `next-${attempt}.log`);
      proc = await launchToPicture(log);
      // The window manager gives a new window the focus: the key goes to it.
      await s.key('Right');
      await waitFor(() => endOf(log) || logLines(log).some((l) => l.event === 'start-picture-shown' && l.detail.endsWith('/b.jpg')), {
        timeout: 20000, interval: 10, what: 'the host\'s picture of the next photo, or the page\'s',
      }).catch(() => null);
      const events = logLines(log).map((l) => l.event);
      shownNext = logLines(log).find((l) => l.event === 'start-picture-shown' && l.detail.endsWith('/b.jpg')) ?? null;
      // Kept while the host's photo was up, the key must have shown the next one.
      if (!shownNext) {
        assert.ok(!events.includes('start-picture-stepped') || events.includes('start-picture-ended'),
          'the key was taken for a step and nothing showed');
        tries.push(events.includes('input-held') ? 'the page ended the picture first' : 'the key was not kept');
      }
    }
    assert.ok(shownNext, `the host showed the next photo in one of three starts: ${JSON.stringify(tries)}`);
    const id = await waitFor(async () => (await s.findWindows({ pid: proc.pid }))[0], { timeout: 20000, what: 'the window' });
    assert.equal(await s.title(id), titleOf('b.jpg'), 'titled as the page will');
    const ended = await waitFor(() => endOf(log), { timeout: 40000, what: 'the host\'s picture to go' });
    // The picture stays until the page shows what the key asked for.
    assert.equal(ended.detail, 'page', 'it went on the page\'s word, not on the key');
    assert.ok(shownNext.t < ended.t);
    await waitForPagePaint(s, id, { timeout: 40000 });
    await waitFor(async () => (await s.title(id)) === titleOf('b.jpg'), { timeout: 20000, what: 'the step by the early key' });
    await sleep(1000);
    await s.key('Left');
    await waitFor(async () => (await s.title(id)) === titleOf('a.jpg'), { timeout: 20000, what: 'the step back by key' });
  } finally {
    await proc?.stop(); // the next start must be the program's first again
  }
});

test('the host\'s picture is fitted again when the window changes size before the page is ready', { timeout: 120000 }, async () => {
  // 900×700 leaves a 620×634 stage; the photo (3000×2000 as shown) fits its width there.
  const W = 900;
  const H = 700;
  const scale = Math.min((W - 280) / 3000, (H - 66) / 2000);
  const top = 40 + (H - 66 - 2000 * scale) / 2;
  const want = [top, top + 800 * scale, top + 1200 * scale, top + 2000 * scale];
  let log;
  let proc;
  let seen = null;
  for (let attempt = 1; attempt <= 3 && !seen; attempt++) {
    log = join(s.dir, `resize-${attempt}.log`);
    proc = await launchToPicture(log);
    const id = await s.activeWindow();
    await s.resize(id, W, H);
    const refitted = await waitFor(() => logLines(log).find((l) => l.event === 'start-picture-refitted' || l.event.startsWith('start-picture-ended')),
      { timeout: 20000, interval: 10, what: 'the picture refitted or gone' });
    const g = await s.geometry(id);
    if (refitted.event === 'start-picture-refitted' && g.width === W && g.height === H) {
      // A column through the ground and the horizontal band (window x 100), read while the
      // page has not painted yet.
      // The refitted picture is drawn with the window's next frame.
      await sleep(200);
      const column = await s.capture({ x: g.x + 100, y: g.y + 40, width: 1, height: H - 66 });
      const toolbar = await s.pixel(g.x + g.width - 4, g.y + 20);
      if (!near(toolbar, '#1e1e24') && !endOf(log)) {
        seen = changes(Array.from({ length: column.height }, (_, k) => column.at(0, k))).map(([i, ...c]) => [i + 40, ...c]);
      }
    }
    if (!seen) await proc.stop();
  }
  assert.ok(seen, 'the refitted picture was read from the screen in one of three starts');
  // The photo's edges and the band's where the page puts them for the new size, give or take
  // the pixel an edge straddles.
  assert.deepEqual(seen.map((c) => c.slice(1)), [[DARK, A], [A, C], [C, A], [A, DARK]], JSON.stringify(seen));
  seen.forEach(([at], k) => assert.ok(Math.abs(at - want[k]) <= 1, `edge ${k} at ${at}, want ${want[k]}: ${JSON.stringify(seen)}`));
  const ended = await waitFor(() => endOf(log), { timeout: 40000, what: 'the host\'s picture to go' });
  assert.equal(ended.detail, 'page', 'it went on the page\'s word, not on the resize');
  await proc.stop();
});
