// A launch refused at the window limit is seen: with every window slot taken and the page set to
// open files in a new window, the later launch says so on its standard error and exits with a
// failure, and the window it went to comes to the front with the refusal in its error line. One
// window closed, the same launch succeeds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, near, sleep } from './lib/index.mjs';
import { ERROR_COLOUR, ERROR_LINE, solidPicture, titleOf } from './lib/viewer-window.mjs';

const LIMIT = 32;
const REFUSAL = `${LIMIT} windows are open already`;

let s;
let dir;
let app;

before(async () => {
  s = await startSession();
  dir = join(s.dir, 'pics');
  solidPicture(join(dir, 'a.png'), '#d2463c');
  solidPicture(join(dir, 'b.png'), '#3cb45a');
});
after(() => s?.close());

const windows = () => s.findWindows({ className: 'app.pellory.imageviewer' });
// Minimised ones too.
const allWindows = () => s.findWindows({ className: 'app.pellory.imageviewer', onlyVisible: false });

async function errorLineShows(id) {
  const g = await s.geometry(id);
  return near(await s.pixel(g.x + ERROR_LINE.x, g.y + ERROR_LINE.y), ERROR_COLOUR, 6);
}

test('a launch at the window limit fails loudly and shows the refusal in the window brought to the front', { timeout: 400000 }, async () => {
  app = s.launch([join(dir, 'a.png')]);
  const mainId = await waitFor(async () => {
    for (const id of await windows()) if ((await s.title(id)) === titleOf('a.png')) return id;
    return null;
  }, { timeout: 60000, what: 'the main window on a.png' });
  await waitForPagePaint(s, mainId, { timeout: 60000 });

  // The other 31 from the main window's Ctrl+N, each on a.png. A new window takes the focus, so
  // the main window gets it back before each.
  for (let n = 1; n < LIMIT; n++) {
    await s.activate(mainId);
    await s.key('ctrl+n');
    await waitFor(async () => (await windows()).length > n, { timeout: 90000, what: `${n + 1} windows` });
  }
  const all = await windows();
  assert.equal(all.length, LIMIT);
  // Every page up, so none is still booting when the launch comes.
  for (const id of all) {
    await waitFor(async () => (await s.title(id)) === titleOf('a.png'), { timeout: 120000, what: `window ${id} on a.png` })
      .catch(async (e) => assert.fail(`${e.message}; titles ${JSON.stringify(await Promise.all(all.map((w) => s.title(w))))}`));
  }

  // None of ours in front: the launch goes to "main", which must come to the front itself.
  for (const id of all) await s.xdotool('windowminimize', '--sync', id);
  const before = (await allWindows()).length;

  const refused = s.launch([join(dir, 'b.png')]);
  const end = await Promise.race([refused.exited, sleep(20000).then(() => null)]);
  assert.ok(end, 'the launch ended within 20 s');
  assert.notEqual(end.code, 0, `a refused launch must not succeed: ${JSON.stringify(end)}`);
  assert.match(refused.stderrText, new RegExp(REFUSAL), 'the refusal on standard error');

  await waitFor(async () => (await s.activeWindow()) === mainId, { timeout: 10000, what: 'the main window in front' });
  await waitFor(() => errorLineShows(mainId), { timeout: 10000, what: 'the refusal in its error line' });
  assert.equal(await s.title(mainId), titleOf('a.png'), 'the window keeps its own image');
  assert.equal((await allWindows()).length, before, 'no window more');
  assert.deepEqual(await windows(), [mainId], 'only the window it went to came to the front');

  // One closed: the same launch opens its window and ends with 0.
  const last = all.find((id) => id !== mainId);
  await s.activate(last);
  await s.key('alt+F4'); // the window manager's close
  await waitFor(async () => (await allWindows()).length === before - 1, { timeout: 20000, what: 'one window closed' });
  const accepted = s.launch([join(dir, 'b.png')]);
  const ok = await Promise.race([accepted.exited, sleep(20000).then(() => null)]);
  assert.deepEqual(ok, { code: 0, signal: null }, accepted.stderrText);
  await waitFor(async () => {
    for (const id of await windows()) if ((await s.title(id)) === titleOf('b.png')) return true;
    return false;
  }, { timeout: 60000, what: 'a window on b.png' });
  await app.stop();
});
