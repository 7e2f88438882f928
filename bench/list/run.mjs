// The side list in the real program (WebKitGTK under Xvfb, through the viewer probe): opening
// folders of 10,000 and 100,000 images, the web process's memory once they are listed, frame
// times while the list scrolls with thumbnails arriving, and thumbnails per second while
// scrolling a folder of 200 6000×4000 JPEGs. Builds are interleaved run by run, so load from
// other work falls on all alike; compare only within one run.
//
//   node bench/list/run.mjs
//   RUNS=5                                   runs per figure
//   BUILDS="ours=build base=/x/build"        build folders to compare (each has tests/PelloryViewerProbe)
//   BENCH_WORK=/tmp/pellory-bench-list       generated images
//   PELLORY_SCHEME_LOG=/tmp/x.log            the host's request log (request, rendered, withdrawn...)
//   CASES="open scroll photos"               which parts (also "usable": the listing's phases
//                                            from the page's marks, and the list used at once;
//                                            "camera": the photos with an EXIF thumbnail)
import { existsSync, mkdirSync, linkSync, copyFileSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { startSession, waitFor, sleep, repoRoot } from '../../tests/e2e/lib/index.mjs';
import { ViewerProbe } from '../../tests/e2e/viewer-probe/driver.mjs';

const runs = Number(process.env.RUNS ?? 5);
const work = process.env.BENCH_WORK ?? '/tmp/pellory-bench-list';
const cases = new Set((process.env.CASES ?? 'open scroll photos').split(/\s+/).filter(Boolean));
const builds = (process.env.BUILDS ?? `ours=${join(repoRoot, 'build')}`)
  .split(/\s+/).filter(Boolean).map((b) => {
    const [name, dir] = b.split('=');
    return { name, dir: resolve(repoRoot, dir) };
  });
for (const b of builds) {
  if (!existsSync(join(b.dir, 'tests/PelloryViewerProbe'))) throw new Error(`no viewer probe in ${b.dir}`);
}

// --- images ------------------------------------------------------------------------------------
const img = join(work, 'img');
const convert = ['convert-im6.q16', 'convert'].find((c) => {
  try { execFileSync('which', [c], { stdio: 'ignore' }); return true; } catch { return false; }
});
function folderOfLinks(dir, count, source, name) {
  if (existsSync(join(dir, '.complete'))) return;
  mkdirSync(dir, { recursive: true });
  let base = null;
  for (let i = 1; i <= count; i++) {
    // A file takes at most 65,000 links: a fresh copy every 50,000.
    if (i % 50000 === 1) {
      base = join(work, `${name}-base-${i}.jpg`);
      copyFileSync(source, base);
    }
    linkSync(base, join(dir, `img_${String(i).padStart(6, '0')}.jpg`));
  }
  writeFileSync(join(dir, '.complete'), '');
}
function makeImages() {
  mkdirSync(img, { recursive: true });
  const small = join(img, 'small.jpg');
  if (!existsSync(small)) execFileSync(convert, ['-size', '160x120', 'gradient:navy-orange', '-quality', '85', small]);
  const photo = join(img, 'photo.jpg');
  if (!existsSync(photo)) {
    // Noise, so decoding costs what a photograph of this size costs (about 10 MB).
    execFileSync(convert, ['-size', '1500x1000', 'xc:gray50', '-type', 'TrueColor', '-seed', '1',
      '-attenuate', '1.0', '+noise', 'Random', '-resize', '6000x4000!', '-attenuate', '0.4',
      '+noise', 'Gaussian', '-quality', '90', '-sampling-factor', '2x2', photo]);
  }
  folderOfLinks(join(img, 'many'), 10000, small, 'many');
  folderOfLinks(join(img, 'huge'), 100000, small, 'huge');
  folderOfLinks(join(img, 'photos'), 200, photo, 'photos');
  if (cases.has('camera')) {
    // The same photo as a camera writes it: a 240×160 copy of itself in its EXIF block.
    const camera = join(img, 'camera.jpg');
    if (!existsSync(camera)) {
      const thumb = join(img, 'camera-thumb.jpg');
      execFileSync(convert, [photo, '-resize', '240x160!', '-quality', '80', thumb]);
      writeFileSync(camera, withExifThumbnail(readFileSync(photo), readFileSync(thumb)));
    }
    folderOfLinks(join(img, 'camera'), 200, camera, 'camera');
  }
}

// `jpeg` with an APP1 "Exif" segment right after its start marker: an empty IFD0, then IFD1
// naming `thumb` (a JPEG) as the embedded thumbnail. Little-endian TIFF.
function withExifThumbnail(jpeg, thumb) {
  const ifd1 = 8 + 2 + 4;
  const at = ifd1 + 2 + 3 * 12 + 4;
  const tiff = Buffer.alloc(at);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  tiff.writeUInt16LE(0, 8); // IFD0: no entries
  tiff.writeUInt32LE(ifd1, 10);
  tiff.writeUInt16LE(3, ifd1);
  const entry = (i, tag, type, value) => {
    const e = ifd1 + 2 + 12 * i;
    tiff.writeUInt16LE(tag, e);
    tiff.writeUInt16LE(type, e + 2);
    tiff.writeUInt32LE(1, e + 4);
    tiff.writeUInt32LE(value, e + 8);
  };
  entry(0, 0x0103, 3, 6); // compression: JPEG
  entry(1, 0x0201, 4, at); // the thumbnail's offset
  entry(2, 0x0202, 4, thumb.length); // and length
  tiff.writeUInt32LE(0, at - 4);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff, thumb]);
  if (body.length + 2 > 0xffff) throw new Error('the thumbnail does not fit an APP1 segment');
  const head = Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}

