// Tells the host, once, that the stage shows what the page opened first: its picture painted, an
// error, or nothing to show. The host draws the start-up picture in the stage's place while the
// page starts, and keeps the window's input meanwhile; on this word it takes the picture away
// and hands the input over. Sent after the frame, so no gap shows between.

/** A function that reports the first call to `send`, two frames later; later calls do nothing. */
export function stageReadyReporter(send) {
  let sent = typeof send !== 'function';
  return () => {
    if (sent) return;
    sent = true;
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
  };
}
