// Tells the host, once, that the page is ready: the stage shows what the page opened first (its
// picture painted, an error, or nothing to show) and the page has what it needs to act on input
// (the first listing, so that a key steps through it). The host draws the start-up picture in
// the stage's place while the page starts, and keeps the window's input meanwhile; on this word
// it takes the picture away and hands the input over. Sent after the frame, so no gap shows.

/**
 * A function that reports the first call to `send`, two frames after both that call and
 * `settled` (the page's boot) have come; later calls do nothing.
 */
export function stageReadyReporter(send, settled = Promise.resolve()) {
  let sent = typeof send !== 'function';
  return () => {
    if (sent) return;
    sent = true;
    Promise.resolve(settled)
      .catch(() => {})
      .then(() => {
        // The first frame paints the stage; when the second begins, the first has reached the host.
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            try {
              Promise.resolve(send()).catch(() => {});
            } catch {
              // The host takes its picture away on its own after a while.
            }
          }),
        );
      });
  };
}
