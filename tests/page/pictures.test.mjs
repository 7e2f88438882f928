// Pictures on the stage: renditions laid out at the original's size and swapped for the original
// on zoom, neighbours preloaded in the direction of travel (never a remote file unless allowed),
// abandoned loads, the last key winning, the image loading before its folder is listed, and a
// truncated file never showing the previous picture.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { basename } from 'node:path';
import { startPageEnv, delayed, listDir, contentVersion } from './lib/index.mjs';
import { png, openHosted, openAndWait, settled, frames, state, chrome } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const RED = [200, 30, 30, 255];
const GREEN = [30, 200, 30, 255];

// Rendition requests (those with a box larger than a thumbnail's) as "name WxH", in order.
function renditionLog(page) {
  const log = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!url.pathname.startsWith('/__file/') || !url.searchParams.has('w')) return;
    if (Number(url.searchParams.get('w')) <= 256) return;
    log.push(`${basename(decodeURIComponent(url.pathname.slice('/__file/'.length)))} ${url.searchParams.get('w')}x${url.searchParams.get('h')}`);
  });
  return log;
}

const names = (log) => log.map((line) => line.split(' ')[0]);

// Waits until nothing is loading and the held pictures have not changed for a while (preloads
// start one frame after the picture is painted, so "nothing loading" alone comes too early).
async function quiet(v) {
  let last = '';
  for (let i = 0; i < 100; i++) {
    const now = JSON.stringify(await v.withMain((m) => m.picturesState()));
    if (now === last && !now.includes('"loading"')) return JSON.parse(now);
    last = now;
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`pictures never settled: ${last}`);
}

const held = (s) => s.entries.filter((e) => e.state === 'ready').map((e) => basename(e.key)).sort();

test('a rendition is asked for the stage in device pixels and laid out at the original size', async () => {
  const root = env.fixtures({ 'big.png': png(2000, 1500, RED), 'big.png.rendition': png(800, 600, GREEN) });
  // The zoom reads in device pixels: 100 % is one image pixel on one device pixel.
  for (const row of [
    { ratio: 1, box: '1000x600', zoom: '40%' },
    { ratio: 2, box: '2000x1200', zoom: '80%' },
  ]) {
    const v = await openHosted(env, { deviceScaleFactor: row.ratio });
    const log = renditionLog(v.page);
    await openAndWait(v, `${root}/big.png`);
    assert.deepEqual(log, [`big.png ${row.box}`], `ratio ${row.ratio}`);
    const s = await state(v);
    assert.equal(s.scale, 0.4, 'fitted by the original size: min(1000 / 2000, 600 / 1500)');
    const c = await chrome(v.page);
    assert.equal(c.dims, '2000 × 1500');
    assert.equal(c.zoom, row.zoom);
    const photo = await v.page.evaluate(() => {
      const p = document.getElementById('photo');
      const layer = document.getElementById('picture');
      return { w: layer.style.width, h: layer.style.height, natural: p.naturalWidth, src: p.getAttribute('src') };
    });
    assert.equal(photo.w, '2000px');
    assert.equal(photo.h, '1500px');
    assert.equal(photo.natural, 800, 'the element holds the rendition');
    assert.match(photo.src, /^blob:/);
    await v.close();
  }
});

