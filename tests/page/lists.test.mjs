// The side list, the folder panel, thumbnails and cloud boxes, the crumb trail, the folder label,
// size texts and the clicks that navigate.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv } from './lib/index.mjs';
import { png, openHosted, openBrowser, openAndWait, settled, state, chrome, recordRequests } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

test('formatSize: the size table and unusable values', async () => {
  const v = await openBrowser(env);
  const table = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'],
    [10239, '10.0 KB'],
    [10240, '10 KB'],
    [10752, '11 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [123456789, '118 MB'],
    [1099511627776, '1024 GB'],
    [5 * 1024 ** 4 + 1, '5120 GB'],
  ];
  const got = await v.withMain((m, rows) => rows.map(([b]) => m.formatSize(b)), table);
  assert.deepEqual(got, table.map(([, text]) => text));
  const unusable = await v.withMain((m) =>
    [-1, undefined, null, '1024', Infinity, -Infinity, NaN, {}].map((x) => m.formatSize(x)),
  );
  assert.deepEqual(unusable, ['', '', '', '', '', '', '', '']);
  await v.close();
});

test('splitPath: the crumb table; baseName of roots and folders', async () => {
  const v = await openBrowser(env);
  const table = [
    ['E:\\Photos\\2024', [['E:', 'E:\\'], ['Photos', 'E:\\Photos'], ['2024', 'E:\\Photos\\2024']]],
    ['E:\\', [['E:', 'E:\\']]],
    ['E:\\a/b\\', [['E:', 'E:\\'], ['a', 'E:\\a'], ['b', 'E:\\a\\b']]],
    ['/home/u/pics', [['home', '/home'], ['u', '/home/u'], ['pics', '/home/u/pics']]],
    ['/', [['/', '/']]],
    ['//', [['/', '/']]],
    ['/home//u/', [['home', '/home'], ['u', '/home/u']]],
    // On Linux a backslash is part of a name; only drive-letter and UNC paths split on it.
    ['/home/a\\b/c', [['home', '/home'], ['a\\b', '/home/a\\b'], ['c', '/home/a\\b/c']]],
    ['/\\', [['\\', '/\\']]],
    ['C:/x/y', [['C:', 'C:\\'], ['x', 'C:\\x'], ['y', 'C:\\x\\y']]],
    ['', []],
  ];
  const got = await v.withMain(
    (m, rows) => rows.map(([p]) => m.splitPath(p).map((c) => [c.label, c.path])),
    table,
  );
  assert.deepEqual(got, table.map(([, crumbs]) => crumbs));
  const names = await v.withMain((m) =>
    ['E:\\', '/', 'E:\\Photos\\2024', '/home/u/pics', 'C:\\x/y.png', '', '/home/a\\b', '/x/c\\d.png'].map((p) => m.baseName(p)),
  );
  assert.deepEqual(names, ['E:\\', '/', '2024', 'pics', 'y.png', '', 'a\\b', 'c\\d.png']);
  await v.close();
});

// A listing made up here: folder and image paths need not exist for the list to be built.
function listing(nFolders, nImages) {
  return {
    dir: '/pics',
    parent: '/',
    folders: Array.from({ length: nFolders }, (_, k) => ({ name: `sub${k}`, path: `/pics/sub${k}` })),
    entries: Array.from({ length: nImages }, (_, k) => ({ name: `img${k}.png`, path: `/pics/img${k}.png`, size: 1024 * (k + 1), remote: false })),
  };
}

const LIST_CASES = [
  { folders: 'inline', nFolders: 2, nImages: 0, list: ['F', 'F'], panel: null },
  { folders: 'inline', nFolders: 2, nImages: 3, list: ['F', 'F', '-', '0', '1', '2'], panel: null },
  { folders: 'inline', nFolders: 0, nImages: 2, list: ['0', '1'], panel: null },
  { folders: 'panel', nFolders: 0, nImages: 2, list: ['0', '1'], panel: null },
  { folders: 'panel', nFolders: 2, nImages: 3, list: ['0', '1', '2'], panel: ['F', 'F'] },
  { folders: 'panel', nFolders: 2, nImages: 0, list: [], panel: ['F', 'F'] },
  { folders: 'sideways', nFolders: 1, nImages: 1, list: ['0'], panel: ['F'] },
];

