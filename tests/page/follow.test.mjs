// The folder follows the disk: what the page shows after the host reports a change of the shown
// folder ("folder-changed"), and what it tells the host about the window (window.setShown).
// The fixture folders are real; the fake host lists them as the host would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, unlinkSync, renameSync, mkdirSync, rmdirSync, rmSync, statSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { startPageEnv, fail, contentVersion } from './lib/index.mjs';
import { followRenames, positionAfterChange } from '../../src/follow-folder.js';
import { png, openHosted, openAndWait, settled, state, chrome } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const entries = (...names) => names.map((n) => ({ name: n, path: `/d/${n}` }));

test('followRenames: a chain is followed to its end, unrelated renames change nothing', () => {
  const cases = [
    { path: '/d/b.png', renamed: [], want: '/d/b.png' },
    { path: '/d/b.png', renamed: undefined, want: '/d/b.png' },
    { path: '/d/b.png', renamed: [{ from: '/d/b.png', to: '/d/c.png' }], want: '/d/c.png' },
    { path: '/d/b.png', renamed: [{ from: '/d/b.png', to: '/d/c.png' }, { from: '/d/c.png', to: '/d/e.png' }], want: '/d/e.png' },
    // Order matters: c was renamed before b became c.
    { path: '/d/b.png', renamed: [{ from: '/d/c.png', to: '/d/e.png' }, { from: '/d/b.png', to: '/d/c.png' }], want: '/d/c.png' },
    { path: '/d/b.png', renamed: [{ from: '/d/a.png', to: '/d/z.png' }, null, { from: '/d/b.png' }], want: '/d/b.png' },
  ];
  for (const c of cases) assert.equal(followRenames(c.path, c.renamed), c.want, JSON.stringify(c));
});

test('positionAfterChange: the shown image, else the one that took its place, else the one before', () => {
  const prev = entries('a.png', 'b.png', 'c.png', 'd.png');
  const cases = [
    { what: 'shown image kept, one added before it', shown: 1, path: '/d/b.png', next: entries('a.png', 'aa.png', 'b.png', 'c.png', 'd.png'), want: 2 },
    // POSIX names differ by case: B.png is another file, gone, so the one before b takes over.
    { what: 'POSIX: letter case matters', shown: 1, path: '/d/B.png', next: entries('a.png', 'b.png'), want: 0 },
    { what: 'shown removed: its successor', shown: 1, path: '/d/b.png', next: entries('a.png', 'c.png', 'd.png'), want: 1 },
    { what: 'shown and successor removed: the next survivor', shown: 1, path: '/d/b.png', next: entries('a.png', 'd.png'), want: 1 },
    { what: 'last removed: the one before', shown: 3, path: '/d/d.png', next: entries('a.png', 'b.png', 'c.png'), want: 2 },
    { what: 'every old image gone: the first new one', shown: 1, path: '/d/b.png', next: entries('x.png', 'y.png'), want: 0 },
    { what: 'nothing was shown: the first', shown: -1, path: null, next: entries('x.png'), want: 0 },
    { what: 'nothing left', shown: 1, path: '/d/b.png', next: [], want: -1 },
  ];
  for (const c of cases) assert.equal(positionAfterChange(prev, c.shown, c.path, c.next), c.want, c.what);

  // Windows-form paths name the same file whatever the case.
  const win = (...names) => names.map((n) => ({ name: n, path: `C:\\D\\${n}` }));
  assert.equal(positionAfterChange(win('a.png', 'b.png', 'c.png'), 1, 'c:\\d\\B.PNG', win('a.png', 'b.png')), 1,
    'Windows form: letter case aside');
});

// A folder of `n` images named p00.png … (ascending), enough to make the side list scroll.
function bigFolder(n) {
  const tree = {};
  for (let i = 0; i < n; i++) tree[`p${String(i).padStart(2, '0')}.png`] = png(60, 40);
  return env.fixtures(tree);
}