// This server cuts no tiles of these files (no .tile fixture): the page falls back to the original,
// as it does for the kinds the host cannot cut. With tiles: tiles.test.mjs.
test('zooming past the rendition swaps in the original without moving the picture', async () => {
  const root = env.fixtures({ 'big.png': png(2000, 1500, RED), 'big.png.rendition': png(800, 600, GREEN) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/big.png`);
  const original = `${env.fileUrl(`${root}/big.png`)}?v=${contentVersion(`${root}/big.png`)}`;

  // Up to the rendition's own resolution nothing more is fetched.
  await v.withMain((m) => m.zoomTo(0.4, 0, 0));
  await frames(v.page, 3);
  assert.match(await v.page.getAttribute('#photo', 'src'), /^blob:/);

  const before = await v.withMain((m) => {
    m.zoomTo(0.8, 100, 100);
    const layer = document.getElementById('picture');
    return { transform: layer.style.transform, width: layer.style.width, scale: m.viewState().scale };
  });
  await v.page.waitForFunction((url) => document.getElementById('photo').getAttribute('src') === url, original);
  const afterSwap = await v.page.evaluate(() => {
    const p = document.getElementById('photo');
    const layer = document.getElementById('picture');
    return { transform: layer.style.transform, width: layer.style.width, natural: p.naturalWidth, visibility: p.style.visibility };
  });
  assert.equal(before.width, '2000px', 'laid out at the original size');
  assert.equal(afterSwap.transform, before.transform, 'same place and scale');
  assert.equal(afterSwap.width, before.width);
  assert.equal(afterSwap.visibility, 'visible');
  assert.equal(afterSwap.natural, 2000);
  assert.equal((await chrome(v.page)).dims, '2000 × 1500');
  // The rendition is released once the original shows: one picture held for the file.
  const held = await quiet(v);
  assert.deepEqual(held.entries.map((e) => e.url), [original]);
  await v.close();
});

test('1:1 on a rendition shows the original; a stage that grows in fit mode asks a larger rendition', async () => {
  const root = env.fixtures({
    'one/big.png': png(2000, 1500, RED),
    'one/big.png.rendition': png(800, 600, GREEN),
    'two/big.png': png(2000, 1500, RED),
    'two/big.png.rendition': png(800, 600, GREEN),
  });
  const v = await openHosted(env);
  const log = renditionLog(v.page);
  await openAndWait(v, `${root}/one/big.png`);
  await v.withMain((m) => m.applyActual());
  await v.page.waitForFunction(() => document.getElementById('photo').naturalWidth === 2000);
  assert.equal((await state(v)).scale, 1);
  // Back to fit in a larger stage: the original held is fine enough, nothing more is fetched.
  await v.withMain((m) => m.applyFit());
  await v.page.setViewportSize({ width: 1780, height: 1066 });
  await frames(v.page, 3);
  await quiet(v);
  assert.deepEqual(log, ['big.png 1000x600']);

  // Another file in the small stage, then the stage grows: one larger rendition, asked once
  // (this server answers the same small one again; that must not ask again and again).
  await v.page.setViewportSize({ width: 1280, height: 666 });
  await openAndWait(v, `${root}/two/big.png`);
  log.length = 0;
  await v.page.setViewportSize({ width: 1780, height: 1066 });
  await frames(v.page, 3);
  await quiet(v);
  assert.deepEqual(log, ['big.png 1500x1000'], 'the stage is 1500 × 1000 now');
  assert.match(await v.page.getAttribute('#photo', 'src'), /^blob:/, 'no original in fit mode');
  await v.close();
});

// Seven files a…g, opened on c; each row presses a key (or clicks a row) and lists the renditions
// fetched after it, in order, and the pictures held once all is quiet.
const STEPS = [
  { key: 'ArrowRight', shows: 'd', fetched: ['e'], held: ['c', 'd', 'e'] },
  { key: 'ArrowLeft', shows: 'c', fetched: ['b'], held: ['b', 'c', 'd'] },
  { key: 'ArrowLeft', shows: 'b', fetched: ['a'], held: ['a', 'b', 'c'] },
  { key: 'ArrowLeft', shows: 'a', fetched: ['g'], held: ['a', 'b', 'g'], why: 'wraps to the end' },
  { key: 'ArrowLeft', shows: 'g', fetched: ['f'], held: ['a', 'f', 'g'] },
  { key: 'ArrowRight', shows: 'a', fetched: ['b'], held: ['a', 'b', 'g'], why: 'wraps to the start' },
  { key: 'End', shows: 'g', fetched: ['f'], held: ['a', 'f', 'g'] },
  { key: 'Home', shows: 'a', fetched: ['b'], held: ['a', 'b', 'g'] },
  { key: 'ArrowLeft', shows: 'g', fetched: ['f'], held: ['a', 'f', 'g'] },
  { click: 3, shows: 'd', fetched: ['d', 'c', 'e'], held: ['c', 'd', 'e'], why: 'a jump after Left: left side first' },
  { key: 'ArrowRight', shows: 'e', fetched: ['f'], held: ['d', 'e', 'f'] },
];

test('neighbours are preloaded after the picture, direction of travel first, wrapping around', async () => {
  const tree = {};
  for (const n of 'abcdefg') tree[`${n}.png`] = png(60, 40, RED);
  const root = env.fixtures(tree);
  const v = await openHosted(env);
  const log = renditionLog(v.page);
  await openAndWait(v, `${root}/c.png`);
  let s = await quiet(v);
  assert.deepEqual(names(log), ['c.png', 'd.png', 'b.png'], 'the shown one, then next, then previous');
  assert.deepEqual(held(s), ['b.png', 'c.png', 'd.png']);

  for (const row of STEPS) {
    log.length = 0;
    if (row.key) await v.page.keyboard.press(row.key);
    else await v.page.click(`#fileList li[data-i="${row.click}"]`);
    await settled(v.page);
    s = await quiet(v);
    const what = `${row.key || `row ${row.click}`} to ${row.shows}${row.why ? ` (${row.why})` : ''}`;
    assert.equal((await chrome(v.page)).name, `${row.shows}.png`, what);
    assert.equal(basename(s.shown), `${row.shows}.png`, what);
    assert.deepEqual(names(log), row.fetched.map((n) => `${n}.png`), `${what}: fetched`);
    assert.deepEqual(held(s), row.held.map((n) => `${n}.png`), `${what}: held`);
  }
  await v.close();
});

test('a step onto a preloaded picture changes it with the counter, the title and the row at once', async () => {
  const root = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': png(30, 20, GREEN) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  await quiet(v);
  const same = await v.withMain((m) => {
    m.step(1);
    const p = document.getElementById('photo');
    return {
      src: p.getAttribute('src'),
      url: m.picturesState().url,
      visibility: p.style.visibility,
      width: document.getElementById('picture').style.width,
      dims: document.getElementById('stDims').textContent,
      counter: document.getElementById('counter').textContent,
      title: document.title,
      active: document.querySelector('#fileList li.active')?.dataset.i,
    };
  });
  assert.deepEqual(same, {
    src: same.url,
    url: same.url,
    visibility: 'visible',
    width: '30px',
    dims: '30 × 20',
    counter: '2 / 2',
    title: 'b.png — Pellory Image Viewer',
    active: '1',
  });
  await v.close();
});

test('remote neighbours are preloaded only when the setting allows reading remote files', async () => {
  const tree = {};
  for (const n of 'abcde') tree[`${n}.png`] = png(60, 40, RED);
  const root = env.fixtures(tree);
  const remote = (p) => p.endsWith('d.png');
  for (const row of [
    { remoteThumbs: false, first: ['c', 'b'] },
    { remoteThumbs: true, first: ['c', 'd', 'b'] },
  ]) {
    const v = await openHosted(env, { remote, settings: { remoteThumbs: row.remoteThumbs } });
    const log = renditionLog(v.page);
    await openAndWait(v, `${root}/c.png`);
    await quiet(v);
    assert.deepEqual(names(log), row.first.map((n) => `${n}.png`), `setting ${row.remoteThumbs}`);
    // Stepping onto the remote file reads it then, whatever the setting.
    log.length = 0;
    await v.page.keyboard.press('ArrowRight');
    await settled(v.page);
    assert.equal((await chrome(v.page)).dims, '60 × 40');
    if (!row.remoteThumbs) assert.equal(names(log)[0], 'd.png');
    await v.close();
  }
});

test('a folder change abandons the preloads of the old folder and frees their pictures', async () => {
  const root = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': png(60, 40, RED), 'c.png': png(60, 40, RED), 'other/x.png': png(20, 20, GREEN) });
  const v = await openHosted(env);
  const failed = [];
  v.page.on('requestfailed', (r) => failed.push(basename(decodeURIComponent(new URL(r.url()).pathname))));
  // The previous neighbour takes long, so its preload is still on its way at the change.
  await v.page.route(/c\.png\?(?:v=[^&]*&)?w=/, async (route) => {
    await new Promise((r) => setTimeout(r, 1500));
    await route.continue().catch(() => {});
  });
  await openAndWait(v, `${root}/a.png`);
  await v.page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /b\.png\?(?:v=[^&]*&)?w=/.test(e.name)));
  const old = await v.withMain((m) => m.picturesState());
  const oldUrls = old.entries.filter((e) => e.url).map((e) => e.url);
  assert.ok(oldUrls.length >= 1);

  await v.withMain((m, p) => m.openPath(p), `${root}/other/x.png`);
  await settled(v.page);
  await new Promise((r) => setTimeout(r, 1800)); // past the slow answer
  const now = await quiet(v);
  assert.deepEqual(now.entries.map((e) => basename(e.key)), ['x.png'], 'only the new folder');
  assert.ok(failed.includes('c.png'), `the slow preload was abandoned (failed: ${failed.join(', ')})`);
  // The old pictures' object URLs are revoked: nothing can load from them any more.
  const readable = await v.page.evaluate(
    (urls) => Promise.all(urls.filter((u) => u.startsWith('blob:')).map((u) => fetch(u).then(() => true, () => false))),
    oldUrls,
  );
  assert.ok(readable.length > 0 && readable.every((r) => r === false), 'old pictures released');
  await v.close();
});