// --- measuring -----------------------------------------------------------------------------------
const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length ? (v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2) : NaN;
};
const quantile = (xs, q) => {
  const v = [...xs].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))] : NaN;
};

// The kernel's own list of a process's children, thread by thread.
function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((tid) =>
      readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
  } catch {
    return []; // ended meanwhile
  }
}

// PSS in MiB of the web process(es) below pid.
function webPss(pid) {
  let kib = 0;
  for (const queue = [pid]; queue.length;) {
    const p = queue.pop();
    try {
      if (readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('WebKitWebProcess')) {
        kib += Number(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
      }
    } catch { /* ended meanwhile */ }
    queue.push(...childrenOf(p));
  }
  return kib / 1024;
}

const FILES = `const m = await import('pellory://app/main.js');
  const photo = document.getElementById('photo');
  return { n: m.folderState().files.length, shown: !photo.hidden && photo.style.visibility === 'visible' && photo.naturalWidth > 0 };`;

// Scrolls the image list at `speed` px/s from the top for at most `ms` (or to the end), one
// position per animation frame, and reports the frame intervals and the thumbnails that loaded
// meanwhile; then waits until every thumbnail in view has loaded (or `settleMs`).
const SCROLL = (speed, ms, settleMs) => `
  const list = document.getElementById('fileList');
  list.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  let loads = 0, errors = 0;
  const onLoad = (e) => { if (e.target.classList && e.target.classList.contains('li-thumb')) loads++; };
  const onError = (e) => { if (e.target.classList && e.target.classList.contains('li-thumb')) errors++; };
  document.addEventListener('load', onLoad, true);
  document.addEventListener('error', onError, true);
  const frames = [];
  const t0 = performance.now();
  let last = t0;
  const end = list.scrollHeight - list.clientHeight;
  await new Promise((done) => {
    const step = (t) => {
      frames.push(t - last);
      last = t;
      const y = Math.min(end, ((t - t0) / 1000) * ${speed});
      list.scrollTop = y;
      if (t - t0 >= ${ms} || y >= end) done(); else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const scrolled = performance.now() - t0;
  const during = loads;
  const inView = () => [...list.querySelectorAll('img.li-thumb')].filter((i) => {
    const r = i.getBoundingClientRect(), l = list.getBoundingClientRect();
    return r.bottom > l.top && r.top < l.bottom;
  });
  const t1 = performance.now();
  while (performance.now() - t1 < ${settleMs} &&
         inView().some((i) => !(i.complete && i.naturalWidth > 0) && i.style.visibility !== 'hidden')) {
    await new Promise((r) => setTimeout(r, 20));
  }
  const settle = performance.now() - t1;
  document.removeEventListener('load', onLoad, true);
  document.removeEventListener('error', onError, true);
  return { frames: frames.slice(1), scrolled, during, loads, errors, settle, top: list.scrollTop };`;

// Waits (frame by frame) for the listing of `count` files, then uses the list at once: scroll to
// the end, End, Home, a click on a row; each step checked on the next frame. Reports the
// listing's phases from the page's marks (ms after it was asked for) and the time from the
// listing's arrival (its text in the page) to the last step done.
const USABLE = (count) => `
  const m = await import('pellory://app/main.js');
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const at = (name) => performance.getEntriesByName(name).at(-1)?.startTime ?? null;
  const t0 = performance.now();
  while (!(m.folderState().files.length === ${count} && at('list:built') !== null && at('list:built') > at('list:asked'))) {
    if (performance.now() - t0 > 85000) return { late: true };
    await frame();
  }
  const list = document.getElementById('fileList');
  const item = (i) => list.querySelector('li[data-i="' + i + '"]');
  const active = () => list.querySelector('li.active')?.dataset.i;
  const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
  const steps = [];
  const check = async (what, ok) => {
    for (let n = 0; n < 100 && !ok(); n++) await frame();
    steps.push([what, ok(), performance.now()]);
  };
  const started = performance.now();
  list.scrollTop = list.scrollHeight;
  await check('scrolled to the end', () => item(${count - 1}) !== null);
  key('End');
  await check('End', () => active() === '${count - 1}');
  key('Home');
  await check('Home', () => active() === '0' && list.scrollTop < 200);
  const row = item(5);
  row.click();
  await check('click', () => active() === '5');
  const done = performance.now();
  return { asked: at('list:asked'), text: at('pellory:large-answer'), parsed: at('list:parsed'),
    sorted: at('list:sorted'), built: at('list:built'), drawn: at('list:drawn'), started, done,
    failed: steps.filter((x) => !x[1]).map((x) => x[0]) };`;

const results = []; // { build, figure, value }
const record = (build, figure, value) => results.push({ build, figure, value });

async function launch(s, build, file) {
  process.env.PELLORY_BUILD_DIR = build.dir;
  const t0 = performance.now();
  // PELLORY_SCHEME_LOG passes on: the host's log of local-file requests, to count what it did.
  const env = process.env.PELLORY_SCHEME_LOG ? { PELLORY_SCHEME_LOG: process.env.PELLORY_SCHEME_LOG } : {};
  const probe = new ViewerProbe(s, [file], { env });
  return { probe, t0 };
}

// Open a file in a big folder: listing in the page and picture shown, ms from exec, then the
// web process's PSS with the listing held (2 s later).
async function openCase(s, build, dir, count, file, tag) {
  const { probe, t0 } = await launch(s, build, join(img, dir, file));
  let listed = null;
  let shown = null;
  try {
    await waitFor(async () => {
      let st;
      try { st = await probe.run(FILES); } catch { return null; }
      const now = performance.now() - t0;
      if (shown === null && st.shown) shown = now;
      if (listed === null && st.n === count) listed = now;
      return listed !== null && shown !== null;
    }, { timeout: 90000, interval: 25, what: `${build.name} to list ${count}` });
    record(build.name, `${tag} listed`, listed);
    record(build.name, `${tag} shown`, shown);
    await sleep(2000);
    record(build.name, `${tag} web PSS`, webPss(probe.proc.pid));
  } catch (e) {
    console.error(`${build.name} ${tag}: ${e.message.split('\n')[0]}`);
    record(build.name, `${tag} listed`, null);
  } finally {
    await probe.stop();
  }
}

// The listing of a big folder in phases, and the list used the moment it is in.
async function usableCase(s, build, dir, count, file, tag) {
  const { probe } = await launch(s, build, join(img, dir, file));
  try {
    let r = null;
    await waitFor(async () => {
      try { r = await probe.run(USABLE(count)); return true; } catch { return null; }
    }, { timeout: 90000, interval: 25, what: `${build.name} to list ${count}` });
    if (r.late) throw new Error('the listing did not come');
    if (r.failed.length) console.error(`${build.name} ${tag}: steps not done: ${r.failed.join(', ')}`);
    const since = (a, b) => (a === null || b === null ? null : b - a);
    record(build.name, `${tag} asked → answer text in page`, since(r.asked, r.text));
    record(build.name, `${tag} answer text → parsed`, since(r.text, r.parsed));
    record(build.name, `${tag} parsed → sorted`, since(r.parsed, r.sorted));
    record(build.name, `${tag} sorted → list built`, since(r.sorted, r.built));
    record(build.name, `${tag} built → first rows drawn`, since(r.built, r.drawn));
    record(build.name, `${tag} answer text → usable (end, End, Home, click done)`, r.failed.length ? null : since(r.text, r.done));
    record(build.name, `${tag} of which the four steps`, since(r.started, r.done));
  } catch (e) {
    console.error(`${build.name} ${tag}: ${e.message.split('\n')[0]}`);
  } finally {
    await probe.stop();
  }
}

async function scrollCase(s, build, dir, count, file, tag, speed, ms) {
  const { probe } = await launch(s, build, join(img, dir, file));
  try {
    await waitFor(async () => {
      try { const st = await probe.run(FILES); return st.n === count && st.shown; } catch { return null; }
    }, { timeout: 90000, interval: 100, what: `${build.name} to open ${dir}` });
    await sleep(1500);
    const r = await probe.request({ js: SCROLL(speed, ms, 30000), window: 1 }, { timeout: ms + 60000 });
    record(build.name, `${tag} frame median`, median(r.frames));
    record(build.name, `${tag} frame p95`, quantile(r.frames, 0.95));
    record(build.name, `${tag} frame max`, Math.max(...r.frames));
    record(build.name, `${tag} frames > 50 ms %`, (100 * r.frames.filter((f) => f > 50).length) / r.frames.length);
    record(build.name, `${tag} thumbnails/s while scrolling`, (1000 * r.during) / r.scrolled);
    record(build.name, `${tag} thumbnails in view loaded after stop, ms`, r.settle);
    record(build.name, `${tag} web PSS after`, webPss(probe.proc.pid));
    if (r.errors) console.error(`${build.name} ${tag}: ${r.errors} thumbnails failed`);
  } catch (e) {
    console.error(`${build.name} ${tag}: ${e.message.split('\n')[0]}`);
  } finally {
    await probe.stop();
  }
}

makeImages();
const s = await startSession();
try {
  const loads = [];
  for (let r = 1; r <= runs; r++) {
    for (const b of builds) {
      if (cases.has('open')) {
        await openCase(s, b, 'many', 10000, 'img_005000.jpg', '10k');
        await openCase(s, b, 'huge', 100000, 'img_050000.jpg', '100k');
      }
      if (cases.has('usable')) {
        await usableCase(s, b, 'many', 10000, 'img_005000.jpg', '10k');
        await usableCase(s, b, 'huge', 100000, 'img_050000.jpg', '100k');
      }
      if (cases.has('scroll')) await scrollCase(s, b, 'huge', 100000, 'img_000001.jpg', '100k scroll 3000 px/s', 3000, 6000);
      if (cases.has('photos')) await scrollCase(s, b, 'photos', 200, 'img_000001.jpg', '200 photos scroll 600 px/s', 600, 20000);
      if (cases.has('camera')) await scrollCase(s, b, 'camera', 200, 'img_000001.jpg', '200 camera photos (EXIF thumbnail) scroll 600 px/s', 600, 20000);
    }
    loads.push(readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' '));
    console.error(`run ${r} of ${runs} done (load ${loads.at(-1)})`);
  }
  // --- table -------------------------------------------------------------------------------------
  const figures = [...new Set(results.map((x) => x.figure))];
  const fmt = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));
  const lines = [];
  lines.push(`Date: ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC; ${runs} runs, interleaved; load average after each run: ${loads.join(' | ')}`);
  lines.push(`Command: RUNS=${runs} BUILDS="${builds.map((b) => `${b.name}=${b.dir}`).join(' ')}" CASES="${[...cases].join(' ')}" node bench/list/run.mjs`);
  lines.push('');
  lines.push(`| Figure | ${builds.map((b) => b.name).join(' | ')} |`);
  lines.push(`|---|${builds.map(() => '---').join('|')}|`);
  for (const f of figures) {
    const cells = builds.map((b) => {
      const all = results.filter((x) => x.build === b.name && x.figure === f).map((x) => x.value);
      const v = all.filter((x) => x !== null && Number.isFinite(x));
      const failed = all.length - v.length;
      if (!v.length) return failed ? `all ${failed} failed` : 'n/a';
      return `${fmt(median(v))} (${fmt(Math.min(...v))}–${fmt(Math.max(...v))})${failed ? ` [${failed} failed]` : ''}`;
    });
    lines.push(`| ${f} | ${cells.join(' | ')} |`);
  }
  lines.push('');
  lines.push('Median (min–max). Times in ms from exec (open), frame intervals in ms (requestAnimationFrame deltas while the list scrolls at the given speed with thumbnails arriving), PSS of the web process in MiB.');
  console.log(lines.join('\n'));
} finally {
  await s.close();
}
