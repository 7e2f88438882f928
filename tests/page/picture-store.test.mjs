// The page's store of decoded pictures, alone: one load per file, and a picture of other content
// than the file asked for (saved over since it was loaded) never given out for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PictureStore } from '../../src/preload.js';

// A store whose loads resolve at once to pictures that name their file's version and count
// their releases.
function store() {
  const loads = [];
  const released = [];
  const s = new PictureStore(async (file) => {
    loads.push(file.v ?? null);
    const picture = { v: file.v ?? null, release: () => released.push(picture.v) };
    return picture;
  });
  return { s, loads, released };
}

test('a picture is given out again only for the content version it was loaded for', async () => {
  const cases = [
    { what: 'same version', had: 'aa', asked: 'aa', reloads: false },
    { what: 'saved over: another version', had: 'aa', asked: 'bb', reloads: true },
    { what: 'loaded before its folder was listed, asked with a version', had: undefined, asked: 'bb', reloads: true },
    { what: 'asked by path alone (an open before the listing)', had: 'aa', asked: undefined, reloads: false },
  ];
  for (const c of cases) {
    const { s, loads, released } = store();
    const first = await s.request('/d/a.png', { path: '/d/a.png', v: c.had }).promise;
    const entry = s.request('/d/a.png', { path: '/d/a.png', v: c.asked });
    const second = await entry.promise;
    assert.equal(second !== first, c.reloads, c.what);
    assert.equal(loads.length, c.reloads ? 2 : 1, c.what);
    // The old content's picture is let go of at once; the store holds one entry for the file.
    assert.deepEqual(released, c.reloads ? [c.had ?? null] : [], c.what);
    assert.equal(s.snapshot().length, 1, c.what);
    assert.equal(s.snapshot()[0].v, c.reloads ? c.asked : (c.had ?? null), c.what);
  }
});

test('a load of the old content still on its way is abandoned for the new one', async () => {
  const signals = [];
  let finish;
  const s = new PictureStore((file, signal) => {
    signals.push(signal);
    if (file.v === 'old') return new Promise((resolve) => (finish = resolve));
    return Promise.resolve({ v: file.v, release() {} });
  });
  const stale = s.request('/d/a.png', { path: '/d/a.png', v: 'old' });
  const fresh = s.request('/d/a.png', { path: '/d/a.png', v: 'new' });
  assert.notEqual(stale, fresh);
  assert.equal(signals[0].aborted, true);
  assert.equal((await fresh.promise).v, 'new');
  // The old load answering late neither replaces the new picture nor leaks: it is released.
  let releasedLate = false;
  finish({ v: 'old', release: () => (releasedLate = true) });
  await assert.rejects(stale.promise, { name: 'AbortError' });
  assert.equal(releasedLate, true);
  assert.equal(s.get('/d/a.png'), fresh);
});

test('rekey: a picture read by path alone takes the listed version; one of a known version keeps it', async () => {
  const { s, loads } = store();
  await s.request('/d/a.png', { path: '/d/a.png' }).promise;
  assert.equal(s.rekey('/d/a.png', '/d/a.png', { path: '/d/a.png', v: 'cc' }), true);
  await s.request('/d/a.png', { path: '/d/a.png', v: 'cc' }).promise;
  assert.equal(loads.length, 1, 'adopted, not loaded again');
  // The same file opened by path again (it is in the store already), then listed with new
  // content: the old picture does not become the new version's.
  const again = s.request('/d/a.png', { path: '/d/a.png' });
  assert.equal(loads.length, 1, 'by path alone, what is held serves');
  assert.equal(s.rekey('/d/a.png', '/d/a.png', { path: '/d/a.png', v: 'dd' }), true);
  assert.notEqual(s.request('/d/a.png', { path: '/d/a.png', v: 'dd' }), again);
  assert.equal(loads.length, 2, 'loaded again for the new version');
  // Under another key taken already: refused.
  await s.request('/d/b.png', { path: '/d/b.png', v: 'dd' }).promise;
  assert.equal(s.rekey('/d/a.png', '/d/b.png', { path: '/d/b.png' }), false);
});
