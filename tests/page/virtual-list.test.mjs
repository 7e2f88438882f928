// The side list of a large folder: only the items near the visible part exist, they sit where
// the full list would put them, the current item is scrolled into view by arithmetic, and
// thumbnails are requested only for items on screen, a bounded number at a time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv } from './lib/index.mjs';
import { png, openHosted, openAndWait, frames } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

const BIG = 100000;
const THUMBS_IN_FLIGHT = 6;

// A made-up listing of `n` images in name order (paths need not exist for the list), made in
// the page: sending 100,000 entries through the fake host's recording costs tens of seconds.
async function openBig(n, nFolders = 0) {
  const v = await openHosted(env);
  await v.page.evaluate(([count, nf]) => {
    const digits = String(count).length;
    const real = window.pellory.invoke;
    window.pellory.invoke = (name, args) => {
      if (name !== 'list_images') return real(name, args);
      return Promise.resolve({
        dir: '/big',
        parent: '/',
        folders: Array.from({ length: nf }, (_, k) => ({ name: `sub${k}`, path: `/big/sub${k}` })),
        entries: Array.from({ length: count }, (_, k) => {
          const name = `img${String(k).padStart(digits, '0')}.png`;
          return { name, path: `/big/${name}`, size: 2048, remote: false };
        }),
      });
    };
  }, [n, nFolders]);
  return v;
}

// Where the list stands: its items, the active one and whether that one is wholly in view.
function listView(page) {
  return page.evaluate(() => {
    const list = document.getElementById('fileList');
    const l = list.getBoundingClientRect();
    const active = list.querySelectorAll('li.active');
    const r = active.length === 1 ? active[0].getBoundingClientRect() : null;
    return {
      items: list.children.length,
      actives: [...active].map((li) => li.dataset.i),
      inView: r ? r.top >= l.top - 0.5 && r.bottom <= l.bottom + 0.5 : false,
      // Distances of the active item from the list's top and bottom edges.
      fromTop: r ? r.top - l.top : null,
      fromBottom: r ? l.bottom - r.bottom : null,
      scrollTop: list.scrollTop,
      maxScroll: list.scrollHeight - list.clientHeight,
      scrollHeight: list.scrollHeight,
    };
  });
}

// Image items have no fetched thumbnail outside this test's control: every thumbnail request is
// held until the test lets it go, and recorded.
async function holdThumbnails(page) {
  const held = [];
  const seen = [];
  // Thumbnails only: a square box of at most 256 pixels. The shown picture's rendition (sized to
  // the window) passes.
  await page.route(/\/__file\/[^?]*\?w=(\d{1,3})&h=\1$/, (route) => {
    seen.push(route.request().url());
    held.push(route);
  });
  return {
    seen,
    held,
    async release() {
      for (const route of held.splice(0)) await route.fulfill({ body: png(2, 2), contentType: 'image/png' }).catch(() => {});
    },
  };
}

