// Files handed over by the desktop and the viewer windows, on the real program: the image of the
// command line reaching "main", later launches reaching one window (the focused one, else
// "main", else another), relative paths of a later launch read in its own folder, new windows
// stepped from the centre, and a program that lives on once "main" is closed.
//
// Which window a later launch chose shows on screen: that window alone is restored from the
// minimised state and receives "open-file", and with the page's default setting ("open in a new
// window") it answers by opening exactly one new window showing the file. Two windows receiving
// the event would open two.
//
// One program runs through the tests in order (a start costs seconds on a busy machine); each
// test says what it expects of the windows that the ones before it left.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startSession, waitFor, waitForPagePaint, sleep } from './lib/index.mjs';

const PRODUCT = 'Pellory Image Viewer';
const LONG = { timeout: 90000 }; // the machine is shared: starts and boots can be slow
const STEP = 36; // physical pixels per window number, scale factor 1 under Xvfb

let s;
let app;
let pics; // the program's own working directory
let other; // a later launch's working directory, with a file that pics does not have
let mainId;
let viewer1Id;
let centred; // outer position of "main", which the shell centres
let log; // the program's trace: among others, each window gaining and losing the focus

before(async () => {
  s = await startSession();
  pics = join(s.dir, 'pics');
  other = join(s.dir, 'other');
  mkdirSync(pics);
  mkdirSync(other);
  for (const f of ['aurora.png', 'harbour.jpg', 'pixel-heart.png']) {
    copyFileSync(join(repoRoot, 'samples', f), join(pics, f));
  }
  copyFileSync(join(repoRoot, 'samples', 'pixel-heart.png'), join(other, 'only-here.png'));
  log = join(s.dir, 'program.log');
});

// The windows the program itself takes for focused, by label, from its trace.
function activeLabels() {
  const active = new Set();
  if (!existsSync(log)) return active;
  for (const line of readFileSync(log, 'utf8').split('\n')) {
    const [, event, label] = line.split(' ');
    if (event === 'window-active') active.add(label);
    else if (event === 'window-inactive') active.delete(label);
  }
  return active;
}
const labelOf = (id) => (id === mainId ? 'main' : id === viewer1Id ? 'viewer-1' : null);

after(async () => {
  await s?.close();
});

const titled = (name) => `${name} — ${PRODUCT}`;

async function waitTitle(id, name, what) {
  const want = titled(name);
  await waitFor(async () => (await s.title(id)) === want, { ...LONG, what: `${what}: "${want}"` });
}

// Top-left of the window manager's frame: the outer position that the shell centres and moves.
async function outer(id) {
  const g = await s.geometry(id);
  const f = await s.frameExtents(id);
  return { x: g.x - f.left, y: g.y - f.top };
}

// The program's windows on screen (minimised ones are unmapped and not listed).
const shown = () => s.findWindows({ className: 'app.pellory.imageviewer' });

async function waitNewWindow(known, what) {
  return waitFor(async () => (await shown()).find((id) => !known.includes(id)), {
    ...LONG, what,
  });
}

async function minimise(...ids) {
  for (const id of ids) {
    if ((await shown()).includes(id)) await s.xdotool('windowminimize', '--sync', id);
  }
  // The program hears that a minimised window lost the focus a moment after the window manager
  // unmaps it (on a busy machine, seconds later); a launch in between would still find that
  // window focused and pick it. Its trace says when it heard.
  const labels = ids.map(labelOf);
  await waitFor(() => !labels.some((l) => activeLabels().has(l)), {
    ...LONG, what: `the program to see ${labels.join(', ')} lose the focus`,
  });
}

async function close(id) {
  await s.activate(id);
  await s.key('alt+F4');
  await waitFor(async () => !(await shown()).includes(id), { ...LONG, what: `window ${id} closed` });
}

// A later start of the program: it hands its arguments over and ends without a window of its own.
async function secondLaunch(args, cwd) {
  const p = s.launch(args, { cwd });
  const end = await Promise.race([p.exited, sleep(30000).then(() => null)]);
  assert.ok(end, 'the later launch ended');
  assert.equal(end.code, 0, `later launch: ${JSON.stringify(end)} ${p.stderrText}`);
}

