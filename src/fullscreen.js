// Full screen: the native window's when hosted, the document's in a plain browser.
import { host, hosted } from './host.js';

export async function toggleFullscreen() {
  try {
    if (hosted) {
      if (!host.fullscreen) return;
      const on = await host.fullscreen.get();
      await host.fullscreen.set(!on);
    } else if (document.fullscreenElement) {
      await document.exitFullscreen();
    } else {
      await document.documentElement.requestFullscreen();
    }
  } catch {
    // The window simply stays as it was.
  }
}

/** Leaves full screen if the window is in it; nothing else. */
export function leaveFullscreen() {
  if (hosted) {
    if (!host.fullscreen) return;
    Promise.resolve()
      .then(() => host.fullscreen.get())
      .then((on) => (on ? host.fullscreen.set(false) : undefined))
      .catch(() => {});
  } else if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
}
