// Linked windows, the arithmetic: a view described without reference to its window (which point
// of the picture lies where on the stage, and how large relative to fitting), and the view another
// window takes from that description for its own picture and stage. Pictures of different sizes
// thus stay comparable: the same point of each under the same place of each stage.

/**
 * The view of `view` ({ scale, tx, ty, content: { w, h } }) on a stage of `stage` ({ w, h }) as a
 * link message: the picture point (0..1 of the picture) under the stage's centre, the scale over
 * the fitting scale `fit`, and the scale itself.
 */
export function describeView(view, stage, fit) {
  const ax = 0.5;
  const ay = 0.5;
  const w = view.content.w * view.scale;
  const h = view.content.h * view.scale;
  return {
    ax,
    ay,
    px: w > 0 ? (ax * stage.w - view.tx) / w : 0.5,
    py: h > 0 ? (ay * stage.h - view.ty) / h : 0.5,
    rel: fit > 0 ? view.scale / fit : 1,
    scale: view.scale,
  };
}

/**
 * The { scale, tx, ty } a window with a picture of `content` on a stage of `stage`, whose fitting
 * scale is `fit`, takes from a link message: scaled relative to fitting (or, `byScale`, at the
 * same scale; 1:1 stays 1:1 either way), the message's picture point under its anchor.
 */
export function followView(message, content, stage, fit, { byScale = false } = {}) {
  const scale = message.kind === 'actual' ? 1 : byScale ? message.scale : message.rel * fit;
  return {
    scale,
    tx: message.ax * stage.w - message.px * content.w * scale,
    ty: message.ay * stage.h - message.py * content.h * scale,
  };
}

/** The kind a view change is sent as: 1:1 is its own kind, so that it stays 1:1 everywhere. */
export function linkKind(changeKind, scale) {
  if (changeKind === 'fit') return 'fit';
  if (changeKind === 'zoom' && scale === 1) return 'actual';
  return changeKind === 'zoom' || changeKind === 'pan' ? changeKind : null;
}
