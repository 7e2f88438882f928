// The page's word to the host that its stage shows what it opened first (window.stageReady):
// the host covers the stage with its own start-up picture until then, so the word must come
// after the page's picture is on the stage (never before: a gap would show) and exactly once,
// whatever the start-up turned out to be.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv, delayed, listDir } from './lib/index.mjs';
import { png, STAGE_VIEWPORT, settled, frames, state } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

// What the stage showed when the page called stageReady: recorded by wrapping the service the
// page calls (it looks the member up at call time).
function watchStageReady(page) {
  return page.evaluate(() => {
    window.__stageAtReady = [];
    const api = window.pellory.window;
    const real = api.stageReady;
    const wrapped = () => {
      const photo = document.getElementById('photo');
      window.__stageAtReady.push({
        photo: !photo.hidden && photo.style.visibility === 'visible' && photo.complete && photo.naturalWidth > 0,
        dims: document.getElementById('stDims').textContent,
        error: document.getElementById('error').hidden ? '' : document.getElementById('error').textContent,
        placeholder: !document.getElementById('placeholder').hidden,
      });
      return real();
    };
    try {
      Object.defineProperty(api, 'stageReady', { value: wrapped, configurable: true });
    } catch {
      return false;
    }
    return api.stageReady === wrapped;
  });
}

test('stageReady comes once, after the stage shows the first picture, an error or nothing', async () => {
  const root = env.fixtures({
    'a.png': png(1600, 1200, [200, 30, 30, 255]),
    'b.png': png(400, 300, [30, 200, 30, 255]),
    'bad.png': Buffer.from('not an image at all'),
    'empty/': null,
  });
  const cases = [
    { name: 'a picture', start: `${root}/a.png`, want: { photo: true, dims: '1600 × 1200', error: '', placeholder: false } },
    { name: 'no start-up file', start: null, want: { photo: false, dims: '', error: '', placeholder: true } },
    { name: 'a file that does not decode', start: `${root}/bad.png`, want: { photo: false, dims: '', error: 'nonempty', placeholder: false } },
    { name: 'an empty folder', start: `${root}/empty`, want: { photo: false, dims: '', error: '', placeholder: true } },
  ];
  for (const c of cases) {
    // The start-up answer waits, so that the watch stands before anything is shown.
    const v = await env.open({ mode: 'hosted', viewport: STAGE_VIEWPORT, host: { 'invoke:startup_file': delayed(700, c.start) } });
    assert.ok(await watchStageReady(v.page), `${c.name}: the service could be watched`);
    await v.host.waitForCall('invoke:startup_file', { settled: true });
    await settled(v.page);
    await frames(v.page, 4);
    const seen = await v.page.evaluate(() => window.__stageAtReady);
    assert.equal(seen.length, 1, `${c.name}: ${JSON.stringify(seen)}`);
    const got = { ...seen[0], error: seen[0].error ? 'nonempty' : '' };
    assert.deepEqual(got, c.want, c.name);
    if (c.start === `${root}/a.png`) {
      // Another picture later is not the start-up any more: no second word.
      await v.withMain((m) => m.step(1));
      await settled(v.page);
      await frames(v.page, 4);
      assert.equal((await v.page.evaluate(() => window.__stageAtReady)).length, 1, `${c.name}: after a step`);
    }
    assert.equal((await v.host.calls('window.stageReady')).length, 1, c.name);
    await v.close();
  }
});

test('a step asked while the start-up folder is still listed is taken once it is', async () => {
  const root = env.fixtures({
    'a.png': png(800, 600, [200, 30, 30, 255]),
    'b.png': png(800, 600, [30, 200, 30, 255]),
    'c.png': png(800, 600, [30, 30, 200, 255]),
  });
  const cases = [
    { name: 'one step', steps: [1], want: 'b.png' },
    { name: 'two steps', steps: [1, 1], want: 'c.png' },
    { name: 'back past the first', steps: [-1], want: 'c.png' },
    { name: 'there and back', steps: [1, -1], want: 'a.png' },
  ];
  for (const c of cases) {
    // The picture is up long before the listing answers.
    const v = await env.open({
      mode: 'hosted', viewport: STAGE_VIEWPORT,
      host: { 'invoke:startup_file': `${root}/a.png`, 'invoke:list_images': ({ path }) => delayed(1500, listDir(path)) },
    });
    await v.host.waitForCall('window.stageReady', { settled: false, timeout: 20000 });
    assert.equal((await v.host.calls('invoke:list_images')).filter((x) => x.outcome !== 'pending').length, 0,
      `${c.name}: the listing was still out when the page said it was ready`);
    for (const d of c.steps) await v.withMain((m, delta) => m.step(delta), d);
    await v.host.waitForCall('invoke:list_images', { settled: true, timeout: 20000 });
    await settled(v.page);
    const { names, index } = await state(v);
    assert.equal(index >= 0 ? names[index] : null, c.want, c.name);
    await v.close();
  }
});