// Polls a condition from Node (requests reach the route handler a little after the page makes them).
async function waitUntil(probe, timeout = 20000) {
  const end = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A few frames and a pause, so a request the page would still make has reached the route.
async function settle(page) {
  await frames(page, 4);
  await new Promise((r) => setTimeout(r, 300));
}

const fileOf = (url) => decodeURIComponent(url.split('/__file/')[1].split('?')[0]);

test('100,000 images: the current item is scrolled into view, Home and End reach both ends', async () => {
  const v = await openBig(BIG, 2);
  await v.withMain((m) => m.openPath('/big/img073456.png'));
  // The listing is opened once; each presentation then comes through the menu's path (the list
  // rebuilt, the current item marked) and the current image is moved to the middle again.
  for (const view of ['detail', 'medium', 'list']) {
    await v.withMain((m, name) => {
      if (m.settings().view !== name) m.setSetting('view', name);
      m.show(73456);
    }, view);
    await frames(v.page);
    let at = await listView(v.page);
    assert.deepEqual(at.actives, ['73456'], view);
    assert.equal(at.inView, true, `${view}: the requested image is in view`);
    assert.ok(at.items < 200, `${view}: ${at.items} items exist, not ${BIG}`);

    await v.page.keyboard.press('End');
    await frames(v.page);
    at = await listView(v.page);
    assert.equal(await v.withMain((m) => m.folderState().index), BIG - 1);
    assert.deepEqual(at.actives, [String(BIG - 1)], view);
    assert.equal(at.inView, true, `${view}: the last image is in view`);
    // Scrolled by the least amount: the item's bottom on the list's bottom edge, which leaves
    // only the list's own padding below.
    assert.ok(Math.abs(at.fromBottom) <= 1, `${view}: ${at.fromBottom}px from the bottom edge`);
    assert.ok(at.maxScroll - at.scrollTop <= 5, `${view}: at the end (${at.scrollTop} of ${at.maxScroll})`);

    await v.page.keyboard.press('Home');
    await frames(v.page);
    at = await listView(v.page);
    assert.deepEqual(at.actives, ['0'], view);
    assert.equal(at.inView, true, `${view}: the first image is in view`);
    assert.ok(Math.abs(at.fromTop) <= 1, `${view}: ${at.fromTop}px from the top edge`);
    // The folder items and the separator come first: Home shows image 0 below them, scrolled
    // only as far as needed.
    const heads = await v.page.evaluate(() => [...document.querySelectorAll('#fileList > li')].slice(0, 3).map((li) => li.className));
    assert.deepEqual(heads, ['li-folder', 'li-folder', 'li-sep'], view);
    assert.ok(at.items < 200, `${view}: ${at.items} items`);
  }
  await v.close();
});

test('items sit where the whole list would have them, in every presentation', async () => {
  const n = 5000;
  const v = await openBig(n, 3);
  for (const view of ['detail', 'medium', 'list']) {
    await v.withMain((m, name) => {
      m.setSetting('view', name);
    }, view);
    await v.withMain((m) => m.openPath('/big/img0000.png'));
    // The reference: the same list built whole, one item per entry, as the page built it before.
    const got = await v.page.evaluate(async () => {
      const list = document.getElementById('fileList');
      const positions = [];
      const check = () => {
        const top = list.getBoundingClientRect().top - list.scrollTop;
        for (const li of list.children) {
          const r = li.getBoundingClientRect();
          positions.push([li.dataset.i ?? li.className, Math.round(r.top - top), Math.round(r.left), Math.round(r.width), Math.round(r.height)]);
        }
      };
      for (const frac of [0, 0.37, 0.81, 1]) {
        list.scrollTop = frac * (list.scrollHeight - list.clientHeight);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        check();
      }
      const virtualHeight = list.scrollHeight;
      // The reference takes the list's place (and id, for the style sheet's rules) while it is
      // measured; the virtual list is hidden meanwhile.
      const whole = list.cloneNode(false);
      whole.removeAttribute('style');
      list.id = 'away';
      list.hidden = true;
      list.after(whole);
      const m = await import('/main.js');
      const { files, folders } = m.folderState();
      const frag = document.createDocumentFragment();
      for (const f of folders) frag.append(m.makeFolderItem(f));
      const sep = document.createElement('li');
      sep.className = 'li-sep';
      frag.append(sep);
      files.forEach((f, i) => frag.append(m.makeFileItem(f, i)));
      whole.append(frag);
      const top = whole.getBoundingClientRect().top;
      const ref = new Map();
      for (const li of whole.children) {
        const r = li.getBoundingClientRect();
        ref.set(li.dataset.i ?? li.className, [li.dataset.i ?? li.className, Math.round(r.top - top), Math.round(r.left), Math.round(r.width), Math.round(r.height)]);
      }
      const height = whole.scrollHeight;
      whole.remove();
      list.id = 'fileList';
      list.hidden = false;
      return { positions, ref: [...ref.values()], height, virtualHeight };
    });
    const ref = new Map(got.ref.map((p) => [p[0], p]));
    assert.ok(got.positions.length > 40, view);
    for (const p of got.positions) {
      if (p[0] === 'li-folder') continue; // three of the same class; checked by order below
      assert.deepEqual(p, ref.get(p[0]), `${view}: item ${p[0]} (key, top, left, width, height)`);
    }
    assert.equal(got.virtualHeight, got.height, `${view}: the scroll height of the whole list`);
  }
  await v.close();
});

test('a remote file is never requested while its item scrolls past', async () => {
  const files = {};
  for (let k = 0; k < 120; k++) files[`p${String(k).padStart(3, '0')}.png`] = png(6, 6);
  const root = env.fixtures(files);
  const remote = new Set([5, 40, 41, 77, 119].map((k) => `${root}/p${String(k).padStart(3, '0')}.png`));
  const v = await openHosted(env, { remote: (p) => remote.has(p) });
  const requests = [];
  v.page.on('request', (r) => {
    if (r.url().includes('/__file/')) requests.push(fileOf(r.url()));
  });
  await openAndWait(v, `${root}/p000.png`);
  // Scroll through the whole list a few rows at a time, letting every frame draw.
  const passed = await v.page.evaluate(async () => {
    const list = document.getElementById('fileList');
    const seen = new Set();
    while (true) {
      for (const li of list.children) if (li.dataset.i !== undefined) seen.add(li.dataset.i);
      if (list.scrollTop >= list.scrollHeight - list.clientHeight - 1) break;
      list.scrollTop += 100;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }
    return seen.size;
  });
  assert.equal(passed, 120, 'every item was in the list at some point');
  // At the end the thumbnails on screen load (the ones scrolled past quickly may have been
  // given up before their turn): the last local one among them.
  // (An image without a source counts as complete: wait for a loaded picture.)
  await v.page.waitForFunction(() => document.querySelector('#fileList li[data-i="118"] > img')?.naturalWidth > 0);
  await waitUntil(() => requests.includes(`${root}/p118.png`));
  const asked = new Set(requests);
  for (const p of remote) assert.ok(!asked.has(p), `${p} not requested`);
  assert.ok(asked.has(`${root}/p118.png`), 'the local thumbnail on screen is');
  const clouds = await v.page.locator('#fileList li[data-i="119"] > .li-cloud').count();
  assert.equal(clouds, 1, 'the last one shows its cloud box');
  await v.close();
});

test('thumbnails: a few in flight, abandoned when their item scrolls away, none in the names-only view', async () => {
  const v = await openBig(2000);
  const hold = await holdThumbnails(v.page);
  await v.withMain((m) => m.openPath('/big/img0000.png'));
  await waitUntil(() => hold.seen.length >= THUMBS_IN_FLIGHT);
  await settle(v.page);
  // About a dozen rows are on screen, every answer held: only the first few are asked.
  const onScreen = await v.page.evaluate(() => {
    const list = document.getElementById('fileList');
    const l = list.getBoundingClientRect();
    return [...list.children].filter((li) => {
      const r = li.getBoundingClientRect();
      return r.bottom > l.top && r.top < l.bottom;
    }).length;
  });
  assert.ok(onScreen > THUMBS_IN_FLIGHT, `${onScreen} items on screen`);
  assert.equal(hold.seen.length, THUMBS_IN_FLIGHT, 'requests in flight');
  assert.deepEqual(hold.seen.map(fileOf), Array.from({ length: THUMBS_IN_FLIGHT }, (_, k) => `/big/img${String(k).padStart(4, '0')}.png`), 'the first items first');

  // Far down: the held requests are given up, and their slots go to the items now on screen,
  // although no answer ever came.
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 48 * 1000;
  });
  await waitUntil(() => hold.seen.length >= 2 * THUMBS_IN_FLIGHT);
  await settle(v.page);
  const moved = hold.seen.slice(THUMBS_IN_FLIGHT).map(fileOf);
  assert.equal(moved.length, THUMBS_IN_FLIGHT, 'as many new requests as slots');
  for (const p of moved) {
    const k = Number(/img(\d+)/.exec(p)[1]);
    assert.ok(k >= 990 && k < 1030, `requested ${p} is near the new position`);
  }
  const stale = await v.page.evaluate(() =>
    [...document.querySelectorAll('#fileList img.li-thumb')].filter((img) => /img000\d/.test(img.getAttribute('src') ?? '')).length,
  );
  assert.equal(stale, 0, 'no item holds on to an abandoned source');

  // Answers let through: the rest of the items on screen follow, still a few at a time, each once.
  await waitUntil(async () => {
    await hold.release();
    return v.page.evaluate(() => document.querySelectorAll('#fileList img.li-thumb[src]').length >= 12 &&
      [...document.querySelectorAll('#fileList img.li-thumb[src]')].every((img) => img.complete));
  });
  await settle(v.page);
  const shown = await v.page.evaluate(() => {
    const list = document.getElementById('fileList');
    const l = list.getBoundingClientRect();
    return [...list.querySelectorAll('li')].filter((li) => {
      const r = li.getBoundingClientRect();
      return r.bottom > l.top && r.top < l.bottom;
    }).map((li) => ({ i: li.dataset.i, done: li.querySelector('img').complete && li.querySelector('img').naturalWidth > 0 }));
  });
  assert.ok(shown.every((s) => s.done), `every thumbnail on screen loaded: ${JSON.stringify(shown.filter((s) => !s.done))}`);
  const later = hold.seen.slice(2 * THUMBS_IN_FLIGHT).map(fileOf);
  assert.equal(new Set(later).size, later.length, 'no thumbnail asked twice');

  // Names only: nothing is fetched for the list at all.
  const before = hold.seen.length;
  await v.withMain((m) => m.setSetting('view', 'list'));
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 24 * 1500;
  });
  await settle(v.page);
  assert.equal(hold.seen.length, before, 'no thumbnail requests in the names-only view');
  await v.close();
});