test('keys pressed faster than pictures load: only the last is loaded and shown', async () => {
  const tree = {};
  for (const n of 'abcdef') tree[`${n}.png`] = png(60, 40, RED);
  tree['e.png'] = png(50, 30, GREEN);
  const root = env.fixtures(tree);
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  await quiet(v);
  const log = renditionLog(v.page);
  const failed = [];
  v.page.on('requestfailed', (r) => failed.push(basename(decodeURIComponent(new URL(r.url()).pathname))));
  // Every picture not yet held answers slowly.
  await v.page.route(/\.png\?(?:v=[^&]*&)?w=/, async (route) => {
    await new Promise((r) => setTimeout(r, 600));
    await route.continue().catch(() => {});
  });
  for (let k = 0; k < 4; k++) await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  const s = await quiet(v);
  const c = await chrome(v.page);
  assert.equal(c.name, 'e.png');
  assert.equal(c.dims, '50 × 30');
  assert.equal(c.counter, '5 / 6');
  assert.equal(basename(s.shown), 'e.png');
  // b was preloaded before the keys; c and d were asked for and dropped by the next key.
  assert.deepEqual(names(log).slice(0, 3), ['c.png', 'd.png', 'e.png']);
  assert.ok(failed.includes('c.png') && failed.includes('d.png'), `abandoned: ${failed.join(', ')}`);
  assert.ok(held(s).length <= 3, `at most three held: ${held(s).join(', ')}`);
  assert.ok(!held(s).includes('c.png') && !held(s).includes('b.png'));
  await v.close();
});

