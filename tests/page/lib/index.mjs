// The page test harness: one browser and one static server per test file, a fresh browser
// context (clean local storage) per opened page, in browser mode, hosted mode (fake
// window.pellory) or with scripts switched off. See README.md beside this file.
import { launchBrowser } from './browser.mjs';
import { startServer, filePathUrl } from './server.mjs';
import { installFakeHost, FakeHost } from './fake-host.mjs';
import { makeTree, removeTree } from './fixtures.mjs';

export { encodePng } from './png.mjs';
export { png, makeTree, addToTree, listDir, contentVersion } from './fixtures.mjs';
export { fail, delayed, UNKNOWN_COMMAND } from './fake-host.mjs';
export { CSP } from './server.mjs';

export const SETTINGS_KEY = 'pellory.imageviewer.settings';
const BINDING = '__pelloryFakeAnswer';

/** Starts the shared browser and server. Call in before(); call env.close() in after(). */
export async function startPageEnv() {
  const [browser, server] = await Promise.all([launchBrowser(), startServer()]);
  const trees = [];
  const contexts = new Set();

  const env = {
    browser,
    server,
    origin: server.origin,

    /** Makes a fixture folder (see makeTree) that the server may serve; removed at close. */
    fixtures(tree) {
      const root = makeTree(tree);
      trees.push(root);
      server.allow(root);
      return root;
    },

    /** The URL the fake host's convertFileSrc gives for an absolute path. */
    fileUrl(path) {
      return server.origin + filePathUrl(path);
    },

    /**
     * Opens the page. Options:
     *   mode: 'browser' (default) | 'hosted' | 'noscript'
     *   viewport: { width, height } (default 1280 × 820), deviceScaleFactor
     *   languages: ['ko-KR', ...] → navigator.languages / navigator.language ([] allowed)
     *   storage: { key: text } written to localStorage before the first load (not on reloads)
     *   settings: object|text — shorthand for storage[SETTINGS_KEY] (objects are JSON-encoded)
     *   storageFails: 'read' | 'write' | 'both' — localStorage.getItem / setItem throw
     *   host: answers for the fake (see FakeHost), hosted mode only
     *   omit: ['app.getVersion', ...] members left out of window.pellory
     *   remote: (path) → bool, marks entries of the default list_images as remote
     *   fullscreen: initial state of the fake window
     *   block: ['/main.js', ...] page paths answered 404 (e.g. the document and style without main.js)
     *   path: page path (default '/index.html'); wait: 'load' (default) | 'domcontentloaded' | 'none'
     * Resolves to { page, context, host (hosted only), errors, reload(), close() }.
     */
    async open(opts = {}) {
      const mode = opts.mode ?? 'browser';
      const languages = opts.languages;
      const context = await browser.newContext({
        viewport: opts.viewport ?? { width: 1280, height: 820 },
        deviceScaleFactor: opts.deviceScaleFactor ?? 1,
        javaScriptEnabled: mode !== 'noscript',
        locale: languages && languages.length ? languages[0] : 'en-US',
      });
      contexts.add(context);
      const storage = { ...(opts.storage ?? {}) };
      if (opts.settings !== undefined) {
        storage[SETTINGS_KEY] = typeof opts.settings === 'string' ? opts.settings : JSON.stringify(opts.settings);
      }
      await context.addInitScript(
        ({ languages, storage, storageFails }) => {
          if (languages) {
            Object.defineProperty(Navigator.prototype, 'languages', { get: () => Object.freeze([...languages]), configurable: true });
            Object.defineProperty(Navigator.prototype, 'language', { get: () => languages[0], configurable: true });
          }
          try {
            if (!sessionStorage.getItem('__pelloryTestSeeded')) {
              sessionStorage.setItem('__pelloryTestSeeded', '1');
              for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
            }
          } catch {}
          // Kept for restart(), which must seed storage even when the page's setItem is broken.
          Object.defineProperty(window, '__pelloryRealSetItem', { value: Storage.prototype.setItem });
          if (storageFails) {
            const broken = () => {
              throw new DOMException('storage is not available', 'SecurityError');
            };
            if (storageFails !== 'write') Storage.prototype.getItem = broken;
            if (storageFails !== 'read') Storage.prototype.setItem = broken;
          }
        },
        { languages: languages ?? null, storage, storageFails: opts.storageFails ?? null },
      );

      let host;
      if (mode === 'hosted') {
        host = new FakeHost(null, opts.host ?? {}, { remote: opts.remote });
        await context.exposeBinding(BINDING, (_source, fn, args) => host._resolve(fn, args));
        await context.addInitScript(installFakeHost, {
          binding: BINDING,
          fileOrigin: server.origin,
          omit: opts.omit ?? [],
          fullscreen: !!opts.fullscreen,
        });
      }

      for (const path of opts.block ?? []) {
        await context.route(server.origin + path, (route) => route.fulfill({ status: 404, body: 'blocked' }));
      }

      const page = await context.newPage();
      if (host) host.page = page;
      const errors = [];
      page.on('pageerror', (err) => errors.push(String(err?.message ?? err)));
      page.on('console', (msg) => {
        if (msg.type() === 'error') errors.push(msg.text());
      });

      const wait = opts.wait ?? 'load';
      const url = server.origin + (opts.path ?? '/index.html');
      if (wait === 'none') page.goto(url).catch(() => {});
      else await page.goto(url, { waitUntil: wait });

      return {
        page,
        context,
        host,
        errors,
        /** Reloads the page in the same context (local storage kept, fixtures not re-seeded). */
        reload: (waitUntil = 'load') => page.reload({ waitUntil }),
        /**
         * Starts the page afresh in the same context, far cheaper than a new one: local storage is
         * cleared and given `settings` / `storage` (same forms as open()), then the page reloads.
         * The languages, the fake's answers and storageFails stay as opened.
         */
        restart: async ({ settings, storage: entries = {} } = {}) => {
          const seed = { ...entries };
          if (settings !== undefined) seed[SETTINGS_KEY] = typeof settings === 'string' ? settings : JSON.stringify(settings);
          await page.evaluate((seed) => {
            localStorage.clear();
            for (const [k, v] of Object.entries(seed)) window.__pelloryRealSetItem.call(localStorage, k, v);
          }, seed);
          errors.length = 0;
          await page.reload({ waitUntil: 'load' });
        },
        /** Runs fn(mainModule, arg) in the page, with main.js's exports; resolves to its result. */
        withMain: (fn, arg) => withModule(page, '/main.js', fn, arg),
        /** Same with i18n.js's exports. */
        withI18n: (fn, arg) => withModule(page, '/i18n.js', fn, arg),
        /** The parsed settings record in local storage (null when none or not JSON). */
        storedSettings: () =>
          page.evaluate((key) => {
            const text = localStorage.getItem(key);
            try {
              return text === null ? null : JSON.parse(text);
            } catch {
              return null;
            }
          }, SETTINGS_KEY),
        /** The raw stored text of the settings record (or null). */
        storedSettingsText: () => page.evaluate((key) => localStorage.getItem(key), SETTINGS_KEY),
        close: async () => {
          contexts.delete(context);
          await context.close();
        },
      };
    },

    async close() {
      await Promise.allSettled([...contexts].map((c) => c.close()));
      await browser.close().catch(() => {});
      await server.close();
      for (const root of trees) removeTree(root);
    },
  };
  return env;
}

// A string expression is evaluated by the debugger protocol, outside the page's content security
// policy; the function's own source is inlined, so it must not close over Node variables.
function withModule(page, url, fn, arg) {
  const src = typeof fn === 'function' ? fn.toString() : String(fn);
  return page.evaluate(
    `(async () => { const m = await import(${JSON.stringify(url)}); return await (${src})(m, ${JSON.stringify(arg ?? null)}); })()`,
  );
}
