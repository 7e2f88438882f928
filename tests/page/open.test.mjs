// Opening: sorting, choosing the requested image, failed listings, boot order, "open-file",
// new windows, the Open dialog, drops, and picks in a plain browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, fail, delayed, listDir } from './lib/index.mjs';
import { png, openHosted, openBrowser, openAndWait, settled, state, chrome } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const entry = (name) => ({ name, path: `/pics/${name}`, size: 10, remote: false });

test('names sort naturally, without regard to case or accents, keeping the host order of equals', async () => {
  const v = await openHosted(env, {
    host: {
      'invoke:list_images': {
        dir: '/pics',
        parent: '/',
        // Equal pairs in opposite host orders: A before a, é before e.
        entries: ['img10.png', 'é.png', 'A.png', 'b.png', 'img2.png', 'a.png', 'e.png', 'Img1.png'].map(entry),
        folders: [
          { name: 'sub10', path: '/pics/sub10' },
          { name: 'Sub2', path: '/pics/Sub2' },
          { name: 'a', path: '/pics/a' },
          { name: 'Ä', path: '/pics/Ä' },
        ],
      },
    },
  });
  await v.withMain((m) => m.openPath('/pics'));
  const s = await state(v);
  assert.deepEqual(s.names, ['A.png', 'a.png', 'b.png', 'é.png', 'e.png', 'Img1.png', 'img2.png', 'img10.png']);
  assert.deepEqual(s.folders, ['a', 'Ä', 'Sub2', 'sub10']);
  assert.deepEqual(
    await v.page.locator('#fileList > li .li-name').allTextContents(),
    ['a', 'Ä', 'Sub2', 'sub10', ...s.names],
  );
  await v.close();
});

test('the requested path chooses the image; a folder or an unknown file gives the first', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8), 'c.png': png(8, 8) });
  const v = await openHosted(env);
  const cases = [
    [`${root}/b.png`, 1],
    // A POSIX path names one file exactly: C.PNG is not c.png there.
    [`${root}/C.PNG`, 0],
    [root, 0],
    [`${root}/zz.png`, 0],
  ];
  for (const [path, want] of cases) {
    await openAndWait(v, path);
    assert.equal((await state(v)).index, want, path);
  }
  // selectFirst ignores the path.
  await openAndWait(v, `${root}/c.png`, true);
  assert.equal((await state(v)).index, 0);
  await v.close();
});

test('a.png and A.png are two files on a POSIX disk: every route shows the one asked for', async () => {
  // Two sizes tell the pictures apart; the host lists them in its own order, the sort keeps it.
  const root = env.fixtures({ 'a.png': png(8, 8), 'A.png': png(12, 6) });
  const wantDims = { 'a.png': '8 × 8', 'A.png': '12 × 6' };
  const routes = {
    'start-up': (path) => openHosted(env, { host: { 'invoke:startup_file': path } }),
    'open-file': async (path) => {
      const v = await openHosted(env, { settings: { openIn: 'current' } });
      await v.host.emit('open-file', path);
      return v;
    },
    drop: async (path) => {
      const v = await openHosted(env);
      await v.host.waitForCall('window.onDragDropEvent');
      await v.host.drag({ type: 'drop', paths: [path], position: { x: 5, y: 5 } });
      return v;
    },
    dialog: async (path) => {
      const v = await openHosted(env, { host: { 'dialog.open': path } });
      await v.page.click('#btnOpen');
      return v;
    },
  };
  for (const [route, open] of Object.entries(routes)) {
    for (const name of ['a.png', 'A.png']) {
      const v = await open(`${root}/${name}`);
      await v.host.waitForCall('invoke:list_images');
      await settled(v.page);
      const s = await state(v);
      assert.equal(s.names[s.index], name, `${route}: ${name}`);
      assert.equal((await chrome(v.page)).dims, wantDims[name], `${route}: ${name}`);
      await v.close();
    }
  }
});