test('thumbnails: those abandoned while loading are reported to the host, loaded or only queued ones are not', async () => {
  const v = await openBig(2000);
  const hold = await holdThumbnails(v.page);
  await v.withMain((m) => m.openPath('/big/img0000.png'));
  await waitUntil(() => hold.seen.length >= THUMBS_IN_FLIGHT);
  await settle(v.page);
  const reported = async () =>
    (await v.host.calls()).filter((c) => c.fn === 'thumbnails.abandon').map((c) => c.args[0]);
  assert.deepEqual(await reported(), [], 'nothing abandoned yet');
  const first = hold.seen.slice();

  // Far down: the six in flight are let go, in one report, with the very URLs the page asked for.
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 48 * 1000;
  });
  await waitUntil(() => hold.seen.length >= 2 * THUMBS_IN_FLIGHT);
  await settle(v.page);
  const once = await reported();
  assert.equal(once.length, 1, 'one report for one scroll');
  assert.deepEqual([...once[0]].sort(), [...first].sort());

  // The new ones load; scrolled away after that, nothing more is reported: neither those that
  // came nor those that only waited for a slot (they were never asked for).
  await waitUntil(async () => {
    await hold.release();
    return v.page.evaluate(() => {
      const imgs = [...document.querySelectorAll('#fileList img.li-thumb[src]')];
      return imgs.length >= 12 && imgs.every((img) => img.complete);
    });
  });
  await settle(v.page);
  const asked = hold.seen.length;
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 48 * 1500;
  });
  await waitUntil(() => hold.seen.length >= asked + THUMBS_IN_FLIGHT);
  await settle(v.page);
  assert.equal((await reported()).length, 1, 'loaded thumbnails are not reported');
  const third = hold.seen.slice(-THUMBS_IN_FLIGHT);
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 48 * 500;
  });
  await waitUntil(async () => (await reported()).length === 2);
  await settle(v.page);
  const all = await reported();
  assert.equal(all.length, 2);
  assert.deepEqual([...all[1]].sort(), [...third].sort(), 'only the ones in flight, not those queued behind them');
  await v.close();
});

