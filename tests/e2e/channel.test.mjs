// The page-host channel in the real shell: a test build of the program (the channel probe) shows
// a probe page instead of the viewer, so each case runs in a real web view of a real window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync, symlinkSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, repoRoot } from './lib/index.mjs';
import { Probe } from './channel-page/driver.mjs';

let s;
let probe;
let mainId;
let pics;
let picsLink; // a link to pics: dropped and picked files arrive by their final paths


before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  mkdirSync(pics, { recursive: true });
  picsLink = join(s.dir, 'pics-link');
  symlinkSync(pics, picsLink);
  probe = new Probe(s);
  // The first step waits for the page to boot and ask for it.
  await probe.step('main', 'interface', {}, { timeout: 40000 });
  mainId = await s.waitForWindow({ name: '^Pellory Image Viewer$' });
});

after(async () => {
  await probe?.stop();
  await s?.close();
});

test('the interface is in the top frame of our page only', async () => {
  const r = await probe.step('main', 'interface');
  assert.equal(r.pellory, 'object');
  assert.deepEqual(r.keys.sort(), [
    'app', 'clipboard', 'convertFileSrc', 'dialog', 'file', 'image', 'invoke', 'link', 'listen', 'thumbnails', 'window',
  ]);
  // The message handler lives in the channel's own script world: not even the top page sees it.
  assert.equal(r.handler, 'undefined');
  for (const frame of [r.frame, r.blank]) {
    assert.equal(frame.pellory, 'undefined', JSON.stringify(frame));
    assert.equal(frame.handler, 'undefined', JSON.stringify(frame));
  }
  assert.equal(r.frame.url, 'pellory://app/frame.html');
});

test('a window cannot be navigated away from the page scheme', async () => {
  for (const url of ['about:blank', 'data:text/html,<p>x</p>', 'pellory-file://localhost/%2Fetc%2Fhostname']) {
    const r = await probe.step('main', 'navigate', { url });
    assert.equal(r.url, 'pellory://app/index.html', url);
  }
  // Still the same page, interface and all.
  assert.equal((await probe.step('main', 'interface')).pellory, 'object');
});

test('commands: round trip, host failures and the channel\'s own refusals', async () => {
  const folder = join(pics, 'listing');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'one.png'), 'x');
  const ok = await probe.step('main', 'invoke', { name: 'list_images', args: { path: folder } });
  assert.equal(ok.ok, true, JSON.stringify(ok));
  assert.equal(ok.value.dir, folder);
  assert.deepEqual(ok.value.entries.map((e) => e.name), ['one.png']);

  const cases = [
    [['list_images', { path: '' }], 'no parent directory: '],
    [['list_images', {}], 'missing argument "path" of list_images'],
    [['list_images', { path: 42 }], 'invalid argument "path" of list_images: expected a string'],
    [['new_window', { path: [1] }], 'invalid argument "path" of new_window: expected a string or null'],
    [['no_such_command', {}], 'unknown command: no_such_command'],
    [['window.setSize', { width: 600, height: 500 }], 'not allowed: window.setSize'],
  ];
  for (const [[name, args], error] of cases) {
    const r = await probe.step('main', 'invoke', { name, args });
    assert.deepEqual(r, { ok: false, error, type: 'string' }, name);
  }
});

// One listing among them: a second listing of the same window would supersede the first, which
// then answers with the newer folder (the page never shows a folder the user has left).
test('several calls in flight each get their own answer', async () => {
  const a = join(pics, 'many-a');
  mkdirSync(a, { recursive: true });
  const r = await probe.step('main', 'invokeMany', {
    calls: [['list_images', { path: a }], ['nope', {}], ['app.getVersion', {}], ['nope-too', {}]],
  });
  assert.equal(r[0].value.dir, a);
  assert.equal(r[1].error, 'unknown command: nope');
  assert.equal(r[2].value, '0.4.0');
  assert.equal(r[3].error, 'unknown command: nope-too');
});

