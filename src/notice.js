// A short message over the stage that goes away by itself: a copy made, windows linked.
const SHOW_MS = 1800;
let timer = null;

export function notify(text) {
  const node = document.getElementById('notice');
  if (!node) return;
  node.textContent = text;
  node.hidden = false;
  clearTimeout(timer);
  timer = setTimeout(() => {
    node.hidden = true;
  }, SHOW_MS);
}