test('list building: folders inline or in the panel, with and without folders and images', async () => {
  const v = await openHosted(env);
  for (const c of LIST_CASES) {
    v.host.answer('invoke:list_images', listing(c.nFolders, c.nImages));
    const got = await v.withMain(async (m, where) => {
      m.setSetting('folders', where);
      await m.openPath('/pics/img0.png');
      const kind = (li) => (li.classList.contains('li-folder') ? 'F' : li.classList.contains('li-sep') ? '-' : li.dataset.i);
      const panel = document.getElementById('folderPanel');
      return {
        list: [...document.querySelectorAll('#fileList > li')].map(kind),
        panel: panel.hidden ? null : [...document.querySelectorAll('#folderList > li')].map(kind),
        panelItems: document.querySelectorAll('#folderList > li').length,
      };
    }, c.folders);
    const label = `${c.folders}, ${c.nFolders} folders, ${c.nImages} images`;
    assert.deepEqual(got.list, c.list, label);
    assert.deepEqual(got.panel, c.panel, label);
    if (!c.panel) assert.equal(got.panelItems, 0, label);
  }
  await v.close();
});

test('items carry what the style sheet and the clicks rely on', async () => {
  const v = await openHosted(env, { host: { 'invoke:list_images': listing(1, 2) } });
  await v.withMain((m) => m.openPath('/pics/img1.png'));
  const items = await v.page.evaluate(() => {
    const describe = (li) => ({
      cls: li.className,
      title: li.title,
      data: { ...li.dataset },
      children: [...li.children].map((c) => ({
        tag: c.tagName,
        cls: c.className,
        text: c.tagName === 'IMG' ? null : c.textContent,
        loading: c.getAttribute('loading'),
        decoding: c.getAttribute('decoding'),
        alt: c.getAttribute('alt'),
        parts: [...c.children].map((s) => `${s.className}:${s.textContent}`),
      })),
    });
    return [...document.querySelectorAll('#fileList > li')].map(describe);
  });
  const [folder, sep, img0, img1] = items;
  assert.equal(folder.cls, 'li-folder');
  assert.deepEqual(folder.data, { dir: '/pics/sub0' });
  assert.equal(folder.title, '/pics/sub0');
  assert.deepEqual(folder.children.map((c) => [c.tag, c.cls, c.text]), [
    ['DIV', 'li-thumb', '📁'],
    ['DIV', 'li-text', 'sub0'],
  ]);
  assert.deepEqual(folder.children[1].parts, ['li-name:sub0']);
  assert.equal(sep.cls, 'li-sep');
  assert.deepEqual(sep.children, []);
  assert.equal(img0.cls, '');
  assert.deepEqual(img0.data, { i: '0' });
  assert.equal(img0.title, 'img0.png');
  const [thumb, text] = img0.children;
  // No lazy loading of the engine's own: the page requests a thumbnail once its item is on screen.
  assert.deepEqual([thumb.tag, thumb.cls, thumb.loading, thumb.decoding, thumb.alt], ['IMG', 'li-thumb', null, 'async', '']);
  assert.deepEqual(text.parts, ['li-name:img0.png', 'li-sub:1.0 KB']);
  assert.equal(img1.cls, 'active', 'the requested image is marked');
  // A rendition for the 40 px square: twice its edge (it is cropped), in device pixels.
  assert.equal(await v.page.getAttribute('#fileList img', 'src'), `${env.fileUrl('/pics/img0.png')}?w=80&h=80`);
  await v.close();
});