// Emits a change of `dir` and waits until the page has listed again and settled.
async function change(v, dir, renamed = []) {
  const before = (await v.host.calls('invoke:list_images')).length;
  assert.equal(await v.host.emit('folder-changed', { dir, renamed }), 1, 'the page listens');
  await v.host.waitForCall('invoke:list_images', { count: before + 1 });
  await settled(v.page);
}

// The photo's source, how many times it loaded, and where the list is scrolled.
function photoAndList(v) {
  return v.page.evaluate(() => ({
    src: document.getElementById('photo').getAttribute('src'),
    loads: window.__photoLoads,
    scroll: document.getElementById('fileList').scrollTop,
    active: [...document.querySelectorAll('#fileList li.active')].map((li) => li.title),
  }));
}

test('an added and a removed image: the list updates, the picture, zoom, pan, scroll and active row stay', async () => {
  const dir = bigFolder(40);
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'p20.png'));
  await v.page.evaluate(() => {
    window.__photoLoads = 0;
    document.getElementById('photo').addEventListener('load', () => window.__photoLoads++);
  });
  await v.withMain((m) => {
    m.zoomTo(3, 100, 80);
  });
  await v.page.mouse.move(500, 300);
  await v.page.mouse.down();
  await v.page.mouse.move(440, 260);
  await v.page.mouse.up();
  // Scrolled so that the active row (p20) is out of view: keeping the scroll must not bring it back.
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 40;
  });
  const before = { ...(await state(v)), ...(await photoAndList(v)) };
  assert.ok(before.scroll > 0, 'the list scrolls');

  writeFileSync(join(dir, 'p105.png'), png(60, 40)); // sorts after p20 …
  writeFileSync(join(dir, 'p10a.png'), png(60, 40)); // … and this one before it
  unlinkSync(join(dir, 'p03.png'));
  await change(v, dir);

  const after = { ...(await state(v)), ...(await photoAndList(v)) };
  assert.equal(after.names.length, 41);
  assert.deepEqual(after.names.slice(8, 12), ['p09.png', 'p10.png', 'p10a.png', 'p11.png']);
  assert.ok(!after.names.includes('p03.png'));
  assert.equal(after.names.at(-1), 'p105.png');
  assert.equal(after.names[after.index], 'p20.png');
  assert.deepEqual([after.scale, after.tx, after.ty, after.fitMode], [before.scale, before.tx, before.ty, false]);
  assert.equal(after.src, before.src);
  assert.equal(after.loads, 0, 'the shown picture is not loaded again');
  assert.equal(after.scroll, before.scroll);
  // The active row is still the shown image's: brought into view, it is the one marked.
  await v.withMain((m) => m.markActive());
  assert.deepEqual((await photoAndList(v)).active, ['p20.png']);
  const c = await chrome(v.page);
  assert.equal(c.counter, `${after.index + 1} / 41`);
  assert.equal(c.error, null);
  await v.close();
});

test('the shown image removed: the one that took its place shows; the last one gone: the empty state', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(9, 9), 'c.png': png(10, 10) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'b.png'));
  const steps = [
    { remove: 'b.png', shows: 'c.png', dims: '10 × 10' },
    { remove: 'c.png', shows: 'a.png', dims: '8 × 8' }, // the last one: the one before it
    { remove: 'a.png', shows: null },
  ];
  for (const s of steps) {
    unlinkSync(join(dir, s.remove));
    await change(v, dir);
    const st = await state(v);
    const c = await chrome(v.page);
    assert.equal(c.error, null, `${s.remove}: never an error`);
    if (s.shows) {
      assert.equal(st.names[st.index], s.shows, s.remove);
      assert.equal(c.dims, s.dims, `${s.remove}: the new picture is loaded`);
      assert.equal(c.title, `${s.shows} — Pellory Image Viewer`);
    } else {
      assert.deepEqual([st.index, st.names, c.placeholder, c.photoShown], [-1, [], true, false]);
    }
  }
  // And an image coming into the empty folder shows.
  writeFileSync(join(dir, 'z.png'), png(12, 12));
  await change(v, dir);
  assert.equal((await chrome(v.page)).dims, '12 × 12');
  await v.close();
});