test('Windows-form paths still match without regard to letter case', async () => {
  const entries = ['a.png', 'B.png', 'c.png'].map((name) => ({ name, path: `C:\\Pics\\${name}`, size: 10, remote: false }));
  const v = await openHosted(env, { host: { 'invoke:list_images': { dir: 'C:\\Pics', parent: 'C:\\', folders: [], entries } } });
  const cases = [
    ['C:\\Pics\\B.png', 1],
    ['c:\\pics\\b.PNG', 1],
    ['C:\\PICS\\C.PNG', 2],
    ['C:\\Pics\\d.png', 0],
  ];
  for (const [path, want] of cases) {
    await v.withMain((m, p) => m.openPath(p), path);
    assert.equal((await state(v)).index, want, path);
  }
  await v.close();
});

test('a folder with sub-folders and no images: placeholder, folders, label and trail', async () => {
  const root = env.fixtures({ 'x/': null, 'y/': null });
  const v = await openHosted(env);
  await v.withMain((m, p) => m.openPath(p), root);
  const c = await chrome(v.page);
  assert.equal(c.placeholder, true);
  assert.equal(c.photoShown, false);
  assert.equal(c.counter, '0 / 0');
  assert.equal(c.folder, root.split('/').at(-1));
  assert.deepEqual(await v.page.locator('#fileList > li').evaluateAll((l) => l.map((li) => li.className)), ['li-folder', 'li-folder']);
  assert.ok((await v.page.locator('#stCrumbs .crumb-current').textContent()) === root.split('/').at(-1));
  await v.close();
});

