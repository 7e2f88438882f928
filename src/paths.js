// Paths as the host sends them, in the platform's own form. A drive letter or a UNC start means
// Windows: either slash separates there. Anywhere else only "/" does, and a backslash is part of
// a name.
import { isWindowsPath } from './follow-folder.js';

// The image kinds the open dialog offers and a path is taken for before its folder is listed.
export const IMAGE_EXTENSIONS = Object.freeze(['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'avif', 'bmp', 'svg', 'ico']);

export function baseName(p) {
  const text = p == null ? '' : String(p);
  const last = (isWindowsPath(text) ? /[^\\/]*$/ : /[^/]*$/).exec(text)[0];
  return last === '' ? text : last;
}

/** Whether a name ends in one of the image extensions, in any case. */
export function hasImageExtension(name) {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && IMAGE_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase());
}

/** The folders leading to `full`, outermost first: { label, path } each. */
export function splitPath(full) {
  if (!full) return [];
  const text = String(full);
  if (isWindowsPath(text)) {
    const parts = text.split(/[\\/]+/).filter(Boolean);
    if (!parts.length) return [];
    let run = `${parts[0]}\\`;
    const crumbs = [{ label: parts[0], path: run }];
    for (const part of parts.slice(1)) {
      run = run.endsWith('\\') ? run + part : `${run}\\${part}`;
      crumbs.push({ label: part, path: run });
    }
    return crumbs;
  }
  const parts = text.split('/').filter(Boolean);
  if (!parts.length) return [{ label: '/', path: '/' }];
  let run = '';
  return parts.map((part) => {
    run = `${run}/${part}`;
    return { label: part, path: run };
  });
}
