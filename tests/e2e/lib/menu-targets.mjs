// Where the settings button and an item of its menu are in a program window of `width` x
// `height`: the same page laid out at the same size in Chromium (the same fonts through
// fontconfig), so that a test can drive the real program with real clicks.
import { startPageEnv } from '../../page/lib/index.mjs';

export async function settingsMenuTargets({ width, height, item }) {
  const env = await startPageEnv();
  try {
    const v = await env.open({ mode: 'hosted', viewport: { width, height } });
    const centre = (sel) => v.page.locator(sel).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    const settings = await centre('#btnSettings');
    await v.page.click('#btnSettings');
    return { settings, item: await centre(item) };
  } finally {
    await env.close();
  }
}
