// Fixture folders on disk and a stand-in for the host's folder listing over them.
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, lstatSync, statSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { getSystemErrorMap } from 'node:util';
import { encodePng } from './png.mjs';

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'avif', 'bmp', 'svg', 'ico'];

/** A fixture entry that becomes a PNG of the given size (and optional colour or pixel function). */
export function png(width, height, fill) {
  return encodePng(width, height, fill);
}

/**
 * Writes a tree of files under a fresh temp folder and returns its absolute path.
 * `tree` maps relative paths to contents: a Buffer or string is written as is, `null` makes an
 * empty folder. Parent folders are created as needed.
 *   makeTree({ 'a.png': png(40, 30), 'broken.png': 'not a picture', 'sub/b.png': png(8, 8), 'empty/': null })
 */
export function makeTree(tree = {}, prefix = 'pellory-page-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  addToTree(root, tree);
  return root;
}

/** Adds files to an existing folder (same form as makeTree). */
export function addToTree(root, tree) {
  for (const [rel, content] of Object.entries(tree)) {
    const full = join(root, rel);
    if (content === null) {
      mkdirSync(full, { recursive: true });
      continue;
    }
    mkdirSync(dirname(full), { recursive: true });
    writeFileSync(full, content);
  }
}

export function removeTree(root) {
  rmSync(root, { recursive: true, force: true });
}

// The C library's message for a system error, which the host shows. Node's own messages are
// libuv's: lower case, and worded otherwise for a few codes.
const C_LIBRARY_TEXT = {
  ENOENT: 'No such file or directory',
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  ENOTDIR: 'Not a directory',
  ELOOP: 'Too many levels of symbolic links',
  ENAMETOOLONG: 'File name too long',
  EIO: 'Input/output error',
};

function systemText(err) {
  if (Object.hasOwn(C_LIBRARY_TEXT, err.code)) return C_LIBRARY_TEXT[err.code];
  const text = getSystemErrorMap().get(err.errno)?.[1] ?? err.message;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function isImage(name) {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return false;
  return IMAGE_EXTENSIONS.includes(name.slice(dot + 1).replace(/[A-Z]/g, (c) => c.toLowerCase()));
}

/**
 * A file's content version as the host lists it (`v`): its size, modification and change time
 * in nanoseconds and inode, mixed by 64-bit FNV-1a over their little-endian bytes, 16 hex digits.
 */
export function contentVersion(path) {
  const st = lstatSync(path, { bigint: true });
  const mask = (1n << 64n) - 1n;
  let h = 0xcbf29ce484222325n;
  for (const value of [st.size, st.mtimeNs, st.ctimeNs, st.ino]) {
    const v = BigInt.asUintN(64, value);
    for (let i = 0n; i < 8n; i++) {
      h ^= (v >> (8n * i)) & 0xffn;
      h = (h * 0x100000001b3n) & mask;
    }
  }
  return h.toString(16).padStart(16, '0');
}

/**
 * The Listing the host would answer for `path` on this machine: the folder itself, or the parent
 * of anything that is not a folder; visible sub-folders and image files in directory order;
 * links skipped. `remote` (a function of the full path) marks entries as remote; each image has
 * its content version `v`.
 * Failures throw an Error whose message has the host's form.
 */
export function listDir(path, { remote = () => false } = {}) {
  let folder = path;
  let isDir = false;
  try {
    isDir = statSync(path).isDirectory() && !lstatSync(path).isSymbolicLink();
  } catch {
    isDir = false;
  }
  if (!isDir) {
    // Lexical, like the host's: trailing "." components are no components of their own.
    const up = dirname(path.replace(/(\/\.)+\/*$/, '') || '/');
    if (!path || up === path) throw new Error(`no parent directory: ${path}`);
    folder = up;
  }
  let names;
  let stamp;
  try {
    // Read before the entries, as the host does.
    stamp = statSync(folder, { bigint: true }).mtimeNs.toString();
    names = readdirSync(folder);
  } catch (err) {
    throw new Error(`${folder}: ${systemText(err)} (os error ${-(err.errno ?? 0)})`);
  }
  const folders = [];
  const entries = [];
  for (const name of names) {
    const full = join(folder, name);
    let st;
    try {
      st = lstatSync(full);
    } catch {
      continue;
    }
    if (st.isSymbolicLink()) continue;
    if (st.isDirectory()) {
      if (!name.startsWith('.')) folders.push({ name, path: full });
    } else if (isImage(name)) {
      entries.push({ name, path: full, size: st.size, remote: !!remote(full), v: contentVersion(full) });
    }
  }
  const dir = resolve(folder);
  const parent = dirname(dir) === dir ? null : dirname(dir);
  return { dir, parent, folders, entries, stamp };
}