test('the start-up image loads and shows before its folder is listed, and the listing reloads nothing', async () => {
  const tree = {};
  for (const n of 'abcde') tree[`${n}.png`] = png(60, 40, RED);
  tree['c.png'] = png(40, 20, GREEN);
  const root = env.fixtures(tree);
  const start = `${root}/c.png`;
  const v = await openHosted(env, {
    host: {
      'invoke:startup_file': start,
      'invoke:list_images': delayed(2500, (args) => listDir(args.path)),
    },
  });
  // The page asked before this test could listen: its own resource timing has every request.
  // (Thumbnails ask the same file with a small box: only stage-sized boxes count.)
  const fetched = (name) =>
    v.page.evaluate(
      (n) =>
        performance
          .getEntriesByType('resource')
          .filter((e) => new RegExp(`${n}\\?(?:v=[^&]*&)?w=`).test(e.name) && Number(new URL(e.name).searchParams.get('w')) > 256).length,
      name,
    );
  await v.page.waitForFunction(() => document.getElementById('stDims').textContent !== '');
  const early = await chrome(v.page);
  assert.equal((await v.host.calls('invoke:list_images'))[0].outcome, 'pending', 'the listing is still on its way');
  assert.equal(early.dims, '40 × 20');
  assert.equal(early.photoVisible, 'visible');
  assert.equal(early.name, 'c.png');
  const src = await v.page.getAttribute('#photo', 'src');

  await v.host.waitForCall('invoke:list_images', { settled: true });
  await v.page.waitForFunction(() => document.getElementById('counter').textContent === '3 / 5');
  await quiet(v);
  assert.equal(await v.page.getAttribute('#photo', 'src'), src, 'the same picture, not reloaded');
  assert.equal(await fetched('c.png'), 1);
  assert.equal(await v.page.locator('#fileList li.active').getAttribute('data-i'), '2');
  await v.close();
});

