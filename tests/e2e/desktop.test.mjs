// The program on the desktop: what `cmake --install` lays out, and the road of a double-click in
// a file manager: the desktop entry as the user's handler of PNG images, files opened through
// it with xdg-open and gio, the first start showing the image, later ones reaching the running
// program as new windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { programPath, startSession, waitFor, near } from './lib/index.mjs';

const APP_ID = 'app.pellory.imageviewer';
const ENTRY = `${APP_ID}.desktop`;
const PRODUCT = 'Pellory Image Viewer';
const buildDir = process.env.PELLORY_BUILD_DIR
  ? resolve(process.env.PELLORY_BUILD_DIR)
  : resolve(programPath(), '../../../..');

let prefix;
let work;

before(() => {
  work = mkdtempSync(join(tmpdir(), 'pellory-desktop-'));
  prefix = join(work, 'prefix');
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'pipe' });
});

after(() => {
  if (work && !process.env.PELLORY_E2E_KEEP) rmSync(work, { recursive: true, force: true });
});

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => !e.isDirectory())
    .map((e) => relative(dir, join(e.parentPath ?? e.path, e.name)))
    .sort();
}

function desktopEntry(path) {
  const keys = {};
  let group = '';
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const g = line.match(/^\[(.*)\]$/);
    if (g) group = g[1];
    else if (group === 'Desktop Entry' && /^[A-Za-z0-9-]+=/.test(line)) {
      const i = line.indexOf('=');
      keys[line.slice(0, i)] = line.slice(i + 1);
    }
  }
  return keys;
}

// The MIME types that the system's database gives a file name extension.
function typesOfExtension(ext) {
  const globs = readFileSync('/usr/share/mime/globs2', 'utf8');
  return [...new Set(globs.split('\n').map((l) => l.split(':'))
    .filter((f) => f[2] === `*.${ext}`).map((f) => f[1]))];
}

function pngSize(path) {
  const b = readFileSync(path);
  assert.equal(b.toString('latin1', 1, 4), 'PNG', `${path} is a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

test('install lays out the program, a valid entry and metadata, the icons, and no default association', () => {
  const icon = (size) => `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`;
  // Exactly these files: a mimeapps.list or defaults.list in the tree would make the program a
  // default handler behind the user's back.
  assert.deepEqual(filesUnder(prefix), [
    'bin/PelloryImageViewer',
    `share/applications/${ENTRY}`,
    icon(128), icon(256), icon(32),
    `share/metainfo/${APP_ID}.metainfo.xml`,
  ].sort());
  assert.ok(statSync(join(prefix, 'bin/PelloryImageViewer')).mode & 0o111, 'the program is executable');

  for (const size of [32, 128, 256]) {
    assert.deepEqual(pngSize(join(prefix, icon(size))), [size, size], `the ${size} px icon's size`);
  }

  const entryPath = join(prefix, 'share/applications', ENTRY);
  const validate = spawnSync('desktop-file-validate', [entryPath], { encoding: 'utf8' });
  assert.equal(validate.status, 0, validate.stdout + validate.stderr);
  assert.equal(validate.stdout.trim(), '', 'no hints from desktop-file-validate');
  const meta = spawnSync('appstreamcli', ['validate', '--no-net', '--pedantic',
    join(prefix, `share/metainfo/${APP_ID}.metainfo.xml`)], { encoding: 'utf8' });
  assert.equal(meta.status, 0, meta.stdout + meta.stderr);

  const entry = desktopEntry(entryPath);
  assert.equal(entry.Name, PRODUCT);
  assert.equal(entry.Exec, 'PelloryImageViewer %F');
  assert.equal(entry.Icon, APP_ID, 'the icon is looked up by the name the theme files carry');
  assert.equal(entry.Terminal, 'false');
  assert.deepEqual(entry.Categories.split(';').filter(Boolean), ['Graphics', 'Viewer']);
  const offered = new Set(entry.MimeType.split(';').filter(Boolean));
  for (const ext of ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'avif', 'bmp', 'svg', 'ico']) {
    // The database knows no glob for .jfif here: such files are recognised as JPEG by content.
    const types = typesOfExtension(ext);
    for (const type of types.length ? types : ['image/jpeg']) {
      assert.ok(offered.has(type), `.${ext} (${type}) is offered by the entry`);
    }
  }
});