test('a remote file shows a cloud box and is never requested until remote thumbnails are on', async () => {
  const root = env.fixtures({ 'a.png': png(20, 10), 'r.png': png(20, 10) });
  const remotePath = `${root}/r.png`;
  const v = await openHosted(env, { remote: (p) => p === remotePath });
  const requests = recordRequests(v.page);
  await openAndWait(v, `${root}/a.png`);
  await v.page.waitForFunction(() => [...document.querySelectorAll('#fileList img.li-thumb')].every((i) => i.complete));
  const cloud = await v.page.evaluate(() => {
    const box = document.querySelector('#fileList li[data-i="1"] > .li-thumb');
    return { tag: box.tagName, cls: box.className, text: box.textContent, tip: box.title };
  });
  assert.deepEqual(cloud, {
    tag: 'DIV',
    cls: 'li-thumb li-cloud',
    text: '☁',
    tip: 'This remote file has not been downloaded yet. Opening it will download it.',
  });
  const asked = (path) => requests.some((u) => u.split('?')[0] === env.fileUrl(path));
  assert.ok(asked(`${root}/a.png`), 'the local thumbnail is requested');
  assert.ok(!asked(remotePath), 'the remote file is not requested');

  // Switched on through the menu: the list is rebuilt with a real thumbnail.
  await v.page.click('#btnSettings');
  await v.page.click('#optRemoteThumbs');
  await v.page.waitForFunction(() => document.querySelector('#fileList li[data-i="1"] > img.li-thumb')?.complete);
  assert.ok(asked(remotePath), 'requested once switched on');
  assert.equal((await v.storedSettings()).remoteThumbs, true);

  await v.page.click('#btnSettings');
  await v.page.click('#optRemoteThumbs');
  assert.equal(await v.page.locator('#fileList li[data-i="1"] > .li-cloud').count(), 1, 'the cloud box is back');
  assert.equal(await v.page.locator('#fileList li.active').getAttribute('data-i'), '0', 'still marked');
  await v.close();
});