test('a renamed shown image stays shown under its new name, zoom kept, not loaded again', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(30, 20), 'c.png': png(8, 8) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'b.png'));
  await v.page.evaluate(() => {
    window.__photoLoads = 0;
    document.getElementById('photo').addEventListener('load', () => window.__photoLoads++);
  });
  await v.withMain((m) => m.zoomTo(2));
  // Renamed twice in one burst, and past c in the order.
  renameSync(join(dir, 'b.png'), join(dir, 'x.png'));
  renameSync(join(dir, 'x.png'), join(dir, 'y.png'));
  await change(v, dir, [
    { from: join(dir, 'b.png'), to: join(dir, 'x.png') },
    { from: join(dir, 'x.png'), to: join(dir, 'y.png') },
  ]);
  const st = await state(v);
  const c = await chrome(v.page);
  assert.deepEqual(st.names, ['a.png', 'c.png', 'y.png']);
  assert.equal(st.index, 2);
  assert.equal(st.scale, 2);
  assert.equal(await v.page.evaluate(() => window.__photoLoads), 0);
  assert.deepEqual([c.name, c.title, c.counter, c.error], ['y.png', 'y.png — Pellory Image Viewer', '3 / 3', null]);
  // The new name is what the window reports to the host.
  await v.page.waitForFunction(() => window.__pelloryFake.calls.filter((c) => c.fn === 'window.setShown').at(-1).args[1].endsWith('/y.png'));
  await v.close();
});

test('a listing that answers after a newer change is dropped; the newer one follows every rename', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'e.png': png(30, 20), 'f.png': png(8, 8) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'e.png'));
  // Each listing reads the disk only after a while, as a busy host would.
  const { listDir } = await import('./lib/fixtures.mjs');
  v.host.answer('invoke:list_images', async ({ path }) => {
    await new Promise((r) => setTimeout(r, 400));
    return listDir(path);
  });
  // First a change without renames; while it is being listed, the shown image is renamed.
  assert.equal(await v.host.emit('folder-changed', { dir, renamed: [] }), 1);
  renameSync(join(dir, 'e.png'), join(dir, 'e2.png'));
  await v.host.emit('folder-changed', { dir, renamed: [{ from: join(dir, 'e.png'), to: join(dir, 'e2.png') }] });
  await v.host.waitForCall('invoke:list_images', { count: 3 });
  await settled(v.page);
  const st = await state(v);
  assert.deepEqual([st.names, st.names[st.index]], [['a.png', 'e2.png', 'f.png'], 'e2.png']);
  assert.equal((await chrome(v.page)).dims, '30 × 20');
  await v.close();
});

test('a listing read after a rename the host reported later: the rename brings the image back', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'e.png': png(30, 20), 'f.png': png(9, 9) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'e.png'));
  renameSync(join(dir, 'e.png'), join(dir, 'e2.png'));
  await change(v, dir); // the listing already lacks e.png: for now its successor shows
  assert.equal((await chrome(v.page)).dims, '9 × 9');
  await change(v, dir, [{ from: join(dir, 'e.png'), to: join(dir, 'e2.png') }]);
  let st = await state(v);
  assert.deepEqual([st.names[st.index], (await chrome(v.page)).dims], ['e2.png', '30 × 20']);
  // Once the user moved on, the late rename of a lost image changes nothing.
  renameSync(join(dir, 'e2.png'), join(dir, 'e3.png'));
  await change(v, dir);
  assert.equal((await chrome(v.page)).dims, '9 × 9');
  await v.page.keyboard.press('Home');
  await settled(v.page);
  await change(v, dir, [{ from: join(dir, 'e2.png'), to: join(dir, 'e3.png') }]);
  st = await state(v);
  assert.deepEqual([st.names, st.names[st.index]], [['a.png', 'e3.png', 'f.png'], 'a.png']);
  await v.close();
});

