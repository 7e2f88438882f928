// The news other modules follow: the view changing (zoom, pan, fit, the stage resizing) and
// another file's picture taking the stage. Each arrives once per change, after the change is
// drawn, with the state already as the news says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnv } from './lib/index.mjs';
import { svg, png, openHosted, openAndWait, settled, frames } from './viewer-helpers.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env?.close());

// Starts recording both kinds of news, each with the view and the drawn transform at that moment.
function record(v) {
  return v.withMain((m) => {
    window.__news = [];
    const layer = document.getElementById('picture');
    m.viewChanged.on(({ kind }) => {
      const { scale, tx, ty } = m.viewState();
      window.__news.push({ view: kind, drawn: layer.style.transform === `translate(${tx}px, ${ty}px) scale(${scale})` });
    });
    m.shownChanged.on((shown) => window.__news.push({ shown: shown && shown.key.split('/').pop() }));
  });
}

const take = (v) => v.page.evaluate(() => window.__news.splice(0));

test('view and picture news: one per change, after it is drawn', async () => {
  const root = env.fixtures({ 'a.svg': svg(4000, 3000), 'b.png': png(200, 100) });
  const v = await openHosted(env);
  await openAndWait(v, `${root}/a.svg`);
  await record(v);
  const stage = await v.page.locator('#stage').boundingBox();

  const CASES = [
    { what: 'zoom', run: (p) => p.evaluate(() => import('/main.js').then((m) => m.zoomTo(0.5))), news: [{ view: 'zoom', drawn: true }] },
    { what: 'zoom to the same scale', run: (p) => p.evaluate(() => import('/main.js').then((m) => m.zoomTo(0.5))), news: [] },
    {
      what: 'drag',
      run: async (p) => {
        await p.mouse.move(stage.x + 500, stage.y + 300);
        await p.mouse.down();
        await p.mouse.move(stage.x + 480, stage.y + 300);
        await p.mouse.up();
      },
      news: [{ view: 'pan', drawn: true }],
    },
    { what: 'fit', run: (p) => p.evaluate(() => import('/main.js').then((m) => m.applyFit())), news: [{ view: 'fit', drawn: true }] },
    {
      what: 'stage resized while zoomed',
      run: async (p) => {
        await p.evaluate(() => import('/main.js').then((m) => m.zoomTo(0.5)));
        await p.setViewportSize({ width: 1180, height: 666 });
        await frames(p, 3);
        await p.setViewportSize({ width: 1280, height: 666 });
        await frames(p, 3);
      },
      news: [{ view: 'zoom', drawn: true }, { view: 'stage', drawn: true }, { view: 'stage', drawn: true }],
    },
  ];
  for (const c of CASES) {
    await c.run(v.page);
    await frames(v.page);
    assert.deepEqual(await take(v), c.news, c.what);
  }

  // A step onto the preloaded neighbour: its picture takes the stage, told of once, and fitted.
  await v.page.waitForFunction(() =>
    import('/main.js').then((m) => m.picturesState().entries.some((e) => e.key.endsWith('/b.png') && e.state === 'ready')),
  );
  await v.withMain((m) => m.step(1));
  await settled(v.page);
  let news = await take(v);
  assert.deepEqual(news.filter((n) => 'shown' in n), [{ shown: 'b.png' }]);
  assert.ok(news.some((n) => n.view === 'fit' && n.drawn), 'the new picture is fitted');
  // The stage emptied: told of once.
  await v.withMain((m) => m.showEmpty());
  news = await take(v);
  assert.deepEqual(news.filter((n) => 'shown' in n), [{ shown: null }]);
  await v.close();
});
