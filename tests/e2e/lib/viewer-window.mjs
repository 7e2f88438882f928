// The program's window as the end-to-end tests look at it, and the pictures they show in it.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';

export const PRODUCT = 'Pellory Image Viewer';
// A window's title while it shows the file `name`.
export const titleOf = (name) => `${name} — ${PRODUCT}`;

// A new window's inner size.
export const WIDTH = 1280;
export const HEIGHT = 820;
// Centre of the stage inside the window: left of the 280 px side panel, between the 40 px
// toolbar and the 26 px status bar.
export const STAGE_CENTRE = { x: (WIDTH - 280) / 2, y: 40 + (HEIGHT - 66) / 2 };
// In the error line's bottom padding, at the right end of the stage (the status bar is 26 px),
// and the colour it shows there.
export const ERROR_LINE = { x: WIDTH - 280 - 12, y: HEIGHT - 26 - 4 };
export const ERROR_COLOUR = '#4a1f24';

// Writes a picture of one colour at `path` (its folder made as needed) with ImageMagick; `size`
// is WxH, `options` go to convert before the output (say, ['-quality', '90']).
export function solidPicture(path, colour, { size = '800x600', options = [] } = {}) {
  mkdirSync(dirname(path), { recursive: true });
  execFileSync('convert', ['-size', size, `xc:${colour}`, ...options, path]);
}