test('a thumbnail that fails to decode is hidden and keeps its box', async () => {
  const root = env.fixtures({ 'a.png': png(20, 10), 'bad.png': 'not a picture' });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.png`);
  await v.page.waitForFunction(() => document.querySelector('#fileList li[data-i="1"] > img').style.visibility === 'hidden');
  const box = await v.page.locator('#fileList li[data-i="1"] > img').boundingBox();
  assert.deepEqual([box.width, box.height], [40, 40]);
  const good = await v.page.evaluate(() => document.querySelector('#fileList li[data-i="0"] > img').style.visibility);
  assert.equal(good, '');
  assert.equal((await chrome(v.page)).error, null, 'nothing is reported');
  await v.close();
});

test('markActive marks the current item, scrolls only as far as needed, and marks nothing at -1', async () => {
  const many = Object.fromEntries(Array.from({ length: 60 }, (_, k) => [`p${String(k).padStart(2, '0')}.png`, png(4, 4)]));
  const root = env.fixtures(many);
  const v = await openHosted(env);
  // An item already in view: no scrolling at all (a "start" alignment would scroll it to the top).
  await openAndWait(v, `${root}/p00.png`);
  await v.withMain((m) => m.show(5));
  assert.equal(await v.page.evaluate(() => document.getElementById('fileList').scrollTop), 0);
  await v.withMain((m) => m.show(59));
  const end = await v.page.evaluate(() => {
    const list = document.getElementById('fileList');
    const item = list.querySelector('li.active');
    const l = list.getBoundingClientRect();
    const r = item.getBoundingClientRect();
    return { i: item.dataset.i, scrolled: list.scrollTop, max: list.scrollHeight - list.clientHeight, inView: r.top >= l.top && r.bottom <= l.bottom + 0.5, active: list.querySelectorAll('.active').length };
  });
  assert.equal(end.i, '59');
  assert.ok(end.scrolled > 0);
  assert.equal(end.inView, true);
  assert.equal(end.active, 1);
  // Back up by one page: the item lands at the top edge, the least scrolling that shows it.
  await v.withMain((m) => m.show(40));
  const up = await v.page.evaluate(() => {
    const list = document.getElementById('fileList');
    const r = list.querySelector('li.active').getBoundingClientRect();
    return Math.abs(r.top - list.getBoundingClientRect().top - list.clientTop);
  });
  assert.ok(up <= 1, `item 40 at the top edge (off by ${up}px)`);
  const none = await v.withMain((m) => {
    m.showEmpty();
    m.markActive();
    return document.querySelectorAll('#fileList .active').length;
  });
  assert.equal(none, 0);
  await v.close();
});

test('crumbs, folder label and Up button follow the listed folder', async () => {
  const root = env.fixtures({ 'top.png': png(8, 8), 'sub/a.png': png(8, 8), 'sub/b.png': png(8, 8) });
  const v = await openHosted(env);
  assert.equal((await chrome(v.page)).folder, 'No folder');
  assert.equal((await chrome(v.page)).upDisabled, true);
  await openAndWait(v, `${root}/sub/b.png`);
  const crumbs = await v.page.evaluate(() =>
    [...document.getElementById('stCrumbs').children].map((c) => ({
      tag: c.tagName, cls: c.className, text: c.textContent, tip: c.title, dir: c.dataset.dir ?? null, disabled: !!c.disabled,
    })),
  );
  const parts = root.split('/').filter(Boolean).concat('sub');
  const buttons = crumbs.filter((c) => c.tag === 'BUTTON');
  const seps = crumbs.filter((c) => c.tag === 'SPAN');
  assert.deepEqual(buttons.map((b) => b.text), parts);
  assert.deepEqual(buttons.map((b) => b.tip), parts.map((_, k) => `/${parts.slice(0, k + 1).join('/')}`));
  assert.deepEqual(seps.map((s) => [s.cls, s.text]), parts.slice(1).map(() => ['crumb-sep', '›']));
  assert.deepEqual(crumbs.map((c) => c.tag), parts.flatMap((_, k) => (k ? ['SPAN', 'BUTTON'] : ['BUTTON'])));
  const last = buttons.at(-1);
  assert.deepEqual([last.cls, last.disabled, last.dir], ['crumb crumb-current', true, null]);
  assert.ok(buttons.slice(0, -1).every((b) => b.cls === 'crumb' && !b.disabled && b.dir === b.tip));
  const c = await chrome(v.page);
  assert.equal(c.folder, 'sub');
  assert.equal(c.folderTip, `${root}/sub`);
  assert.equal(c.upDisabled, false);
  assert.equal(await v.page.getAttribute('#stCrumbs', 'title'), 'Click a segment of the path to go to that folder');

  // A separator and the current crumb do nothing; the crumb of the fixture root opens it.
  await v.host.clearCalls();
  await v.page.locator('#stCrumbs .crumb-sep').last().click();
  await v.page.locator('#stCrumbs .crumb-current').click({ force: true });
  assert.equal((await v.host.calls('invoke:list_images')).length, 0);
  await v.page.locator('#stCrumbs button').nth(parts.length - 2).click();
  await v.host.waitForCall('invoke:list_images');
  await settled(v.page);
  assert.deepEqual((await v.host.calls('invoke:list_images')).map((x) => x.args[1].path), [root]);
  assert.equal((await chrome(v.page)).folder, root.split('/').at(-1));

  // Up goes to the parent, at its first image.
  await v.withMain((m, p) => m.openPath(p), `${root}/sub/b.png`);
  await settled(v.page);
  await v.page.click('#btnUp');
  await v.host.waitForCall('invoke:list_images', { count: 3 });
  await settled(v.page);
  const up = await state(v);
  assert.equal(up.currentDir, root);
  assert.equal(up.names[up.index], 'top.png');
  await v.close();
});

test('a Linux folder named a\\b: one label, one crumb, and its crumb lists that folder', async () => {
  const root = env.fixtures({ 'a\\b/x.png': png(8, 8), 'a\\b/c/y.png': png(8, 8) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a\\b/x.png`);
  const c = await chrome(v.page);
  assert.deepEqual([c.folder, c.folderTip], ['a\\b', `${root}/a\\b`]);
  assert.equal(await v.page.locator('#stCrumbs .crumb-current').textContent(), 'a\\b');

  await openAndWait(v, `${root}/a\\b/c/y.png`);
  const labels = await v.page.locator('#stCrumbs button').allTextContents();
  assert.deepEqual(labels.slice(-2), ['a\\b', 'c']);
  await v.host.clearCalls();
  await v.page.locator('#stCrumbs button').nth(labels.length - 2).click();
  await v.host.waitForCall('invoke:list_images');
  await settled(v.page);
  assert.deepEqual((await v.host.calls('invoke:list_images')).map((x) => x.args[1].path), [`${root}/a\\b`]);
  const s = await state(v);
  assert.deepEqual([s.currentDir, s.names[s.index]], [`${root}/a\\b`, 'x.png']);
  await v.close();
});