test('services: version, title, full screen; a refused one changes nothing', async () => {
  assert.deepEqual(await probe.step('main', 'service', { path: 'app.getVersion' }), { ok: true, value: '0.4.0' });

  const title = 'Probe — «ünïcode» & <tags>';
  assert.equal((await probe.step('main', 'service', { path: 'window.setTitle', args: [title] })).ok, true);
  assert.equal(await s.title(mainId), title);

  const before = await s.geometry(mainId);
  const refused = await probe.step('main', 'invoke', {
    name: 'window.setSize', args: { width: 600, height: 500 },
  });
  assert.equal(refused.error, 'not allowed: window.setSize');
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await s.geometry(mainId), before);

  assert.deepEqual(await probe.step('main', 'service', { path: 'window.isFullscreen' }), { ok: true, value: false });
  try {
    assert.deepEqual(await probe.step('main', 'service', { path: 'window.setFullscreen', args: [true] }), { ok: true });
    // Fulfilled once the window is full screen, not before.
    assert.deepEqual(await probe.step('main', 'service', { path: 'window.isFullscreen' }), { ok: true, value: true });
    // The new size follows the state change.
    await waitFor(async () => (await s.geometry(mainId)).width === s.width, { what: 'a full-screen window' });
    assert.equal((await s.geometry(mainId)).height, s.height);
  } finally {
    assert.deepEqual(await probe.step('main', 'service', { path: 'window.setFullscreen', args: [false] }), { ok: true });
  }
  assert.deepEqual(await probe.step('main', 'service', { path: 'window.isFullscreen' }), { ok: true, value: false });
  await waitFor(async () => (await s.geometry(mainId)).width === before.width, { what: 'the window size back' });
});

test('alert shows nothing, confirm is refused', async () => {
  const windows = await s.findWindows({ pid: probe.child.pid });
  const r = await probe.step('main', 'dialogs');
  assert.equal(r.alert, true);
  assert.deepEqual(r.confirm, { ok: false, error: 'not allowed: dialog.confirm', type: 'string' });
  await new Promise((done) => setTimeout(done, 300));
  assert.deepEqual(await s.findWindows({ pid: probe.child.pid }), windows);
});

test('events reach only their window, only once subscribed, and stop after unsubscribing', async () => {
  const made = await probe.step('main', 'invoke', { name: 'new_window', args: {} });
  assert.deepEqual(made, { ok: true, value: 'viewer-12' });
  // A viewer window with a two-digit number has the same services as "main".
  const title = 'second window';
  await probe.step('viewer-12', 'service', { path: 'window.setTitle', args: [title] }, { timeout: 40000 });
  const viewerId = await s.waitForWindow({ name: `^${title}$` });
  assert.notEqual(viewerId, mainId);

  // Nobody listens yet: kept, and handed over once the page subscribes (a new window's page
  // subscribes seconds after the window exists; a later launch's file must not be lost).
  assert.deepEqual(await probe.emit('main', 'open-file', '/early.png'), { ok: true });
  assert.deepEqual(await probe.emit('main', 'open-file', '/early-2.png'), { ok: true });
  assert.deepEqual(await probe.step('main', 'events'), []);
  assert.deepEqual(await probe.step('main', 'listen', { event: 'open-file' }), { ok: true, value: 'function' });
  assert.deepEqual(await probe.step('viewer-12', 'listen', { event: 'open-file' }), { ok: true, value: 'function' });
  const early = [];
  await waitFor(async () => {
    early.push(...(await probe.step('main', 'events')));
    return early.length >= 2;
  }, { what: 'the held events in main' });
  assert.deepEqual(early, [{ event: 'open-file', payload: '/early.png' }, { event: 'open-file', payload: '/early-2.png' }]);

  // Sent by the host right after the subscription promise settled: it must arrive.
  const payload = { path: '/pics/a "quoted" \\ name.png', n: [1, 2] };
  assert.deepEqual(await probe.emit('viewer-12', 'open-file', payload), { ok: true });
  assert.deepEqual(await probe.emit('viewer-12', 'other-event', 'x'), { ok: true });
  await waitFor(async () => {
    const got = await probe.step('viewer-12', 'events');
    if (got.length) assert.deepEqual(got, [{ event: 'open-file', payload }]);
    return got.length;
  }, { what: 'the event in viewer-12' });
  assert.deepEqual(await probe.step('main', 'events'), []);

  assert.deepEqual(await probe.step('viewer-12', 'unlisten', { event: 'open-file' }), { ok: true });
  await probe.emit('viewer-12', 'open-file', 'after');
  await probe.emit('main', 'open-file', '/main.png');
  await waitFor(async () => {
    const got = await probe.step('main', 'events');
    if (got.length) assert.deepEqual(got, [{ event: 'open-file', payload: '/main.png' }]);
    return got.length;
  }, { what: 'the event in main' });
  assert.deepEqual(await probe.step('viewer-12', 'events'), []);
  assert.deepEqual(await probe.emit('viewer-99', 'open-file', 'x'), { ok: false, error: 'no open window is labelled "viewer-99"' });
});

