// Linked windows, in the window: the L key and the Link button link every window of the program
// (and unlink them). While linked, this window tells the others of each zoom, pan, fit, 1:1 and
// step it makes, through the host, and follows theirs. Nobody waits for an answer: a message is
// sent and forgotten, and a window that closed simply no longer hears.
import { moved, position, step } from './folder.js';
import { host, hosted, quietly } from './host.js';
import { t } from './language.js';
import { notify } from './notice.js';
import { setting } from './settings.js';
import { applyFit, fitScaleNow, setView, stageSize, viewChanged, viewState } from './stage-view.js';
import { describeView, followView, linkKind } from './window-link.js';

const $ = (id) => document.getElementById(id);

let linked = false;
// True while this window carries out another's change: what that changes is not sent back.
let following = false;
// The view as last seen: a fit is news for the others only when it ends a zoom of the same
// picture. A new picture is fitted when it is laid out in every window alike, and a fit of a
// fitted view (a settling stage) changes nothing there.
let last = { fitMode: true, picture: -1 };
// Milliseconds from the leader's send to this window's change and to its next frame.
const delays = [];
const MAX_DELAYS = 500;

const now = () => performance.timeOrigin + performance.now();

export function isLinked() {
  return linked;
}

/** The delays measured in this window as a follower: [{ applied, painted }] in ms, latest last. */
export function linkDelays() {
  return delays.slice();
}

function send(message) {
  if (!hosted || !host.sendLink) return;
  quietly(() => host.sendLink({ ...message, sent: now() }));
}

function reflect() {
  const btn = $('btnLink');
  btn.classList.toggle('active', linked);
  btn.setAttribute('aria-pressed', String(linked));
}

function setLinked(on, { tell }) {
  if (linked === on) return;
  linked = on;
  reflect();
  notify(t(on ? 'msg.linked' : 'msg.unlinked'));
  if (tell) send({ kind: 'link', on });
}

export function toggleLink() {
  if (!hosted) return;
  setLinked(!linked, { tell: true });
}

function as(fn) {
  following = true;
  try {
    fn();
  } finally {
    following = false;
  }
}

function onMessage(m) {
  if (!m || typeof m !== 'object') return;
  if (m.kind === 'link') {
    setLinked(m.on === true, { tell: false });
    return;
  }
  if (!linked) return;
  if (m.kind === 'step') as(() => step(m.by));
  else if (position() >= 0 && m.kind === 'fit') as(() => applyFit());
  else if (position() >= 0 && (m.kind === 'zoom' || m.kind === 'pan' || m.kind === 'actual')) {
    const v = viewState();
    const next = followView(m, v.content, stageSize(), fitScaleNow(), { byScale: setting('linkByScale') === true });
    // Told on as what it is here: a 1:1 from a window of another size is a zoom in this one.
    as(() => setView(next, m.kind === 'pan' ? 'pan' : 'zoom'));
  } else return;
  if (typeof m.sent === 'number') {
    const entry = { applied: now() - m.sent, painted: null };
    delays.push(entry);
    if (delays.length > MAX_DELAYS) delays.shift();
    requestAnimationFrame(() => {
      entry.painted = now() - m.sent;
    });
  }
}

export function attachLinkedWindows() {
  const btn = $('btnLink');
  btn.hidden = !hosted || !host.sendLink;
  btn.addEventListener('click', toggleLink);
  if (!hosted || !host.sendLink) return;
  quietly(() => host.listen('view-link', (e) => onMessage(e && e.payload)));
  viewChanged.on(({ kind }) => {
    const v = viewState();
    const before = last;
    last = { fitMode: v.fitMode, picture: v.picture };
    if (!linked || following) return;
    const sent = linkKind(kind, v.scale);
    if (sent === 'fit' && (before.fitMode || before.picture !== v.picture)) return;
    if (sent === 'fit') send({ kind: 'fit' });
    else if (sent) send({ kind: sent, ...describeView(v, stageSize(), fitScaleNow()) });
  });
  moved.on(({ travel }) => {
    if (linked && !following && travel) send({ kind: 'step', by: travel });
  });
}
