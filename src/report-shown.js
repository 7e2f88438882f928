// Tells the host what this window shows: the folder, which the host watches for changes on disk,
// and the image, which the window opens again should its page have to be reloaded after its web
// process died. Sent once per change of either; nothing else waits for it.

// `send(dir, image, stamp)` reports (each may be null); `current()` gives { dir, image, stamp } now,
// the stamp being the folder's token from its listing, which lets the host see a change made
// before its watch began; `watched` lists [node, MutationObserver options] pairs whose changes mean
// the view may have changed.
export function reportShown(send, current, watched) {
  // A page starts showing nothing: nothing to say until it shows something. (After a crash the
  // host still holds the image the page is about to open again; "nothing" would end the run of
  // crashes the host counts on that image.)
  let last = JSON.stringify([null, null]);
  const report = () => {
    const { dir, image, stamp } = current();
    const now = [dir || null, image || null];
    const key = JSON.stringify(now);
    if (key === last) return;
    last = key;
    try {
      Promise.resolve(send(...now, stamp || null)).catch(() => {});
    } catch {
      // A window the host cannot follow still works.
    }
  };
  const observer = new MutationObserver(report);
  for (const [node, options] of watched) if (node) observer.observe(node, options);
  report();
  return report;
}