test('thumbnails: a failure of a source asked for again after it was abandoned is retried once, other failures are not', async () => {
  // The host answers a withdrawn request with a failure; when the word of an abandoned request
  // reaches it after the same thumbnail was asked for again, that failure falls on the new one.
  const v = await openBig(2000);
  const attempts = new Map();
  let holdFirst = true;
  await v.page.route(/\/__file\/[^?]*\?w=(\d{1,3})&h=\1$/, async (route) => {
    const file = fileOf(route.request().url());
    const n = (attempts.get(file) ?? 0) + 1;
    attempts.set(file, n);
    if (file === '/big/img0000.png' && n === 1 && holdFirst) return; // never answered
    if ((file === '/big/img0000.png' && n === 2) || file === '/big/img0003.png') return route.abort();
    await route.fulfill({ body: png(2, 2), contentType: 'image/png' }).catch(() => {});
  });
  await v.withMain((m) => m.openPath('/big/img0000.png'));
  const thumb = (i) => `#fileList li[data-i="${i}"] > img`;
  await v.page.waitForFunction((sel) => document.querySelector(sel)?.naturalWidth > 0, thumb(5));
  await settle(v.page);
  assert.equal(attempts.get('/big/img0003.png'), 1, 'a plain failure is not retried');
  assert.equal(await v.page.locator(thumb(3)).evaluate((img) => img.style.visibility), 'hidden');

  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 48 * 1000;
  });
  await settle(v.page);
  holdFirst = false;
  await v.page.evaluate(() => {
    document.getElementById('fileList').scrollTop = 0;
  });
  await v.page.waitForFunction((sel) => document.querySelector(sel)?.naturalWidth > 0, thumb(0));
  assert.equal(attempts.get('/big/img0000.png'), 3, 'asked, abandoned, asked again and failed, retried');
  assert.equal(await v.page.locator(thumb(0)).evaluate((img) => img.style.visibility), '');
  await v.close();
});
