// Remote (not yet downloaded) files in the real program, on the test FUSE file system: with
// thumbnails of remote files off (the default), opening their folder never opens them; switched
// on in the settings menu, their thumbnails are read. Skipped, with the reason, where FUSE cannot
// be mounted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, waitFor, waitForPagePaint, sleep } from './lib/index.mjs';
import { mountRemote } from './lib/remotefs.mjs';
import { settingsMenuTargets } from './lib/menu-targets.mjs';

const PRODUCT = 'Pellory Image Viewer';
const WIDTH = 1280;
const HEIGHT = 820;

let s;
let fs;
let app;

before(async () => {
  s = await startSession();
  const source = join(s.dir, 'source');
  mkdirSync(source);
  for (const [name, colour] of [['a.png', '#d2463c'], ['cloud-1.png', '#3cb45a'], ['cloud-2.jpg', '#3c64d2']]) {
    execFileSync('convert', ['-size', '64x48', `xc:${colour}`, join(source, name)]);
  }
  fs = await mountRemote({ source, mount: join(s.dir, 'mnt'), remote: ['cloud-*'] });
});
after(async () => {
  // The program first (it may hold files of the mount open), then the mount, then the session,
  // which removes the folder the mount is in.
  await app?.stop();
  await fs?.stop?.();
  await s?.close();
});

test('remote files are read for thumbnails only when the setting allows it', { timeout: 180000 }, async (t) => {
  if (fs.skip) {
    t.skip(fs.skip);
    return;
  }
  const at = await settingsMenuTargets({ width: WIDTH, height: HEIGHT, item: '#optRemoteThumbs' });
  app = s.launch([join(fs.mount, 'a.png')]);
  const id = await waitFor(async () => {
    for (const w of await s.findWindows()) if ((await s.title(w)) === `a.png — ${PRODUCT}`) return w;
    return null;
  }, { timeout: 40000, what: 'the window on a.png' });
  await waitForPagePaint(s, id, { timeout: 40000 });
  // The shown image and its own thumbnail are read; give the list time to load the rest.
  await waitFor(() => fs.opened().includes('/a.png'), { timeout: 15000, what: 'a.png to be read' });
  await sleep(3000);
  assert.deepEqual(fs.opened().filter((p) => p !== '/a.png'), [], 'no remote file opened with the setting off');

  await s.activate(id);
  const g = await s.geometry(id);
  await s.click(g.x + at.settings.x, g.y + at.settings.y);
  await sleep(300);
  await s.click(g.x + at.item.x, g.y + at.item.y);
  await waitFor(() => ['/cloud-1.png', '/cloud-2.jpg'].every((p) => fs.opened().includes(p)),
    { timeout: 20000, what: `both remote files opened (opened: ${fs.opened().join(', ')})` });
  await waitFor(() => ['/cloud-1.png', '/cloud-2.jpg'].every((p) => fs.read().includes(p)),
    { timeout: 20000, what: 'both remote files read' });
  await app.stop();
});