test('sub-folders added and removed update the folder list, inline and in the panel', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'old/': null });
  for (const where of ['inline', 'panel']) {
    const v = await openHosted(env, { settings: { folders: where } });
    await openAndWait(v, join(dir, 'a.png'));
    mkdirSync(join(dir, 'new'));
    rmdirSync(join(dir, 'old'));
    await change(v, dir);
    const list = where === 'inline' ? '#fileList' : '#folderList';
    const names = await v.page.$$eval(`${list} li.li-folder`, (lis) => lis.map((li) => li.title.split('/').at(-1)));
    assert.deepEqual(names, ['new'], where);
    assert.deepEqual((await state(v)).folders, ['new'], where);
    mkdirSync(join(dir, 'old'));
    rmdirSync(join(dir, 'new'));
    await v.close();
  }
});

test('the folder itself gone: the listing\'s error in the error line, the picture stays', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(20, 10) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'b.png'));
  rmSync(dir, { recursive: true });
  await change(v, dir);
  const c = await chrome(v.page);
  const st = await state(v);
  assert.match(c.error, new RegExp(`^${dir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: .*\\(os error 2\\)$`));
  assert.deepEqual([c.photoShown, c.dims, st.names[st.index], st.names.length], [true, '20 × 10', 'b.png', 2]);
  mkdirSync(dir); // for the fixture clean-up
  await v.close();
});

test('changes of another folder, or after the user moved on, are ignored', async () => {
  const dir = env.fixtures({ 'one/a.png': png(8, 8), 'two/b.png': png(8, 8) });
  const v = await openHosted(env);
  await openAndWait(v, join(dir, 'one/a.png'));
  await v.host.clearCalls();
  assert.equal(await v.host.emit('folder-changed', { dir: join(dir, 'two'), renamed: [] }), 1);
  assert.equal(await v.host.emit('folder-changed', null), 1);
  // A re-listing that answers after the user opened another folder does not bring the old one back.
  v.host.answer('invoke:list_images', async ({ path }) => {
    if (path === join(dir, 'one')) await new Promise((r) => setTimeout(r, 300));
    const { listDir } = await import('./lib/fixtures.mjs');
    return listDir(path);
  });
  await v.host.emit('folder-changed', { dir: join(dir, 'one'), renamed: [] });
  await openAndWait(v, join(dir, 'two/b.png'));
  await new Promise((r) => setTimeout(r, 500));
  const st = await state(v);
  assert.deepEqual([st.currentDir, st.names], [join(dir, 'two'), ['b.png']]);
  const lists = (await v.host.calls('invoke:list_images')).map((c) => c.args[1].path);
  assert.deepEqual(lists, [join(dir, 'one'), join(dir, 'two/b.png')], 'only the shown folder is listed again');
  await v.close();
});

test('a remote file that appears is listed but never read, with remote thumbnails off', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8) });
  const v = await openHosted(env, { remote: (p) => p.endsWith('cloud.png') });
  await openAndWait(v, join(dir, 'a.png'));
  const urls = [];
  v.page.on('request', (r) => urls.push(decodeURIComponent(r.url())));
  await v.host.clearCalls();
  writeFileSync(join(dir, 'cloud.png'), png(8, 8));
  await change(v, dir);
  assert.deepEqual((await state(v)).names, ['a.png', 'cloud.png']);
  assert.equal(await v.page.locator('#fileList li[title="cloud.png"] .li-cloud').count(), 1);
  const converted = (await v.host.calls('convertFileSrc')).map((c) => c.args[0]);
  assert.ok(!converted.some((p) => p.endsWith('cloud.png')), `converted: ${converted}`);
  assert.ok(!urls.some((u) => u.endsWith('cloud.png')), `requested: ${urls}`);
  await v.close();
});

