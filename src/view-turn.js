// Turning and mirroring the view of a picture: nothing is written to the file. A turn is a count
// of clockwise quarter turns and whether the result is mirrored left to right on the screen.
// The stage lays the picture out in its own pixels and puts this matrix inside its one transform,
// so fit, 1:1, zoom and pan all work on the turned picture.

export const NO_TURN = Object.freeze({ quarter: 0, flip: false });

const mod4 = (n) => ((n % 4) + 4) % 4;

/** Turned by `by` quarter turns clockwise as the user sees it (negative: anticlockwise). */
export function rotated(turn, by) {
  // On a mirrored view a clockwise turn on the screen is an anticlockwise one of the picture.
  return { quarter: mod4(turn.quarter + (turn.flip ? -by : by)), flip: turn.flip };
}

/** Mirrored left to right as the user sees it. */
export function mirrored(turn) {
  return { quarter: turn.quarter, flip: !turn.flip };
}

export function isTurned(turn) {
  return turn.quarter !== 0 || turn.flip;
}

/** The size the picture takes on the stage once turned: sides swap on a quarter turn. */
export function turnedSize(turn, size) {
  return turn.quarter % 2 ? { w: size.h, h: size.w } : { w: size.w, h: size.h };
}

/**
 * The matrix [a, b, c, d, e, f] (CSS order: x' = a x + c y + e, y' = b x + d y + f) that takes the
 * picture's box (0..w, 0..h) onto its turned box (0..w', 0..h'), both with the origin top left.
 */
export function turnMatrix(turn, size) {
  // A quarter turn clockwise with y pointing down: (x, y) -> (-y, x).
  let [a, b, c, d] = [1, 0, 0, 1];
  for (let i = 0; i < mod4(turn.quarter); i++) [a, b, c, d] = [-b, a, -d, c];
  if (turn.flip) [a, c] = [-a, -c];
  const xs = [0, a * size.w, c * size.h, a * size.w + c * size.h];
  const ys = [0, b * size.w, d * size.h, b * size.w + d * size.h];
  return [a, b, c, d, -Math.min(...xs), -Math.min(...ys)];
}

/** The CSS of turnMatrix; empty when the picture is not turned. */
export function turnCss(turn, size) {
  if (!isTurned(turn)) return '';
  const [a, b, c, d, e, f] = turnMatrix(turn, size);
  // -0 prints as 0 either way; a plain 0 keeps the text short and stable.
  const n = (v) => String(v === 0 ? 0 : v);
  return `matrix(${n(a)}, ${n(b)}, ${n(c)}, ${n(d)}, ${n(e)}, ${n(f)})`;
}