test('local-file URLs load that very file, whatever its name', async () => {
  const names = ['with space.png', 'hash#1.png', '100%.png', 'café 日本.png', "it's (1)!~*.png", 'a+b?c=d&e.png'];
  for (const [i, name] of names.entries()) {
    const path = join(pics, name);
    // A width of its own identifies the file that was loaded.
    execFileSync('convert', ['-size', `${10 + i}x7`, 'xc:#336699', path]);
    const url = await probe.step('main', 'fileUrl', { path });
    assert.equal(url, 'pellory-file://localhost/' + encodeURIComponent(path));
    assert.deepEqual(await probe.step('main', 'image', { path }), { loaded: true, width: 10 + i, height: 7 }, name);
  }
  assert.deepEqual(await probe.step('main', 'image', { path: join(pics, 'missing.png') }), { loaded: false });
});

test('byte ranges', async () => {
  const path = join(pics, 'bytes.png');
  // Counting bytes behind a PNG signature: the scheme serves only files that start like images.
  const body = Buffer.from(Array.from({ length: 1000 }, (_, i) => i % 256));
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(body);
  writeFileSync(path, body);
  const bytesFrom = (start, n) => Array.from(body.subarray(start, start + n));
  const cases = [
    [undefined, 200, null, 1000, 0],
    ['bytes=0-15', 206, 'bytes 0-15/1000', 16, 0],
    ['bytes=500-599', 206, 'bytes 500-599/1000', 100, 500],
    ['bytes=990-', 206, 'bytes 990-999/1000', 10, 990],
    ['bytes=-4', 206, 'bytes 996-999/1000', 4, 996],
    ['bytes=995-5000', 206, 'bytes 995-999/1000', 5, 995],
  ];
  for (const [range, status, contentRange, length, start] of cases) {
    const r = await probe.step('main', 'read', { path, range });
    assert.equal(r.status, status, range);
    assert.equal(r.type, 'image/png');
    assert.equal(r.contentRange, contentRange, range);
    assert.equal(r.length, length, range);
    assert.deepEqual(r.head, bytesFrom(start, Math.min(16, length)), range);
  }
  const past = await probe.step('main', 'read', { path, range: 'bytes=1000-' });
  assert.equal(past.status, 416);
  assert.equal(past.contentRange, 'bytes */1000');
  assert.equal(past.length, 0);
});

test('a FIFO or a device named like an image is refused at once', async () => {
  const fifo = join(pics, 'pipe.png');
  execFileSync('mkfifo', [fifo]);
  const device = join(pics, 'zero.png');
  symlinkSync('/dev/zero', device);
  for (const path of [fifo, device]) {
    const r = await probe.step('main', 'read', { path });
    assert.equal(r.timedOut, undefined, path);
    assert.ok(r.failed, JSON.stringify(r));
    assert.ok(r.ms < 2000, `${path} took ${r.ms} ms`);
    assert.deepEqual(await probe.step('main', 'image', { path }), { loaded: false });
  }
  // The shell is still serving.
  assert.equal((await probe.step('main', 'read', { path: join(pics, 'bytes.png') })).status, 200);
});

