// Checks the harness itself: the fake page interface has the documented surface, records calls,
// answers from the test's fixtures, delivers events only to settled subscriptions, and its file
// URLs load real fixture images through the server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, png, fail, delayed, encodePng, listDir, makeTree } from './index.mjs';
import { inflateSync } from 'node:zlib';

// The fake is exercised on a page without main.js (the server answers 404 text), so that only
// the test's own calls are recorded.
const BLANK = '/no-page-here';
let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

test('the fake exposes exactly the documented surface', async () => {
  const s = await env.open({ mode: 'hosted', path: BLANK });
  const shape = await s.page.evaluate(() => {
    const describe = (o) =>
      Object.fromEntries(Object.entries(o).map(([k, v]) => [k, typeof v === 'object' ? describe(v) : typeof v]));
    return describe(window.pellory);
  });
  assert.deepEqual(shape, {
    invoke: 'function',
    listen: 'function',
    convertFileSrc: 'function',
    window: {
      setTitle: 'function', isFullscreen: 'function', setFullscreen: 'function', onDragDropEvent: 'function',
      setShown: 'function', stageReady: 'function',
    },
    dialog: { open: 'function' },
    app: { getVersion: 'function' },
    image: { info: 'function' },
    clipboard: { copyImage: 'function', copyPath: 'function' },
    file: { showInFolder: 'function' },
    link: { send: 'function' },
    thumbnails: { abandon: 'function' },
  });
  const omitted = await env.open({ mode: 'hosted', path: BLANK, omit: ['app.getVersion'] });
  assert.equal(await omitted.page.evaluate(() => typeof window.pellory.app.getVersion), 'undefined');
  const plain = await env.open({ path: BLANK });
  assert.equal(await plain.page.evaluate(() => 'pellory' in window), false);
  await Promise.all([s.close(), omitted.close(), plain.close()]);
});

test('calls are recorded in order and answered from fixtures, failures as one text', async () => {
  const s = await env.open({
    mode: 'hosted',
    path: BLANK,
    host: {
      'invoke:startup_file': '/pics/a.png',
      'invoke:list_images': ({ path }) => {
        if (path === '/nope') throw new Error('no such folder');
        return { dir: path, parent: null, folders: [], entries: [] };
      },
      'invoke:new_window': fail('window limit'),
      'app.getVersion': delayed(60, '9.9.9'),
    },
  });
  const out = await s.page.evaluate(async () => {
    const p = window.pellory;
    const settle = (promise) => promise.then((v) => ({ ok: v }), (e) => ({ err: e }));
    return [
      await settle(p.invoke('startup_file', {})),
      await settle(p.invoke('list_images', { path: '/pics' })),
      await settle(p.invoke('list_images', { path: '/nope' })),
      await settle(p.invoke('new_window', { path: null })),
      await settle(p.invoke('frobnicate', {})),
      await settle(p.app.getVersion()),
      await settle(p.dialog.open({ multiple: false })),
    ];
  });
  assert.deepEqual(out, [
    { ok: '/pics/a.png' },
    { ok: { dir: '/pics', parent: null, folders: [], entries: [] } },
    { err: 'no such folder' },
    { err: 'window limit' },
    { err: 'unknown command: frobnicate' },
    { ok: '9.9.9' },
    { ok: null },
  ]);
  const calls = await s.host.calls();
  assert.deepEqual(
    calls.map((c) => [c.fn, c.fn === 'invoke' ? c.args[0] : null, c.outcome]),
    [
      ['invoke', 'startup_file', 'fulfilled'],
      ['invoke', 'list_images', 'fulfilled'],
      ['invoke', 'list_images', 'rejected'],
      ['invoke', 'new_window', 'rejected'],
      ['invoke', 'frobnicate', 'rejected'],
      ['app.getVersion', null, 'fulfilled'],
      ['dialog.open', null, 'fulfilled'],
    ],
  );
  const version = calls.find((c) => c.fn === 'app.getVersion');
  assert.ok(version.done - version.t >= 50, `delay honoured: ${version.done - version.t} ms`);
  assert.deepEqual((await s.host.calls('invoke:list_images')).map((c) => c.args[1].path), ['/pics', '/nope']);
  await s.close();
});

// The same calls as the real channel's test (tests/e2e/channel.test.mjs), refused with the same
// texts: a page test that checks what the user reads then holds for the real host too.
test('the channel refuses what the host refuses, in the host\'s words, whatever the answers', async () => {
  const s = await env.open({ mode: 'hosted', path: BLANK });
  const cases = [
    [['list_images', { path: '' }], 'no parent directory: '],
    [['list_images', {}], 'missing argument "path" of list_images'],
    [['list_images', { path: 42 }], 'invalid argument "path" of list_images: expected a string'],
    [['list_images', 'x'], 'invalid arguments of list_images: expected an object'],
    [['list_images', null], 'invalid arguments of list_images: expected an object'],
    [['new_window', { path: [1] }], 'invalid argument "path" of new_window: expected a string or null'],
    [['no_such_command', {}], 'unknown command: no_such_command'],
    [['window.setSize', { width: 600, height: 500 }], 'not allowed: window.setSize'],
  ];
  const settle = ([name, args]) =>
    s.page.evaluate(([n, a]) => window.pellory.invoke(n, a).then((v) => ({ ok: v }), (e) => ({ err: e })), [name, args]);
  for (const [call, err] of cases) assert.deepEqual(await settle(call), { err }, JSON.stringify(call));
  // A test's answer never stands in for the channel's check; a good call still gets the answer.
  s.host.answer('invoke:list_images', { dir: '/answered', parent: null, folders: [], entries: [] });
  assert.deepEqual(await settle(['list_images', { path: 7 }]), { err: 'invalid argument "path" of list_images: expected a string' });
  assert.equal((await settle(['list_images', { path: '/x' }])).ok.dir, '/answered');
  // No arguments travel as an empty object, as the bridge sends them.
  assert.deepEqual(await settle(['new_window']), { ok: null });
  assert.deepEqual((await s.host.calls('invoke:new_window')).at(-1).args, ['new_window', {}]);
  await s.close();
});