test('the window reports its folder and image once per change, not per zoom or pan', async () => {
  const dir = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8), 'empty/': null });
  const v = await openHosted(env, { host: { 'window.setShown': fail('not here') } });
  const reports = async () => (await v.host.calls('window.setShown')).map((c) => c.args.slice(0, 2));
  const stamps = async () => (await v.host.calls('window.setShown')).map((c) => c.args[2]);
  assert.deepEqual(await reports(), [], 'nothing to report at boot');
  await openAndWait(v, join(dir, 'a.png'));
  await v.withMain((m) => {
    m.zoomTo(2);
    m.zoomTo(3);
  });
  await v.page.keyboard.press('ArrowRight');
  await settled(v.page);
  await v.withMain((m) => m.openPath(m.folderState().currentDir + '/empty', { selectFirst: true }));
  await v.page.waitForFunction(() => !document.getElementById('placeholder').hidden);
  await v.page.waitForFunction(() => window.__pelloryFake.calls.filter((c) => c.fn === 'window.setShown').length >= 3);
  assert.deepEqual(await reports(), [
    [dir, join(dir, 'a.png')],
    [dir, join(dir, 'b.png')],
    [join(dir, 'empty'), null],
  ]);
  // Each report carries the token of the listing it shows, for the host's watch to compare.
  const token = (p) => statSync(p, { bigint: true }).mtimeNs.toString();
  assert.deepEqual(await stamps(), [token(dir), token(dir), token(join(dir, 'empty'))]);
  assert.equal((await chrome(v.page)).error, null, 'a refused report is not the user\'s business');
  await v.close();
});

// Saved over: the same name, new content. A whole second in the past, so that putting the time
// back restores it exactly.
const THEN = 1_600_000_000;
const RED = [200, 30, 30, 255];
const GREEN = [30, 200, 30, 255];
const BLUE = [30, 30, 200, 255];
const SAVES = [
  { what: 'new content, new time', save: (p, bytes) => writeFileSync(p, bytes) },
  {
    what: 'new content of the same length, the old time put back',
    save: (p, bytes) => {
      writeFileSync(p, bytes);
      utimesSync(p, THEN, THEN);
    },
  },
  {
    what: 'another file of the same length and time renamed over it',
    save: (p, bytes) => {
      writeFileSync(`${p}.incoming`, bytes);
      utimesSync(`${p}.incoming`, THEN, THEN);
      renameSync(`${p}.incoming`, p);
    },
  },
];

// The colour an image element shows (its whole picture drawn into one pixel), or null.
function colourOf(v, selector) {
  return v.page.evaluate((sel) => {
    const img = document.querySelector(sel);
    if (!img || !img.complete || !img.naturalWidth) return null;
    const c = document.createElement('canvas');
    c.width = 1;
    c.height = 1;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0, 1, 1);
    return [...g.getImageData(0, 0, 1, 1).data];
  }, selector);
}