test('the file-open dialog answers null on cancel and the picked path otherwise', async () => {
  // Picked through a linked folder: answered with the final path, as the listing names it.
  const picked = join(picsLink, 'pick me.JPG');
  execFileSync('convert', ['-size', '4x4', 'xc:#102030', picked]);
  const options = { multiple: false, directory: false, filters: [{ name: 'Images', extensions: ['jpg', 'png'] }] };
  const windows = new Set(await s.findWindows({ pid: probe.child.pid }));
  const dialogs = async () => (await s.findWindows({ pid: probe.child.pid })).filter((id) => !windows.has(id));
  // Keys go to the dialog once it is mapped and focused; a key sent too early is lost, so the
  // action is repeated until the answer comes.
  const answerWith = async (answer, act) => {
    let settled;
    answer.then((r) => { settled = r; }, () => { settled = { failed: true }; });
    await waitFor(async () => {
      if (settled) return true;
      const [dialog] = await dialogs();
      if (dialog !== undefined) {
        await s.activate(dialog).catch(() => {});
        await act();
      }
      await new Promise((r) => setTimeout(r, 1500));
      return settled;
    }, { timeout: 30000, what: 'an answer from the dialog' });
    return answer;
  };
  try {
    const cancelled = probe.step('main', 'service', { path: 'dialog.open', args: [options] }, { timeout: 40000 });
    assert.deepEqual(await answerWith(cancelled, () => s.key('Escape')), { ok: true, value: null });

    const chosen = probe.step('main', 'service', { path: 'dialog.open', args: [options] }, { timeout: 40000 });
    // A leading "/" opens the dialog's location field; ctrl+a replaces what an earlier try typed.
    const pick = async () => {
      await s.key('ctrl+l', 'ctrl+a');
      await s.exec('xdotool', ['type', '--delay', '20', picked]);
      await s.key('Return');
    };
    assert.deepEqual(await answerWith(chosen, pick), { ok: true, value: realpathSync(picked) });
  } finally {
    for (const id of await dialogs()) {
      await s.activate(id).catch(() => {});
      await s.key('Escape');
    }
  }
  const refused = await probe.step('main', 'service', { path: 'dialog.open', args: [{ ...options, multiple: true }] });
  assert.deepEqual(refused, { ok: false, error: 'invalid argument "multiple" of dialog.open: expected false', type: 'string' });
});

test('files dragged onto the window reach the page as enter, over, drop and leave', async () => {
  const bin = join(s.dir, 'drag_source');
  const src = join(repoRoot, 'tests/e2e/channel-page/drag_source.c');
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', bin, src, ...flags]);
  // The second through a linked folder: it arrives by its final path, as the listing names it.
  const paths = [join(pics, 'drop one.png'), join(picsLink, 'dröp #2.png')];
  for (const p of paths) writeFileSync(p, 'x');
  const finals = paths.map((p) => realpathSync(p));
  const source = spawn(bin, paths, { env: s.env, stdio: 'ignore', detached: true });
  try {
    await s.waitForWindow({ name: '^drag source$' });
    assert.deepEqual(await probe.step('main', 'listenDrags'), { ok: true });
    await s.activate(mainId);
    const view = await s.geometry(mainId);
    const xdo = (...args) => s.exec('xdotool', args.map(String));
    const slide = async (x0, y0, x1, y1) => {
      for (let i = 1; i <= 10; i++) {
        await xdo('mousemove', '--sync', Math.round(x0 + ((x1 - x0) * i) / 10), Math.round(y0 + ((y1 - y0) * i) / 10));
        await new Promise((r) => setTimeout(r, 30));
      }
    };
    const target = { x: view.x + 300, y: view.y + 200 };
    const drag = async (back) => {
      await xdo('mousemove', '--sync', 100, 100);
      await xdo('mousedown', 1);
      await slide(100, 100, target.x, target.y);
      await new Promise((r) => setTimeout(r, 300));
      await slide(target.x, target.y, target.x + 20, target.y + 10);
      if (back) await slide(target.x + 20, target.y + 10, 100, 100);
      await new Promise((r) => setTimeout(r, 300));
      await xdo('mouseup', 1);
    };
    const collect = (last) => waitFor(async () => {
      const got = [];
      for (;;) {
        const more = await probe.step('main', 'dragEvents');
        got.push(...more);
        if (got.at(-1)?.type === last) return got;
        await new Promise((r) => setTimeout(r, 200));
      }
    }, { what: `drag events ending in ${last}` });

    await drag(false);
    const dropped = await collect('drop');
    const types = dropped.map((e) => e.type);
    assert.equal(types[0], 'enter', types.join());
    assert.ok(types.slice(1, -1).every((t) => t === 'over'), types.join());
    assert.ok(types.includes('over'), types.join());
    assert.deepEqual(dropped[0].paths, finals);
    const drop = dropped.at(-1);
    assert.deepEqual(drop.paths, finals);
    assert.deepEqual(drop.position, { x: target.x + 20 - view.x, y: target.y + 10 - view.y });

    await drag(true);
    const left = await collect('leave');
    assert.equal(left[0].type, 'enter');
    assert.deepEqual(left.at(-1), { type: 'leave' });
    assert.ok(!left.some((e) => e.type === 'drop'));
  } finally {
    try { process.kill(-source.pid, 'SIGKILL'); } catch { /* gone */ }
  }
});