test('clicks in the lists: an image item shows it, a folder opens at its first image, the separator does nothing', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8), 'b.png': png(9, 9), 'f1/x.png': png(5, 5), 'f1/y.png': png(5, 5), 'f2/': null });
  for (const where of ['inline', 'panel']) {
    const v = await openHosted(env, { settings: { folders: where } });
    await openAndWait(v, `${root}/a.png`);
    await v.page.click('#fileList li[data-i="1"] .li-name');
    await settled(v.page);
    assert.equal((await state(v)).index, 1, where);

    await v.host.clearCalls();
    if (where === 'inline') await v.page.click('#fileList .li-sep', { force: true });
    assert.equal((await v.host.calls('invoke:list_images')).length, 0);
    assert.equal((await state(v)).index, 1);

    await v.page.click(`${where === 'inline' ? '#fileList' : '#folderList'} li.li-folder[data-dir="${root}/f1"] .li-name`);
    await v.host.waitForCall('invoke:list_images');
    await settled(v.page);
    const s = await state(v);
    assert.equal(s.currentDir, `${root}/f1`, where);
    assert.equal(s.index, 0);
    assert.equal((await v.host.calls('invoke:list_images'))[0].args[1].path, `${root}/f1`);
    await v.close();
  }
});

test('folder label: "No folder" when hosted, "Browser mode" in a plain browser, a root shown whole', async () => {
  const b = await openBrowser(env);
  assert.deepEqual([(await chrome(b.page)).folder, (await chrome(b.page)).folderTip], ['Browser mode', '']);
  await b.close();
  const v = await openHosted(env, { host: { 'invoke:list_images': { dir: '/', parent: null, folders: [{ name: 'home', path: '/home' }], entries: [] } } });
  await v.withMain((m) => m.openPath('/'));
  const c = await chrome(v.page);
  assert.deepEqual([c.folder, c.folderTip, c.upDisabled], ['/', '/', true]);
  assert.deepEqual(await v.page.locator('#stCrumbs button').allTextContents(), ['/']);
  await v.close();
});

test('names the host could not send: counted in the status bar, and in the error line when nothing else shows', async () => {
  const root = env.fixtures({ 'a.png': png(8, 8) });
  const withImage = { dir: root, parent: '/', folders: [], entries: [{ name: 'a.png', path: `${root}/a.png`, size: 10, remote: false }], invalidNames: 3 };
  const onlyBad = { dir: '/bad', parent: '/', folders: [], entries: [], invalidNames: 1 };
  const v = await openHosted(env, { host: { 'invoke:list_images': withImage } });
  const note = () => v.page.evaluate(() => {
    const n = document.getElementById('stBadNames');
    return n.hidden ? null : n.textContent;
  });
  assert.equal(await note(), null, 'nothing listed yet');

  await openAndWait(v, `${root}/a.png`);
  assert.equal(await note(), 'Files not shown because their names are not valid text: 3');
  assert.equal((await chrome(v.page)).error, null, 'an image shows: the status bar is enough');
  assert.equal(await v.page.isVisible('#stBadNames'), true);

  // The language follows a change of setting.
  await v.withMain((m) => m.setSetting('lang', 'de'));
  assert.equal(await note(), 'Nicht angezeigte Dateien, deren Name kein gültiger Text ist: 3');
  await v.withMain((m) => m.setSetting('lang', 'en'));

  // The folder changed on disk: the count is the new listing's, not the first one's.
  v.host.answer('invoke:list_images', { ...withImage, invalidNames: 5 });
  const asked = (await v.host.calls('invoke:list_images')).length;
  assert.equal(await v.host.emit('folder-changed', { dir: root, renamed: [] }), 1, 'the page listens');
  await v.host.waitForCall('invoke:list_images', { count: asked + 1 });
  await v.page.waitForFunction(() => document.getElementById('stBadNames').textContent.endsWith(': 5'));
  assert.equal(await note(), 'Files not shown because their names are not valid text: 5');

  // Only such a file in the folder (a file manager opened it): the reason in the error line.
  v.host.answer('invoke:list_images', onlyBad);
  await v.withMain((m) => m.openPath('/bad'));
  assert.equal((await chrome(v.page)).error, 'Files not shown because their names are not valid text: 1');
  assert.equal(await note(), 'Files not shown because their names are not valid text: 1');

  // A listing without such names, or without the field, or with a value that is no count.
  for (const invalidNames of [0, undefined, -2, 'x', 1.5]) {
    v.host.answer('invoke:list_images', { ...withImage, invalidNames });
    await openAndWait(v, `${root}/a.png`);
    assert.equal(await note(), null, String(invalidNames));
    assert.equal((await chrome(v.page)).error, null, String(invalidNames));
  }
  await v.close();
});