async function colourBecomes(v, selector, colour, what) {
  for (let i = 0; i < 100; i++) {
    const now = await colourOf(v, selector);
    if (now && now.every((c, k) => Math.abs(c - colour[k]) <= 2)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(await colourOf(v, selector), colour, what);
}

test('the shown file saved over: its new content takes the stage in place, zoom and pan kept, its facts asked again', async () => {
  for (const row of SAVES) {
    const dir = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': png(60, 40, RED) });
    utimesSync(join(dir, 'a.png'), THEN, THEN);
    const v = await openHosted(env);
    await openAndWait(v, join(dir, 'a.png'));
    await v.withMain((m) => m.zoomTo(3, 100, 80));
    await colourBecomes(v, '#photo', RED, row.what);
    // The information panel open: its facts are of the content shown.
    await v.page.keyboard.press('i');
    await v.host.waitForCall('image.info', { count: 1 });
    const before = await state(v);

    row.save(join(dir, 'a.png'), png(60, 40, GREEN));
    const v2 = contentVersion(join(dir, 'a.png'));
    await change(v, dir);
    await v.page.waitForFunction((want) => import('/main.js').then((m) => m.picturesState().v === want), v2);
    await colourBecomes(v, '#photo', GREEN, `${row.what}: the new content shows`);
    const after = await state(v);
    assert.deepEqual([after.scale, after.tx, after.ty, after.fitMode], [before.scale, before.tx, before.ty, false], row.what);
    const c = await chrome(v.page);
    assert.deepEqual([c.error, c.dims, c.photoVisible], [null, '60 × 40', 'visible'], row.what);
    // One picture held for the file: the old content's is gone.
    const held = await v.withMain((m) => m.picturesState().entries.filter((e) => e.key.endsWith('/a.png')));
    assert.deepEqual(held.map((e) => e.v), [v2], row.what);
    await v.host.waitForCall('image.info', { count: 2 });
    await v.close();
  }
});

test('the shown file listed half-written: the old picture and the view stay until the finished file takes the stage; one that stays unreadable is said', async () => {
  const dir = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': png(60, 40, RED) });
  const a = join(dir, 'a.png');
  const v = await openHosted(env);
  await openAndWait(v, a);
  await v.withMain((m) => m.zoomTo(3, 100, 80));
  await colourBecomes(v, '#photo', RED, 'at first');
  const before = await state(v);
  const view = (st) => [st.scale, st.tx, st.ty, st.fitMode];
  const green = png(60, 40, GREEN);

  // The listing comes in a pause of the writer: the file is only its first bytes yet.
  writeFileSync(a, green.subarray(0, 40));
  const half = contentVersion(a);
  await change(v, dir);
  await v.page.waitForFunction((want) => import('/main.js').then((m) => m.folderState().files[0].v === want), half);
  // Its load fails meanwhile; nothing of that shows, and the picture is not dropped.
  await new Promise((r) => setTimeout(r, 400));
  let c = await chrome(v.page);
  assert.deepEqual([c.error, c.photoVisible], [null, 'visible'], 'half-written: no error, the old picture');
  assert.deepEqual(view(await state(v)), view(before), 'half-written: the view kept');

  // The writer finishes: the new content takes the stage in place.
  writeFileSync(a, green);
  await change(v, dir);
  await colourBecomes(v, '#photo', GREEN, 'finished: the new content shows');
  assert.deepEqual(view(await state(v)), view(before), 'finished: the view kept');
  // Well past the grace of the failed version: nothing more is said.
  await new Promise((r) => setTimeout(r, 1800));
  c = await chrome(v.page);
  assert.deepEqual([c.error, c.photoVisible], [null, 'visible'], 'finished: no late error');

  // Saved over with something that stays unreadable: said in the error line.
  writeFileSync(a, Buffer.from('not a picture at all, and it stays so'));
  await change(v, dir);
  await v.page.waitForFunction(() => !document.getElementById('error').hidden, null, { timeout: 5000 });
  c = await chrome(v.page);
  assert.ok(c.error && c.error.includes('a.png'), `unreadable: the error line names the file (${c.error})`);
  await v.close();
});

test('a neighbour saved over shows its new content when stepped onto, and its thumbnail is renewed', async () => {
  for (const row of SAVES) {
    const dir = env.fixtures({ 'a.png': png(60, 40, RED), 'b.png': png(60, 40, RED) });
    utimesSync(join(dir, 'a.png'), THEN, THEN);
    const v = await openHosted(env);
    await openAndWait(v, join(dir, 'b.png'));
    const thumb = '#fileList li[data-i="0"] img';
    await colourBecomes(v, thumb, RED, `${row.what}: the first thumbnail`);
    // a.png decoded ahead as b's neighbour.
    await v.page.waitForFunction(() =>
      import('/main.js').then((m) => m.picturesState().entries.some((e) => e.key.endsWith('/a.png') && e.state === 'ready')),
    );

    row.save(join(dir, 'a.png'), png(60, 40, BLUE));
    await change(v, dir);
    await colourBecomes(v, thumb, BLUE, `${row.what}: the thumbnail shows the new content`);
    await v.page.keyboard.press('ArrowLeft');
    await settled(v.page);
    assert.equal((await chrome(v.page)).name, 'a.png', row.what);
    await colourBecomes(v, '#photo', BLUE, `${row.what}: the stage shows the new content`);
    await v.close();
  }
});