// Solid images, large enough that the window's centre falls on the fitted image.
const images = [
  { name: 'first.png', colour: '#d2463c' },
  { name: 'second.png', colour: '#3cb45a' },
  { name: 'third.png', colour: '#3c64d2' },
];

// Processes running the installed program: other tests on this machine run their own copies.
function installedProcesses() {
  const bin = join(prefix, 'bin/PelloryImageViewer');
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === bin) pids.push(Number(name));
    } catch { /* gone, or not ours to read */ }
  }
  return pids;
}

test('double-click road: the user\'s handler of PNG opens the image, later files reach the running program', { timeout: 120000 }, async () => {
  const s = await startSession({
    env: {
      PATH: `${join(prefix, 'bin')}:${process.env.PATH}`,
      XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/local/share:/usr/share`,
    },
  });
  try {
    const dir = join(s.dir, 'photos');
    mkdirSync(dir);
    for (const img of images) {
      execFileSync('convert', ['-size', '1600x1200', `xc:${img.colour}`, join(dir, img.name)]);
    }
    const path = (img) => join(dir, img.name);
    const query = async () => (await s.exec('xdg-mime', ['query', 'default', 'image/png']))
      .stdout.toString().trim();

    assert.notEqual(await query(), ENTRY, 'installing made no association the default');
    await s.exec('xdg-mime', ['default', ENTRY, 'image/png']);
    assert.equal(await query(), ENTRY, 'the user chose the program for PNG images');

    const windowsOfClass = () => s.findWindows({ className: `^${APP_ID.replaceAll('.', '\\.')}$` });
    const windowShowing = async (img, known) => {
      const title = `${img.name} — ${PRODUCT}`;
      const id = await waitFor(async () => {
        for (const w of await windowsOfClass()) {
          if (!known.includes(w) && (await s.title(w)) === title) return w;
        }
        return null;
      }, { timeout: 30000, what: `a new window titled "${title}"` });
      const g = await s.geometry(id);
      await waitFor(async () => near(await s.pixel(g.x + g.width / 2, g.y + g.height / 2), img.colour, 8),
        { timeout: 10000, what: `${img.name}'s colour at the centre of its window` });
      return id;
    };

    // The first file starts the program. xdg-open waits for the program it starts to end.
    s.launch([path(images[0])], { bin: 'xdg-open' });
    const w1 = await windowShowing(images[0], []);
    const [instance, cls] = await s.wmClass(w1);
    const wmClass = desktopEntry(join(prefix, 'share/applications', ENTRY)).StartupWMClass;
    assert.ok(wmClass === cls || wmClass === instance,
      `StartupWMClass ${wmClass} names the window's class ${instance}, ${cls}`);
    const pids = installedProcesses();
    assert.equal(pids.length, 1, 'one program process');

    // Later files, through both launchers a file manager may use, reach the running program:
    // each becomes a new window and its own process hands over and ends.
    const known = [w1];
    for (const [launcher, img] of [[['xdg-open'], images[1]], [['gio', 'open'], images[2]]]) {
      const opener = s.launch([...launcher.slice(1), path(img)], { bin: launcher[0] });
      known.push(await windowShowing(img, known));
      const exit = await waitFor(() => opener.exitInfo, { timeout: 15000, what: `${launcher.join(' ')} to end` });
      assert.equal(exit.code, 0, `${launcher.join(' ')} succeeded`);
      await waitFor(() => installedProcesses().length === 1,
        { timeout: 10000, what: 'the second process to hand over and end' });
      assert.deepEqual(installedProcesses(), pids, 'the first process still runs and no other does');
    }
    assert.equal((await windowsOfClass()).length, 3, 'three windows, one per file');
    assert.equal(await s.title(w1), `${images[0].name} — ${PRODUCT}`, 'the first window keeps its image');
  } finally {
    await s.close();
  }
});