test('a failed listing shows the host text unchanged and keeps the previous folder', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(9, 9) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/b.png`);
  const before = { s: await state(v), c: await chrome(v.page), items: await v.page.locator('#fileList > li').count(), crumbs: await v.page.locator('#stCrumbs').innerHTML() };
  const text = '/gone: No such file or directory (os error 2)';
  v.host.answer('invoke:list_images', fail(text));
  await v.withMain((m) => m.openPath('/gone'));
  const c = await chrome(v.page);
  assert.equal(c.error, text);
  assert.deepEqual(await state(v), before.s);
  assert.deepEqual({ ...c, error: null }, before.c);
  assert.equal(await v.page.locator('#fileList > li').count(), before.items);
  assert.equal(await v.page.locator('#stCrumbs').innerHTML(), before.crumbs);
  await v.close();
});

test('the error line belongs to the folder on screen: the next listing ends it, a late failure of an older one does not land', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'empty/': null, 'other/b.png': png(9, 9) });
  const denied = '/locked: Permission denied (os error 13)';
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  v.host.answer('invoke:list_images', ({ path }) =>
    path === '/locked' ? fail(denied) : path === '/slow-locked' ? delayed(400, fail(denied)) : listDir(path));

  // Moving on to a folder without images used to leave the failure standing under its placeholder.
  for (const next of [`${root}/empty`, `${root}/other`]) {
    await v.withMain((m) => m.openPath('/locked'));
    assert.equal((await chrome(v.page)).error, denied);
    await openAndWait(v, next, true);
    const c = await chrome(v.page);
    assert.equal(c.error, null, next);
    assert.equal(c.placeholder, next.endsWith('empty'), next);
  }

  // An older request that fails after a newer one succeeded speaks of a folder no longer shown.
  const older = v.withMain((m) => m.openPath('/slow-locked'));
  await openAndWait(v, `${root}/a.png`);
  await older;
  assert.equal((await chrome(v.page)).error, null);
  assert.equal((await state(v)).currentDir, root);

  // The newest request failing still reports, and keeps the folder as it was.
  await v.withMain((m) => m.openPath('/locked'));
  assert.equal((await chrome(v.page)).error, denied);
  assert.equal((await state(v)).currentDir, root);
  await v.close();
});

test('boot: settings, locale and focus first; the start-up file opens before the page subscribes', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8) });
  const v = await openHosted(env, {
    host: { 'listen:open-file': delayed(400, null), 'invoke:startup_file': `${root}/b.png` },
  });
  await settled(v.page);
  const calls = await v.host.calls();
  const listen = calls.find((c) => c.fn === 'listen' && c.args[0] === 'open-file');
  const startup = calls.find((c) => c.fn === 'invoke' && c.args[0] === 'startup_file');
  assert.ok(listen && startup);
  // A later launch's file waits in the host until the subscription: it must find the start-up
  // file's open begun, or that open would come after it and win.
  const list = calls.filter((c) => c.fn === 'invoke' && c.args[0] === 'list_images');
  assert.deepEqual(list.map((c) => c.args[1]), [{ path: `${root}/b.png` }]);
  assert.ok(list[0].t >= startup.done);
  assert.ok(listen.t >= list[0].t, `subscribed at ${listen.t}, the start-up folder asked at ${list[0].t}`);
  assert.equal((await state(v)).index, 1);
  assert.equal(await v.page.evaluate(() => document.activeElement?.id), 'stage');
  await v.close();
});

test('boot: failures go to the error line, and a window without a start-up file lists nothing', async () => {
  const cases = [
    { name: 'subscription refused', host: { 'listen:open-file': fail('no events here') }, error: 'no events here', startupAsked: true },
    { name: 'startup_file fails', host: { 'invoke:startup_file': fail('pending lost') }, error: 'pending lost', startupAsked: true },
    { name: 'no start-up file', host: {}, error: null, startupAsked: true },
  ];
  for (const c of cases) {
    const v = await openHosted(env, { host: c.host });
    assert.equal((await chrome(v.page)).error, c.error, c.name);
    assert.equal((await v.host.calls('invoke:startup_file')).length, 1, c.name);
    assert.equal((await v.host.calls('invoke:list_images')).length, 0, c.name);
    assert.equal((await chrome(v.page)).placeholder, true, c.name);
    await v.close();
  }
});

test('"open-file": "current" opens here, "new" asks for a window, other payloads are ignored', async () => {
  const root = env.fixtures({ 'one/a.png': png(8, 8), 'two/x.png': png(8, 8), 'two/y.png': png(8, 8) });
  for (const openIn of ['current', 'new']) {
    const v = await openHosted(env, { settings: { openIn } });
    await openAndWait(v, `${root}/one/a.png`);
    await v.host.clearCalls();
    assert.equal(await v.host.emit('open-file', `${root}/two/y.png`), 1);
    if (openIn === 'current') {
      await v.host.waitForCall('invoke:list_images');
      await settled(v.page);
      const s = await state(v);
      assert.equal(s.currentDir, `${root}/two`);
      assert.equal(s.names[s.index], 'y.png');
      assert.equal((await v.host.calls('invoke:new_window')).length, 0);
    } else {
      const [call] = await v.host.waitForCall('invoke:new_window');
      assert.deepEqual(call.args[1], { path: `${root}/two/y.png` });
      assert.equal((await v.host.calls('invoke:list_images')).length, 0);
      assert.equal((await state(v)).currentDir, `${root}/one`);
    }
    for (const payload of [42, { path: `${root}/two/x.png` }, null]) await v.host.emit('open-file', payload);
    await new Promise((r) => setTimeout(r, 100));
    assert.equal((await v.host.calls()).filter((c) => c.fn === 'invoke').length, 1, `${openIn}: non-text payloads ignored`);
    await v.close();
  }
});

test('"open-file" follows a change of the setting made after boot', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8) });
  const v = await openHosted(env);
  await v.page.click('#btnSettings');
  await v.page.click('[data-openin="current"]');
  await v.host.emit('open-file', `${root}/a.png`);
  await v.host.waitForCall('invoke:list_images');
  assert.equal((await v.host.calls('invoke:new_window')).length, 0);
  await v.close();
});

test('New window sends the current image, or null without one; a failure reaches the error line', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8) });
  const v = await openHosted(env);
  await v.page.click('#btnNewWindow');
  await openAndWait(v, `${root}/b.png`);
  await v.page.click('#btnNewWindow');
  const calls = await v.host.waitForCall('invoke:new_window', { count: 2 });
  assert.deepEqual(calls.map((c) => c.args[1]), [{ path: null }, { path: `${root}/b.png` }]);
  v.host.answer('invoke:new_window', fail('too many windows'));
  await v.page.click('#btnNewWindow');
  await v.host.waitForCall('invoke:new_window', { count: 3 });
  await v.page.waitForFunction(() => !document.getElementById('error').hidden);
  assert.equal((await chrome(v.page)).error, 'too many windows');
  await v.close();
});

test('the Open dialog: the translated filter, the picked image shown, cancel and failure doing nothing', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8) });
  const v = await openHosted(env, { host: { 'dialog.open': `${root}/b.png` } });
  await v.page.click('#btnOpen');
  await v.host.waitForCall('invoke:list_images');
  await settled(v.page);
  const [dlg] = await v.host.calls('dialog.open');
  assert.deepEqual(dlg.args[0], {
    multiple: false,
    directory: false,
    filters: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'avif', 'bmp', 'svg', 'ico'] }],
  });
  assert.equal((await state(v)).index, 1);
  for (const answer of [null, fail('dialog broke')]) {
    v.host.answer('dialog.open', answer);
    await v.host.clearCalls();
    await v.page.click('#btnOpen');
    await v.host.waitForCall('dialog.open');
    await new Promise((r) => setTimeout(r, 100));
    assert.equal((await v.host.calls('invoke:list_images')).length, 0);
    assert.equal((await chrome(v.page)).error, null);
  }
  await v.close();
});

test('host drag and drop: the outline follows "over", several dropped paths open the first', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(8, 8), 'c.png': png(8, 8) });
  const v = await openHosted(env);
  await v.host.waitForCall('window.onDragDropEvent');
  const hover = () => v.page.evaluate(() => document.getElementById('stage').classList.contains('drop-hover'));
  const seen = [];
  for (const type of ['enter', 'over', 'leave', 'over']) {
    await v.host.drag({ type, paths: type === 'enter' ? [`${root}/c.png`] : undefined, position: { x: 5, y: 5 } });
    seen.push(await hover());
  }
  assert.deepEqual(seen, [false, true, false, true]);
  await v.host.drag({ type: 'drop', paths: [`${root}/b.png`, `${root}/c.png`], position: { x: 5, y: 5 } });
  assert.equal(await hover(), false);
  await v.host.waitForCall('invoke:list_images');
  await settled(v.page);
  assert.deepEqual((await v.host.calls('invoke:list_images')).map((c) => c.args[1].path), [`${root}/b.png`]);
  assert.equal((await state(v)).index, 1);
  await v.host.drag({ type: 'drop', paths: [], position: { x: 5, y: 5 } });
  await new Promise((r) => setTimeout(r, 100));
  assert.equal((await v.host.calls('invoke:list_images')).length, 1, 'a drop without paths does nothing');
  await v.close();
});

const pick = (name, type = 'image/png', buffer = png(6, 4)) => ({ name, mimeType: type, buffer });

test('browser mode: picked images become the list; object URLs released; non-images change nothing', async () => {
  const v = await openBrowser(env);
  const [chooser] = await Promise.all([v.page.waitForEvent('filechooser'), v.page.click('#btnOpen')]);
  await chooser.setFiles([pick('b.png'), pick('notes.txt', 'text/plain', Buffer.from('hi')), pick('a.png'), pick('c.png')]);
  await settled(v.page);
  const first = await v.withMain((m) => ({ names: m.folderState().files.map((f) => f.name), urls: m.folderState().files.map((f) => f.url), paths: m.folderState().files.map((f) => f.path), sizes: m.folderState().files.map((f) => f.size), index: m.folderState().index, dir: m.folderState().currentDir, parent: m.folderState().parentDir }));
  assert.deepEqual(first.names, ['a.png', 'b.png', 'c.png']);
  assert.deepEqual(first.paths, first.names);
  assert.ok(first.urls.every((u) => u.startsWith('blob:')));
  assert.deepEqual([first.index, first.dir, first.parent], [0, '', null]);
  assert.equal(first.sizes[0], png(6, 4).length);
  const c = await chrome(v.page);
  assert.deepEqual([c.folder, c.dims, c.counter], ['Browser mode', '6 × 4', '1 / 3']);
  assert.equal(await v.page.getAttribute('#photo', 'src'), first.urls[0]);
  assert.equal(await v.page.locator('#stCrumbs > *').count(), 0);

  // Loaded as pictures: the page's policy admits blob: for images only.
  const alive = (urls) =>
    v.page.evaluate(
      (list) =>
        Promise.all(
          list.map(
            (u) =>
              new Promise((done) => {
                const img = new Image();
                img.onload = () => done(true);
                img.onerror = () => done(false);
                img.src = u;
              }),
          ),
        ),
      urls,
    );
  assert.deepEqual(await alive(first.urls), [true, true, true]);
  await v.page.setInputFiles('#webFallbackInput', [pick('z.png'), pick('y.png')]);
  await settled(v.page);
  assert.deepEqual((await state(v)).names, ['y.png', 'z.png']);
  assert.deepEqual(await alive(first.urls), [false, false, false], 'earlier object URLs are released');

  const kept = await state(v);
  await v.page.setInputFiles('#webFallbackInput', [pick('readme.txt', 'text/plain', Buffer.from('x'))]);
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(await state(v), kept);

  // Host-only operations do nothing here.
  await v.withMain(async (m) => {
    await m.openPath('/somewhere/a.png');
    await m.openNewWindow('/somewhere/a.png');
  });
  assert.deepEqual(await state(v), kept);
  assert.equal(await v.page.isHidden('#btnNewWindow'), true);
  await v.close();
});

test('browser mode: dropping files on the page lists the images among them', async () => {
  const v = await openBrowser(env);
  const got = await v.page.evaluate(async () => {
    const stage = document.getElementById('stage');
    const dt = new DataTransfer();
    const over = new DragEvent('dragover', { dataTransfer: dt, cancelable: true, bubbles: true });
    stage.dispatchEvent(over);
    const hoverOnOver = stage.classList.contains('drop-hover');
    document.dispatchEvent(new DragEvent('dragleave', { bubbles: true }));
    const hoverOnLeave = stage.classList.contains('drop-hover');
    const bytes = await (await fetch('/app-icon.png').catch(() => null))?.blob?.();
    dt.items.add(new File([bytes ?? new Uint8Array([1])], 'b.png', { type: 'image/png' }));
    dt.items.add(new File(['x'], 'a.txt', { type: 'text/plain' }));
    dt.items.add(new File([bytes ?? new Uint8Array([1])], 'a.png', { type: 'image/png' }));
    const drop = new DragEvent('drop', { dataTransfer: dt, cancelable: true, bubbles: true });
    stage.dispatchEvent(drop);
    const m = await import('/main.js');
    return { overPrevented: over.defaultPrevented, hoverOnOver, hoverOnLeave, dropPrevented: drop.defaultPrevented, hoverAfter: stage.classList.contains('drop-hover'), names: m.folderState().files.map((f) => f.name), index: m.folderState().index };
  });
  assert.deepEqual(got, { overPrevented: true, hoverOnOver: true, hoverOnLeave: false, dropPrevented: true, hoverAfter: false, names: ['a.png', 'b.png'], index: 0 });
  await v.close();
});
