// Later launches in quick succession, each with its own file: every file reaches a window exactly
// once, also when the window chosen is so new that its page has not subscribed yet (a launch
// right after the first start, or one that lands on a window the page has just opened).
//
// The first test uses the channel probe (a test build whose page subscribes only when told), so
// that 200 launches can all arrive before the subscription and the order they reach the page in
// can be read back. The others run the real program with its own page: with the default setting
// ("open in a new window") a file that reached a window shows as exactly one new window titled
// with its name.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot, startSession, waitFor, sleep } from './lib/index.mjs';
import { Probe, probePath } from './channel-page/driver.mjs';

const PRODUCT = 'Pellory Image Viewer';
const LONG = { timeout: 600000 };
const WAIT = { timeout: 150000 }; // for one step: a window to boot on a busy machine

const sessions = [];
after(async () => {
  for (const s of sessions) await s.close();
});

// Runs later launches of `bin` in `lanes` parallel lanes, each lane one launch after another;
// every launch must hand its arguments over and end with 0.
async function launchAll(s, argLists, { bin, lanes = 1, cwd } = {}) {
  const failures = [];
  let next = 0;
  const lane = async () => {
    while (next < argLists.length) {
      const args = argLists[next++];
      const p = s.launch(args, { bin, cwd });
      const end = await Promise.race([p.exited, sleep(60000).then(() => null)]);
      if (!end || end.code !== 0) failures.push(`${args}: ${JSON.stringify(end)} ${p.stderrText}`);
    }
  };
  await Promise.all(Array.from({ length: lanes }, lane));
  assert.deepEqual(failures, [], 'every later launch ended well');
}

test('200 launches before the page subscribes: each file reaches it once, in launch order', LONG, async () => {
  const s = await startSession();
  sessions.push(s);
  const files = join(s.dir, 'files');
  mkdirSync(files);
  const N = 200;
  const LANES = 8; // a later launch costs about 0.5 s of the machine's time; 8 at once keep it busy
  const paths = Array.from({ length: N }, (_, i) => join(files, `f${String(i).padStart(3, '0')}.png`));
  for (const p of paths) writeFileSync(p, 'x'); // the hand-off looks at names and file types only

  const probe = new Probe(s);
  try {
    await probe.step('main', 'interface', {}, { timeout: 60000 }); // the page is up, not listening
    await launchAll(s, paths.map((p) => [p]), { bin: probePath(), lanes: LANES });
    assert.deepEqual(await probe.step('main', 'listen', { event: 'open-file' }), { ok: true, value: 'function' });
    const got = [];
    await waitFor(async () => {
      got.push(...(await probe.step('main', 'events')));
      return got.length >= N;
    }, { timeout: 30000, what: `${N} events (have ${got.length})` });
    await sleep(500);
    got.push(...(await probe.step('main', 'events')));

    const payloads = got.map((e) => e.payload);
    assert.ok(got.every((e) => e.event === 'open-file'));
    assert.deepEqual([...payloads].sort(), paths, 'each file exactly once');
    // Launches of one lane ran one after the other: their files arrive in that order.
    for (let l = 0; l < LANES; l++) {
      const lane = paths.filter((_, i) => i % LANES === l);
      assert.deepEqual(payloads.filter((p) => lane.includes(p)), lane, `order of lane ${l}`);
    }
  } finally {
    await probe.stop();
    await s.close();
  }
});

// The real program: windows titled with a file's name, among every window of the program.
async function titles(s) {
  const out = [];
  for (const id of await s.findWindows({ className: 'app.pellory.imageviewer' })) {
    out.push(await s.title(id).catch(() => ''));
  }
  return out;
}
const titled = (name) => `${name} — ${PRODUCT}`;

async function expectEachShownOnce(s, names, what) {
  const want = names.map(titled);
  let seen = [];
  await waitFor(async () => {
    seen = await titles(s);
    return want.every((t) => seen.includes(t));
  }, { ...WAIT, what: `${what}: windows titled ${names.join(', ')}` }).catch((e) => {
    throw new Error(`${e.message}\nwindows: ${JSON.stringify(seen)}`);
  });
  await sleep(2000); // time for a second window of the same file, if there were one
  seen = await titles(s);
  for (const t of want) assert.equal(seen.filter((x) => x === t).length, 1, `${t}: once (${JSON.stringify(seen)})`);
}

test('the real program: a launch 0.1 s after the first start, then six in a row, each shown once', LONG, async () => {
  const s = await startSession();
  sessions.push(s);
  const pics = join(s.dir, 'pics');
  mkdirSync(pics);
  const names = ['early.png', ...Array.from({ length: 6 }, (_, i) => `row-${i}.png`), '-dash.png'];
  for (const n of names) copyFileSync(join(repoRoot, 'samples', 'pixel-heart.png'), join(pics, n));

  const first = s.launch([], { cwd: pics });
  let app = first;
  let early = null;
  try {
    // Main's page subscribes seconds from now: the file has to wait for it.
    await sleep(100);
    early = s.launch([join(pics, 'early.png')]);
    // On a busy machine the two starts can come so close that the later one takes the instance
    // first (seen: both built within 6 ms): then the first start is the one that hands over (its
    // launch without a file) and ends. Either way one of them ends, with 0, and one runs on.
    const ended = await Promise.race([first, early].map((p) => p.exited.then(() => p)).concat(sleep(60000).then(() => null)));
    assert.ok(ended, 'one of the two starts handed over and ended within 60 s');
    assert.deepEqual(ended.exitInfo, { code: 0, signal: null }, `ended with 0: ${ended.stderrText}`);
    app = ended === first ? early : first;
    assert.ok(app.running, 'the other one runs on');
    await expectEachShownOnce(s, ['early.png'], 'the early launch');

    // Each new window takes the focus, so the next launch picks it before its page listens.
    const row = names.filter((n) => n.startsWith('row-'));
    await launchAll(s, row.map((n) => [join(pics, n)]));
    await expectEachShownOnce(s, row, 'launches in a row');

    // "--" ends the options: a relative name that starts with "-" is a file after it.
    await launchAll(s, [['--', '-dash.png']], { cwd: pics });
    await expectEachShownOnce(s, ['-dash.png'], 'a file named like an option after --');
  } finally {
    await first.stop();
    if (early) await early.stop();
    await s.close();
  }
});
