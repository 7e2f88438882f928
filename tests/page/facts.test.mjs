// Facts the page states that the host (or the package) states too: each row reads both sources
// and fails when they differ, so that changing one side alone cannot pass unnoticed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));
const read = (path) => readFileSync(root + path, 'utf8');

// One value out of a file: the first group of `pattern`, which must be found.
function value(path, pattern) {
  const m = pattern.exec(read(path));
  assert.ok(m, `${path}: ${pattern} not found`);
  return m[1];
}

const FACTS = [
  {
    fact: 'the version the About dialog shows without a host',
    sources: [
      ['src/about.js', /export const FALLBACK_VERSION = '([^']+)';/],
      ['package.json', /"version": "([^"]+)"/],
      ['CMakeLists.txt', /project\(\w+ VERSION (\S+)/],
      ['docs/page-interface.md', /getVersion\(\) → Promise<string>, +\/\/ "([^"]+)"/],
    ],
  },
  {
    fact: 'the largest side of a rendition box',
    sources: [
      ['src/image-source.js', /const MAX_SIDE = (\d+);/],
      ['host/src/lib/pictures/rendition_query.h', /kMaxBoxSide = (\d+);/],
      ['docs/page-interface.md', /whole numbers 1\.\.(\d+)/],
    ],
  },
  {
    fact: 'the largest thumbnail box',
    sources: [
      ['src/side-list.js', /export const THUMBNAIL_BOX = (\d+);/],
      ['host/src/lib/pictures/rendition_query.h', /kThumbnailBox = (\d+);/],
      ['docs/page-interface.md', /Boxes up to (\d+) on their longer side are thumbnails/],
    ],
  },
  // Event names: the host sends them, the page listens for them by name; a rename on one side
  // alone would leave the page deaf without any error.
  {
    fact: 'the event of a changed folder',
    sources: [
      ['host/src/shell/shown_state.h', /kFolderChangedEvent = "([^"]+)";/],
      ['src/main.js', /host\.listen\('([^']+)', \(e\) => void folder\.relistFolder/],
      ['docs/page-interface.md', /sent as one event \*\*`([^`]+)`\*\*/],
    ],
  },
  {
    fact: 'the event handing over the file of a later launch',
    sources: [
      ['host/src/lib/windows/hand_off.h', /kOpenFileEvent = "([^"]+)";/],
      ['src/main.js', /host\.listen\('([^']+)', onOpenFile\)/],
      ['docs/page-interface.md', /"([^"]+)" \(the file of a later launch/],
    ],
  },
  {
    fact: 'the event of a linked window\'s view',
    sources: [
      ['host/src/lib/channel/view_link.h', /kViewLinkEvent = "([^"]+)";/],
      ['src/linked-windows.js', /host\.listen\('([^']+)', \(e\) => onMessage/],
    ],
  },
  {
    fact: 'the event of drag and drop on the window',
    sources: [
      ['host/src/shell/channel.h', /kDragDropEvent = "([^"]+)";/],
      ['host/src/shell/bridge.js', /onDragDropEvent: \(handler\) => listen\('([^']+)'/],
    ],
  },
];

test('facts stated on both sides agree', () => {
  for (const { fact, sources } of FACTS) {
    const seen = sources.map(([path, pattern]) => [path, value(path, pattern)]);
    for (const [path, v] of seen.slice(1)) {
      assert.equal(v, seen[0][1], `${fact}: ${path} says ${v}, ${seen[0][0]} says ${seen[0][1]}`);
    }
  }
});