// Launches with `args` and expects the target window `target` to come back from the minimised
// state and exactly one new window to show `name`, the windows in `untouched` staying minimised.
async function expectHandedTo(target, untouched, args, cwd, name) {
  const known = await shown();
  await secondLaunch(args, cwd);
  await waitFor(async () => (await shown()).includes(target), {
    ...LONG, what: 'the target window to be restored',
  });
  const made = await waitNewWindow([...known, target], 'the window the page opens for the file');
  await waitTitle(made, name, 'the new window shows the handed-over file');
  await sleep(1500); // time for a second receiver, if there were one, to open its window
  const now = await shown();
  for (const id of untouched) assert.ok(!now.includes(id), `window ${id} was left minimised`);
  assert.equal(now.filter((id) => !known.includes(id) && id !== target).length, 1,
    'exactly one window received the file');
  await close(made);
}

test('started with an option and a relative image path, main opens that file', LONG, async () => {
  app = s.launch(['--some-option', 'aurora.png'], { cwd: pics, env: { PELLORY_SCHEME_LOG: log } });
  mainId = await s.waitForWindow({ className: 'app.pellory.imageviewer' }, LONG);
  await waitForPagePaint(s, mainId, LONG);
  await waitTitle(mainId, 'aurora.png', 'main shows its start-up file');
  centred = await outer(mainId);
});

test('new windows step 36 pixels from the centre and the eighth is centred again', LONG,
  async () => {
    // All eight are made first, then checked: a misplaced one does not hide the others.
    const made = [];
    try {
      for (let n = 1; n <= 8; n++) {
        await s.activate(mainId);
        const known = await shown();
        await s.key('ctrl+n');
        made.push(await waitNewWindow(known, `viewer-${n}`));
        if (n === 1) viewer1Id = made[0];
      }
      const misplaced = [];
      for (const [i, id] of made.entries()) {
        const k = (i + 1) % 8;
        const want = { x: centred.x + k * STEP, y: centred.y + k * STEP };
        let at;
        await waitFor(async () => {
          at = await outer(id);
          return at.x === want.x && at.y === want.y;
        }, { timeout: 5000, what: 'placement' }).catch(() => {
          misplaced.push(`viewer-${i + 1} at ${JSON.stringify(at)}, want ${JSON.stringify(want)}`);
        });
      }
      assert.deepEqual(misplaced, [], `main (centred) at ${JSON.stringify(centred)}`);
      // viewer-1 opened with main's image: new_window's path reached its startup_file.
      await waitTitle(viewer1Id, 'aurora.png', 'viewer-1 shows the image it was opened with');
    } finally {
      for (const id of made.slice(1)) await close(id);
    }
  });

test('a later launch with no window focused goes to main only', LONG, async () => {
  await minimise(viewer1Id, mainId);
  await expectHandedTo(mainId, [viewer1Id], [join(pics, 'harbour.jpg')], pics, 'harbour.jpg');
});

test('a later launch from another folder with a relative path opens the file of that folder',
  LONG, async () => {
    await minimise(viewer1Id, mainId);
    // The program's own working directory has no only-here.png: read against it, nothing opens.
    await expectHandedTo(mainId, [viewer1Id], ['-x', 'only-here.png'], other, 'only-here.png');
  });

test('a later launch goes to the focused window', LONG, async () => {
  await minimise(mainId);
  await s.activate(viewer1Id);
  await expectHandedTo(viewer1Id, [mainId], [join(pics, 'pixel-heart.png')], pics,
    'pixel-heart.png');
});

test('without a usable file a later launch only brings the window back', LONG, async () => {
  await minimise(viewer1Id, mainId);
  const known = await shown();
  await secondLaunch([join(pics, 'missing'), join(pics, 'missing.png')], other);
  await waitFor(async () => (await shown()).includes(mainId), {
    ...LONG, what: 'main to be restored',
  });
  await sleep(1500);
  const now = await shown();
  assert.deepEqual(now.filter((id) => !known.includes(id) && id !== mainId), [], 'no new window');
  assert.ok(!now.includes(viewer1Id), 'viewer-1 stays minimised');
});

test('a later launch naming a folder opens its first image; an image named with it wins', LONG,
  async () => {
    await minimise(viewer1Id, mainId);
    // Relative to the launch's folder, like a file.
    await expectHandedTo(mainId, [viewer1Id], ['pics'], s.dir, 'aurora.png');
    await minimise(mainId);
    await expectHandedTo(mainId, [viewer1Id], [other, join(pics, 'harbour.jpg')], pics, 'harbour.jpg');
  });

test('with main closed, viewer-1 keeps working and a later launch reaches it', LONG, async () => {
  await close(mainId);
  assert.ok(app.running, 'the program runs on without main');
  await minimise(viewer1Id);
  await expectHandedTo(viewer1Id, [], [join(pics, 'harbour.jpg')], other, 'harbour.jpg');
});
