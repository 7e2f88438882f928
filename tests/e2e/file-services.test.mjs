// The host's file services in the real program (the viewer probe, WebKitGTK under Xvfb with a
// private session bus): a camera photo's facts, the clipboard read back with xclip, the file
// manager asked over D-Bus, and view changes relayed between two windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { withCameraFacts } from './lib/camera-jpeg.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 120000 };
const FACTS = {
  make: 'Canon', model: 'Canon EOS R5', lens: 'RF24-70mm F2.8 L IS USM', taken: '2024:05:01 10:20:30',
  exposure: [1, 250], fNumber: [28, 10], focalLength: [50, 1], iso: 400,
};

let s;
let probe;
let pics;
let photo;

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics);
  // A name a shell would read as commands: it must reach nothing but the file itself.
  photo = join(pics, 'a photo; $(touch pwned) `id`.jpg');
  const plain = join(s.dir, 'plain.jpg');
  execFileSync('convert', ['-size', '1200x800', 'gradient:red-blue', '-quality', '90', plain]);
  writeFileSync(photo, withCameraFacts(readFileSync(plain), FACTS));
  execFileSync('convert', ['-size', '64x48', 'xc:#336699', join(pics, 'b.png')]);
  probe = new ViewerProbe(s, [photo]);
  await probe.waitShown('the camera photo', { timeout: 90000 });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

// Calls window.pellory.<group>.<name>(...args) in a window's page: { ok, value } or { ok: false, error }.
const call = (group, name, args, window = 1) =>
  probe.run(`try { return { ok: true, value: await window.pellory.${group}.${name}(...${JSON.stringify(args)}) ?? null }; }
    catch (e) { return { ok: false, error: String(e) }; }`, window);

const xclip = (...args) => execFileSync('xclip', ['-selection', 'clipboard', ...args], { env: s.env, timeout: 10000 });

test('image.info: the file\'s size, date and pixels, and the camera\'s facts', LONG, async () => {
  const r = await call('image', 'info', [photo]);
  assert.equal(r.ok, true, JSON.stringify(r));
  const st = statSync(photo);
  assert.equal(r.value.bytes, st.size);
  assert.equal(r.value.modified, Math.floor(st.mtimeMs));
  assert.deepEqual([r.value.width, r.value.height], [1200, 800]);
  assert.deepEqual(r.value.exif, { ...FACTS, width: null, height: null });
  const png = await call('image', 'info', [join(pics, 'b.png')]);
  assert.deepEqual([png.value.width, png.value.height, png.value.exif], [64, 48, null]);
});

test('a path that names no regular file is refused by every file service', LONG, async () => {
  for (const [group, name] of [['image', 'info'], ['clipboard', 'copyImage'], ['clipboard', 'copyPath'], ['file', 'showInFolder']]) {
    for (const path of [pics, join(pics, 'missing.jpg'), '']) {
      const r = await call(group, name, [path]);
      assert.deepEqual(r, { ok: false, error: `not a file: ${path}` }, `${group}.${name}(${path})`);
    }
  }
  assert.throws(() => statSync(join(pics, 'pwned')));
});

test('copy image puts the upright picture on the clipboard; copy path the path as text', LONG, async () => {
  assert.deepEqual(await call('clipboard', 'copyImage', [photo]), { ok: true, value: null });
  const targets = await waitFor(() => {
    try {
      return xclip('-t', 'TARGETS', '-o').toString();
    } catch {
      return null;
    }
  }, { what: 'clipboard targets' });
  assert.match(targets, /^image\/png$/m);
  const png = xclip('-t', 'image/png', '-o');
  const size = execFileSync('identify', ['-format', '%wx%h', 'png:-'], { input: png }).toString();
  assert.equal(size, '1200x800');
  // The colours came through: ImageMagick's gradient runs from red at the top to blue at the bottom.
  const px = (y) => execFileSync('convert', ['png:-', '-format', `%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]`,
    '-crop', `1x1+600+${y}`, 'info:'], { input: png }).toString().split(',').map(Number);
  const [top, bottom] = [px(1), px(798)];
  assert.ok(top[0] > 240 && top[2] < 15, `top ${top}`);
  assert.ok(bottom[2] > 240 && bottom[0] < 15, `bottom ${bottom}`);

  assert.deepEqual(await call('clipboard', 'copyPath', [photo]), { ok: true, value: null });
  assert.equal(await waitFor(() => {
    const text = xclip('-o').toString();
    return text === photo ? text : null;
  }, { what: 'the path on the clipboard' }), photo);
  assert.throws(() => statSync(join(pics, 'pwned')));
});

test('show in file manager asks FileManager1.ShowItems for the file\'s URI', LONG, async () => {
  const monitor = spawn('dbus-monitor', ['--session', "type='method_call',interface='org.freedesktop.FileManager1'"], { env: s.env });
  let seen = '';
  monitor.stdout.on('data', (d) => (seen += d));
  try {
    await sleep(500); // the monitor is on the bus
    const r = await call('file', 'showInFolder', [photo]);
    // Nobody serves FileManager1 here: the folder is opened instead, which may find no
    // application either; both end in an answer, never a hang.
    assert.ok(r.ok || /^cannot show the folder: /.test(r.error), JSON.stringify(r));
    await waitFor(() => seen.includes('ShowItems'), { what: `ShowItems on the bus: ${seen}` });
    const uri = 'file://' + photo.split('/').map(encodeURIComponent).join('/').replace(/%24/g, '$').replace(/%40/g, '@');
    assert.ok(seen.includes('string "file:///'), seen);
    assert.ok(seen.includes(uri.slice(0, uri.indexOf('a%20photo'))), `${uri} in ${seen}`);
  } finally {
    monitor.kill();
  }
});

test('a view change reaches the other window\'s page tagged with the sender; a closed window drops out', LONG, async () => {
  await probe.run(`await window.pellory.invoke('new_window', { path: ${JSON.stringify(join(pics, 'b.png'))} }); return null;`);
  await waitFor(async () => (await probe.windows()).length === 2, { what: 'a second window' });
  await waitFor(async () => {
    try {
      return await probe.run('return typeof window.pellory === "object";', 2);
    } catch {
      return false;
    }
  }, { what: 'the second page', timeout: 60000 });
  for (const w of [1, 2]) {
    await probe.run(`window.__got = []; await window.pellory.listen('view-link', (e) => __got.push(e.payload)); return null;`, w);
  }
  const message = { kind: 'zoom', ax: 0.5, ay: 0.5, px: 0.25, py: 0.75, rel: 2, scale: 0.5, sent: 1 };
  assert.deepEqual(await call('link', 'send', [{ ...message, from: 'viewer-9', extra: 'x' }]), { ok: true, value: null });
  const got = await waitFor(async () => {
    const list = await probe.run('return __got;', 2);
    return list.length ? list : null;
  }, { what: 'the message in window 2' });
  assert.deepEqual(got, [{ from: 'main', ...message }]);
  assert.deepEqual(await probe.run('return __got;', 1), [], 'the sender does not hear itself');

  const second = (await probe.windows()).find((w) => w.id === 2);
  assert.ok(second, JSON.stringify(await probe.windows()));
  const xid = await waitFor(async () => (await s.findWindows({ name: 'b\\.png' }))[0], { what: 'the window titled b.png' });
  await s.activate(xid);
  await s.key('alt+F4'); // openbox closes the window, as a user would
  await waitFor(async () => (await probe.windows()).length === 1, { what: 'the second window closed' });
  assert.deepEqual(await call('link', 'send', [{ kind: 'step', by: 1 }]), { ok: true, value: null });
});