test('steps pressed before the start-up folder is listed lead straight to their image once it is', async () => {
  const tree = {};
  for (const n of 'abcde') tree[`${n}.png`] = png(60, 40, RED);
  tree['c.png'] = png(40, 20, GREEN);
  const root = env.fixtures(tree);
  const cases = [
    // keys, the image they lead to from c (the third of five)
    [['ArrowRight'], 'd.png'],
    [['ArrowLeft'], 'b.png'],
    [['ArrowRight', 'ArrowRight', 'ArrowRight'], 'a.png'], // past the end
    [Array(8).fill('ArrowLeft'), 'e.png'], // more than once round, backwards
    [['ArrowRight', 'ArrowLeft'], 'c.png'],
  ];
  for (const [keys, want] of cases) {
    const what = keys.join(' ');
    const v = await openHosted(env, {
      host: {
        'invoke:startup_file': `${root}/c.png`,
        'invoke:list_images': delayed(1500, (args) => listDir(args.path)),
      },
    });
    // The start-up picture is up, its folder not yet listed.
    await v.page.waitForFunction(() => document.getElementById('stDims').textContent !== '');
    assert.equal((await v.host.calls('invoke:list_images'))[0].outcome, 'pending', `${what}: still listing`);
    const log = renditionLog(v.page);
    for (const key of keys) await v.page.keyboard.press(key);
    await v.host.waitForCall('invoke:list_images', { settled: true });
    await v.page.waitForFunction((n) => document.getElementById('stName').textContent === n, want);
    await settled(v.page);
    assert.equal((await chrome(v.page)).name, want, what);
    assert.equal((await state(v)).names[(await state(v)).index], want, what);
    if (keys.length === 1) {
      // The start-up picture stays, kept for the listed file: neither the preload of the
      // neighbours nor stepping back to it asks for it again.
      await quiet(v);
      await v.page.keyboard.press(keys[0] === 'ArrowRight' ? 'ArrowLeft' : 'ArrowRight');
      await v.page.waitForFunction(() => document.getElementById('stName').textContent === 'c.png');
      await settled(v.page);
      assert.deepEqual(names(log).filter((n) => n === 'c.png'), [], `${what}: c.png not asked again`);
    }
    await v.close();
  }
});

test('an open by path over a shown picture loads at once but shows with its listing', async () => {
  const root = env.fixtures({ 'a.png': png(60, 40, RED), 'other/x.png': png(20, 20, GREEN), 'other/y.png': png(20, 20, GREEN) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  await quiet(v);
  const log = renditionLog(v.page);
  v.host.answer('invoke:list_images', delayed(1500, (args) => listDir(args.path)));
  const opened = v.withMain((m, p) => m.openPath(p), `${root}/other/y.png`);
  await v.page.waitForFunction(() =>
    performance.getEntriesByType('resource').some((e) => /y\.png\?(?:v=[^&]*&)?w=/.test(e.name) && e.responseEnd > 0),
  );
  const during = await chrome(v.page);
  assert.equal(during.name, 'a.png', 'the old picture and its name stay until the listing');
  assert.equal(during.dims, '60 × 40');
  await opened;
  await settled(v.page);
  const c = await chrome(v.page);
  assert.equal(c.name, 'y.png');
  assert.equal(c.counter, '2 / 2');
  assert.equal(names(log)[0], 'y.png');
  assert.equal(names(log).filter((n) => n === 'y.png').length, 1, 'not loaded twice');
  await v.close();
});

test('a truncated file shows its own error, never the previous picture under its name', async () => {
  const whole = png(300, 200, (x, y) => [(x * 7) & 255, (y * 5) & 255, 90, 255]);
  const root = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': whole.subarray(0, Math.floor(whole.length / 3)) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  const first = await v.page.getAttribute('#photo', 'src');
  await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  const c = await chrome(v.page);
  const src = await v.page.getAttribute('#photo', 'src');
  assert.equal(c.name, 'b.png');
  assert.notEqual(src, first, 'the previous picture is gone');
  if (c.error !== null) {
    assert.equal(c.error, 'Cannot open image: b.png');
    assert.equal(c.photoVisible, 'hidden');
    assert.equal(c.dims, '');
    assert.equal(src, null, 'no pixels kept on the stage');
  } else {
    // What decoded of it, at its own size.
    assert.equal(c.dims, '300 × 200');
  }
  await v.close();
});
