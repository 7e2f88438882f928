// The viewer page's entry: wires the modules' news to the views that follow it, listens to the
// host, and boots. Each piece of state has one module that writes it (folder.js the folder and
// position, stage-view.js the view, stage-picture.js the picture, settings.js the settings);
// the others read it through getters and follow it through signals subscribed here.
//
// The exports are what the page tests, the end-to-end probe and the benches read or call; the
// page itself imports nothing from here.

import { attachAbout } from './about.js';
import { loadDailyTools } from './daily-tools-load.js';
import { showError } from './error-line.js';
import * as folder from './folder.js';
import { failureText, host, hosted, quietly, reportStageReady, whenStageReady } from './host.js';
import { attachToolbar } from './keys.js';
import { applyLanguage } from './language.js';
import { attachMenu, buildLangOptions, reflectSettings } from './menu.js';
import { attachOpening, onOpenFile } from './opening.js';
import { reportShown } from './report-shown.js';
import { loadSettings, setting, settingChanged } from './settings.js';
import * as sideList from './side-list.js';
import * as picture from './stage-picture.js';
import { applyFit, attachStageInput, holdViewKeys, viewChanged, viewState } from './stage-view.js';
import { updateStatus } from './status.js';
import { attachTrail, renderCrumbs } from './trail.js';

export { openAbout, closeAbout } from './about.js';
export { showError } from './error-line.js';
export { formatSize } from './format-size.js';
export { folderState, openPath, go as show, step, showNothing as showEmpty } from './folder.js';
export { toggleFullscreen } from './fullscreen.js';
export { openMenu, closeMenu } from './menu.js';
export { openNewWindow } from './opening.js';
export { mirrorView, pictureSize, rotateView } from './stage-view.js';
export { baseName, splitPath } from './paths.js';
export { settings, setSetting } from './settings.js';
export { makeFileItem, makeFolderItem, markActive } from './side-list.js';
export { picturesState, shownChanged, tilesState } from './stage-picture.js';
export { STEP, applyActual, applyFit, stageSize, viewChanged, viewState, zoomTo } from './stage-view.js';

const $ = (id) => document.getElementById(id);

// The settings as the page shows them (the language aside).
function applySettings() {
  sideList.applyListView();
  reflectSettings();
  $('btnNewWindow').hidden = !hosted;
}

function applyLocale() {
  applyLanguage(setting('lang'));
  buildLangOptions();
  sideList.updateFolderLabel();
  sideList.updateBadNames();
  updateStatus();
}

// Who follows whom. The order of subscription is the order of the work: the picture first, so
// that a decoded picture changes in the same frame as the counter and the title.
function wire() {
  folder.opening.on(picture.openEarly);
  folder.listed.on((news) => {
    sideList.followListing(news);
    renderCrumbs();
  });
  folder.moved.on(picture.followPosition);
  folder.moved.on(sideList.followPosition);
  folder.moved.on(updateStatus);
  // A finer picture once zoomed in or fitted to a larger stage; panning changes no scale but
  // brings other tiles into view.
  viewChanged.on(({ kind }) => {
    if (kind === 'zoom' || kind === 'fit' || kind === 'turn') picture.refine();
    picture.drawTiles();
  });
  settingChanged.on((key) => {
    applySettings();
    // Before the list is rebuilt, so the rebuilt tooltips come in the new language.
    if (key === 'lang') applyLocale();
    sideList.renderList();
    sideList.markActive();
    if (viewState().fitMode) applyFit();
  });
}

function attachListeners() {
  attachToolbar();
  $('btnSidebar').addEventListener('click', sideList.toggleSidebar);
  attachMenu();
  attachAbout();
  sideList.attachSideList();
  attachTrail();
  picture.attachStagePicture();
  attachStageInput(() => folder.position() >= 0);

  if (hosted) {
    // Without it the window does not follow its folder.
    quietly(() => host.listen('folder-changed', (e) => void folder.relistFolder(e && e.payload)));
    if (host.setShown) {
      reportShown(
        (dir, image, stamp) => host.setShown(dir, image, stamp),
        () => {
          const cur = folder.currentFile();
          const { currentDir, stamp } = folder.folderState();
          return { dir: currentDir, image: cur ? cur.path : null, stamp };
        },
        [
          [$('photo'), { attributes: true, attributeFilter: ['src'] }],
          [document.querySelector('title'), { childList: true, characterData: true, subtree: true }],
          [$('folderName'), { attributes: true, attributeFilter: ['title'] }],
        ],
      );
    }
  }
  attachOpening();
}

async function boot() {
  loadSettings();
  applySettings();
  applyLocale();
  $('stage').focus();
  if (!hosted) {
    sideList.updateFolderLabel();
    return;
  }
  await openStartup();
}

// The start-up file first, then files of later launches: a launch handed over while the page
// started waits in the host until the page listens, and, being later, opens after it.
async function openStartup() {
  holdViewKeys();
  let startup;
  try {
    startup = await host.invoke('startup_file', {});
  } catch (err) {
    showError(failureText(err));
  }
  const opened = typeof startup === 'string' && startup ? folder.openPath(startup) : null;
  try {
    await host.listen('open-file', onOpenFile);
  } catch (err) {
    showError(failureText(err));
  }
  if (opened) await opened;
  else reportStageReady();
}

// The daily tools come once the stage shows what the page opened, and its frame is out: loading
// them takes the page's thread while the first picture (or the one a key stepped to) is fetched,
// decoded and painted. A stage that is slow to get there keeps them away a few seconds at most.
const TOOLS_AT_LATEST_MS = 3000;
function loadToolsSoon() {
  const load = () => void loadDailyTools();
  if (!hosted) {
    setTimeout(load, 0);
    return;
  }
  setTimeout(load, TOOLS_AT_LATEST_MS);
  whenStageReady(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(load, 0))));
}

/** The daily tools' module, loaded (if need be) and attached; for tests and benches. */
export function dailyTools() {
  return loadDailyTools();
}

wire();
attachListeners();
void boot().finally(loadToolsSoon);