test('events reach only subscriptions that have settled, until removed', async () => {
  // Long enough that the first emit surely comes before the host has registered the listener,
  // even on a busy machine.
  const s = await env.open({ mode: 'hosted', path: BLANK, host: { 'listen:open-file': delayed(2000, null) } });
  await s.page.evaluate(() => {
    window.got = [];
    window.subscribed = window.pellory.listen('open-file', (e) => window.got.push(e.payload));
    window.pellory.window.onDragDropEvent((e) => window.got.push(e.payload.type));
  });
  assert.equal(await s.host.emit('open-file', '/early.png'), 0, 'not yet registered');
  await s.page.evaluate(() => window.subscribed);
  assert.equal(await s.host.emit('open-file', '/late.png'), 1);
  assert.equal(await s.host.drag({ type: 'drop', paths: ['/x.png'], position: { x: 1, y: 2 } }), 1);
  await s.page.evaluate(async () => (await window.subscribed)());
  assert.equal(await s.host.emit('open-file', '/after.png'), 0);
  assert.deepEqual(await s.page.evaluate(() => window.got), ['/late.png', 'drop']);
  await s.close();
});

test('window services keep their state and can be made to fail', async () => {
  const s = await env.open({ mode: 'hosted', path: BLANK, host: { 'window.setTitle': fail('refused') } });
  const r = await s.page.evaluate(async () => {
    const w = window.pellory.window;
    const before = await w.isFullscreen();
    await w.setFullscreen(true);
    const title = await w.setTitle('x').then(() => 'ok', (e) => e);
    return { before, after: await w.isFullscreen(), title };
  });
  assert.deepEqual(r, { before: false, after: true, title: 'refused' });
  assert.deepEqual(await s.host.state(), { fullscreen: true, title: null });
  await s.close();
});

test('convertFileSrc encodes like the host and the URL loads the fixture', async () => {
  const root = env.fixtures({ 'dir with space/ä #1%.png': png(37, 23), 'broken.png': 'not a picture' });
  const s = await env.open({ mode: 'hosted', path: BLANK });
  const path = `${root}/dir with space/ä #1%.png`;
  const result = await s.page.evaluate(async ([good, bad]) => {
    const load = (src) =>
      new Promise((ok) => {
        const img = new Image();
        img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => ok('error');
        img.src = src;
      });
    const url = window.pellory.convertFileSrc(good);
    return { url, size: await load(url), broken: await load(window.pellory.convertFileSrc(bad)) };
  }, [path, `${root}/broken.png`]);
  assert.equal(result.url, env.fileUrl(path));
  assert.ok(result.url.endsWith('%2Fdir%20with%20space%2F%C3%A4%20%231%25.png'), result.url);
  assert.deepEqual(result.size, [37, 23]);
  assert.equal(result.broken, 'error');
  await s.close();
});

test('the default list_images lists the fixture folder like the host', () => {
  const root = makeTree({ 'b.PNG': png(2, 2), 'a.jpg': 'x', 'notes.txt': 'x', '.hidden/': null, 'sub/c.png': png(1, 1) });
  const listing = listDir(`${root}/a.jpg`, { remote: (p) => p.endsWith('.PNG') });
  assert.equal(listing.dir, root);
  assert.deepEqual(listing.folders, [{ name: 'sub', path: `${root}/sub` }]);
  assert.deepEqual(
    listing.entries.map((e) => [e.name, e.remote]).sort(),
    [['a.jpg', false], ['b.PNG', true]],
  );
  assert.throws(() => listDir(''), /^Error: no parent directory: $/);
  // Failures in the C library's words, as the host shows them (Node's own are worded otherwise).
  for (const [path, message] of [
    [`${root}/gone/a.png`, `${root}/gone: No such file or directory (os error 2)`],
    [`${root}/a.jpg/b.png`, `${root}/a.jpg: Not a directory (os error 20)`],
  ]) {
    assert.throws(() => listDir(path), { message }, path);
  }
});

test('encodePng writes the requested pixels', () => {
  const data = encodePng(3, 2, (x, y) => [x * 10, y * 20, 7, 255]);
  assert.equal(data.readUInt32BE(16), 3);
  assert.equal(data.readUInt32BE(20), 2);
  const idat = data.indexOf('IDAT');
  const raw = inflateSync(data.subarray(idat + 4, idat + 4 + data.readUInt32BE(idat - 4)));
  assert.deepEqual([...raw.subarray(1 + 4 * 2 + 13, 1 + 4 * 2 + 13 + 4)], [20, 20, 7, 255]);
});