test('a file handed over while the page starts opens after the start-up file and stays', async () => {
  const root = env.fixtures({
    'one/a.png': png(800, 600, [200, 30, 30, 255]),
    'two/b.png': png(800, 600, [30, 200, 30, 255]),
  });
  // The start-up folder answers last: a page that applied every listing as it came would end there.
  const list = ({ path }) => (path.includes('/one') ? delayed(1200, listDir(path)) : listDir(path));
  const cases = [
    { name: 'open in this window', openIn: 'current', want: 'b.png' },
    { name: 'open in a new window', openIn: 'new', want: 'a.png' },
  ];
  for (const c of cases) {
    const v = await env.open({
      mode: 'hosted', viewport: STAGE_VIEWPORT,
      settings: { openIn: c.openIn },
      host: { 'invoke:startup_file': `${root}/one/a.png`, 'invoke:list_images': list, 'invoke:new_window': 'viewer-1' },
    });
    // The later launch's file, delivered the moment the page listens (the host held it till then).
    const until = Date.now() + 20000;
    while ((await v.host.emit('open-file', `${root}/two/b.png`)) !== 1) {
      assert.ok(Date.now() < until, `${c.name}: the page never listened`);
      await new Promise((r) => setTimeout(r, 5));
    }
    await v.host.waitForCall('invoke:list_images', { count: c.openIn === 'current' ? 2 : 1, settled: true, timeout: 20000 });
    await settled(v.page);
    await frames(v.page, 4);
    const { names, index } = await state(v);
    const shown = index >= 0 ? names[index] : null;
    assert.equal(shown, c.want, c.name);
    if (c.openIn === 'new') {
      const asked = await v.host.calls('invoke:new_window');
      assert.equal(asked.length, 1, c.name);
      assert.deepEqual(asked[0].args[1], { path: `${root}/two/b.png` }, c.name);
    }
    await v.close();
  }
});

// View keys pressed before the first picture is laid out (the host holds a key pressed at the
// first pixels and hands it over once the page listens) apply to that picture, in order, and are
// not undone by its first fit.
test('zoom and turn keys pressed before the first picture apply to it once it is fitted', async () => {
  // Larger than the stage either way up, so that 1:1 is never the fit.
  const root = env.fixtures({ 'a.png': png(3200, 2400, [200, 30, 30, 255]) });
  const cases = [
    { keys: ['1'], want: { fitMode: false, actual: true } },
    { keys: ['+', '0'], want: { fitMode: true, actual: false } },
    { keys: ['r', '1'], want: { fitMode: false, actual: true, turned: true } },
  ];
  for (const c of cases) {
    const v = await env.open({
      mode: 'hosted', viewport: STAGE_VIEWPORT,
      host: { 'invoke:startup_file': delayed(1500, `${root}/a.png`) },
    });
    await v.host.waitForCall('invoke:startup_file', { settled: false, timeout: 20000 });
    for (const k of c.keys) await v.page.keyboard.press(k);
    await v.host.waitForCall('window.stageReady', { settled: false, timeout: 20000 });
    await settled(v.page);
    await frames(v.page, 3);
    const view = await v.withMain((m) => {
      const s = m.viewState();
      return { fitMode: s.fitMode, actual: Math.abs(s.scale - 1 / (window.devicePixelRatio || 1)) < 1e-9, turn: s.turn };
    });
    const name = c.keys.join(' ');
    assert.equal(view.fitMode, c.want.fitMode, `${name}: fitted`);
    assert.equal(view.actual, c.want.actual, `${name}: one image pixel on one device pixel`);
    assert.deepEqual(view.turn, c.want.turned ? { quarter: 1, flip: false } : { quarter: 0, flip: false }, `${name}: turn`);
    await v.close();
  }
});
