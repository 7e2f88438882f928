// A file of the start-up folder deleted, or made, while the program starts (before the page has
// listed the folder, or after its listing but before the host watches the folder) is gone from,
// or in, the list once the page is up: the folder listed for the page ahead of time is not used
// once the folder changed since, and a watch that starts after a change reports it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, unlinkSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, sleep } from './lib/index.mjs';
import { solidPicture } from './lib/viewer-window.mjs';
import { ViewerProbe } from './viewer-probe/driver.mjs';

const LONG = { timeout: 120000 };

let s;
before(async () => {
  s = await startSession();
});
after(() => s?.close());

const cases = [
  { change: 'deleted', at: 500 },
  { change: 'deleted', at: 1000 },
  { change: 'made', at: 500 },
  { change: 'made', at: 1000 },
];

for (const c of cases) {
  test(`a file ${c.change} ${c.at} ms after the start is ${c.change === 'deleted' ? 'not' : ''} listed`.replace('  ', ' '), LONG, async () => {
    const dir = join(s.dir, `${c.change}-${c.at}`);
    mkdirSync(dir);
    for (const n of ['a', 'b', 'c']) solidPicture(join(dir, `${n}.jpg`), '#808080', { size: '2000x1500' });
    const probe = new ViewerProbe(s, [join(dir, 'a.jpg')]);
    try {
      await sleep(c.at);
      if (c.change === 'deleted') unlinkSync(join(dir, 'c.jpg'));
      else copyFileSync(join(dir, 'b.jpg'), join(dir, 'd.jpg'));
      const want = c.change === 'deleted' ? ['a.jpg', 'b.jpg'] : ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg'];
      await probe.waitShown('the start-up image', { timeout: 60000, name: 'a.jpg' });
      // The folder watch may also bring it right a little later; that is fine, a stale list for
      // good is not.
      await waitFor(async () => JSON.stringify((await probe.state()).names) === JSON.stringify(want), {
        timeout: 6000, what: `the list ${JSON.stringify(want)}`,
      }).catch(async (e) => assert.fail(`${e.message}; listed ${JSON.stringify((await probe.state()).names)}`));
    } finally {
      await probe.stop();
    }
  });
}
